#pragma once

#include <vector>

// The band statistics that the spectrum display needs per point of one trace: the loudest level
// and peak hold, and the power sum, over the bins of the point's band.
//
// The display walks its points from left to right, so both ends of the bands only move up. The
// scan keeps a running maximum (a queue of candidate bins) and a running sum over the current
// band, so a whole trace reads every bin about once instead of once per point that covers it.
// A band that moves back restarts the scan there: any order of bands gets the right answer.
// The plain mode reads every bin of every band; it is the yardstick the running scan is
// measured and checked against.
class BandScan
{
public:
    explicit BandScan (int capacity);

    // Starts a pass over one trace's per-bin arrays (levels and holds in dB, linear powers).
    void start (const float* levels, const float* holds, const float* powers, bool plain) noexcept;

    // Over the bins lo..hi inclusive, 0 <= lo <= hi < capacity. The maxima start at -120 dB; the
    // sum of the non-negative powers is exact but for a few roundings of its own size.
    float maxLevel (int lo, int hi) noexcept;
    float maxHold (int lo, int hi) noexcept;
    double powerSum (int lo, int hi) noexcept;

private:
    class RunningMax
    {
    public:
        explicit RunningMax (int capacity);
        void start (const float* source) noexcept;
        float max (int lo, int hi) noexcept;

    private:
        const float* values = nullptr;
        std::vector<int> queue; // bins in the band whose values fall from front to back
        int head = 0, tail = 0;
        int first = 0, next = 0; // the band's low edge; the first bin not yet queued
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
    RunningMax levelMax, holdMax;
    RunningSum sum;
    bool plain = false;
};
