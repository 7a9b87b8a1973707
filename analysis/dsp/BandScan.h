#pragma once

#include <vector>

// The band statistics that the spectrum display needs per point of one trace: the loudest level
// and peak hold, and the power sum, over the bins of the point's band.
//
// Bands that barely overlap (no smoothing) are best read directly: every bin is read about once
// per trace. Bands that overlap thousands of bins deep (octave smoothing at long FFTs) get their
// maxima from sparse tables (the maximum of every run of 2^k bins, built once per trace with as
// many levels as the widest band needs) and their sums from a running sum, since the display
// walks its points from left to right and both ends of the bands only move up. A band that moves
// back restarts the sum there, so any order of bands gets the right answer. Reading every band
// directly is also the yardstick that the tables are measured and checked against.
class BandScan
{
public:
    explicit BandScan (int capacity);

    // Starts a pass over one trace's per-bin arrays (levels and holds in dB, linear powers, bins
    // 0..count - 1), for bands at most `widest` bins wide, read directly or through the tables.
    void start (const float* levels, const float* holds, const float* powers, int count, int widest,
                bool direct) noexcept;

    // Over the bins lo..hi inclusive, 0 <= lo <= hi < count. The maxima start at -120 dB; the sum
    // of the non-negative powers is exact but for a few roundings of its own size.
    float maxLevel (int lo, int hi) noexcept;
    float maxHold (int lo, int hi) noexcept;
    double powerSum (int lo, int hi) noexcept;

private:
    class SparseMax
    {
    public:
        explicit SparseMax (int capacity);
        void start (const float* source, int count, int widest) noexcept;
        float max (int lo, int hi) noexcept;

    private:
        void build() noexcept;

        const float* values = nullptr;
        std::vector<float> table; // level k >= 1 at (k - 1) * capacity: the max of bins i..i + 2^k - 1
        int capacity, count = 0, levels = 0;
        bool built = false;
    };

    class RunningSum
    {
    public:
        void start (const float* source) noexcept;
        double sum (int lo, int hi) noexcept;

    private:
        const float* values = nullptr;
        long double total = 0, removed = 0; // the band's sum; what left it since it was added afresh
        int first = 0, next = 0;
    };

    const float* levels = nullptr;
    const float* holds = nullptr;
    const float* powers = nullptr;
    SparseMax levelMax, holdMax;
    RunningSum sum;
    bool direct = false;
};
