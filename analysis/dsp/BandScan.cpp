#include "analysis/dsp/BandScan.h"

#include <hwy/base.h>

#include <algorithm>

namespace
{
constexpr float silence = -120.0f;

float directMax (const float* values, int lo, int hi) noexcept
{
    float m = silence;
    for (int b = lo; b <= hi; ++b)
        m = m < values[b] ? values[b] : m;
    return m;
}

int floorLog2 (int v) noexcept // v > 0
{
    return 31 - (int) hwy::Num0BitsAboveMS1Bit_Nonzero32 ((uint32_t) v);
}
} // namespace

BandScan::SparseMax::SparseMax (int cap) : capacity (cap)
{
    table.resize ((size_t) std::max (floorLog2 (cap), 1) * (size_t) cap);
}

void BandScan::SparseMax::start (const float* source, int n, int widest) noexcept
{
    values = source;
    count = n;
    levels = floorLog2 (std::max (std::min (widest, n), 1));
    built = false;
}

// Built on the first query of a pass, so that a pass that needs no maximum pays nothing.
void BandScan::SparseMax::build() noexcept
{
    for (int k = 1; k <= levels; ++k)
    {
        const float* below = k == 1 ? values : table.data() + (size_t) (k - 2) * (size_t) capacity;
        float* level = table.data() + (size_t) (k - 1) * (size_t) capacity;
        const int half = 1 << (k - 1);
        for (int i = 0; i + 2 * half <= count; ++i)
            level[i] = below[i] < below[i + half] ? below[i + half] : below[i];
    }
    built = true;
}

float BandScan::SparseMax::max (int lo, int hi) noexcept
{
    if (! built)
        build();
    const int k = floorLog2 (hi - lo + 1);
    if (k == 0)
        return std::max (silence, values[lo]);
    const float* level = table.data() + (size_t) (k - 1) * (size_t) capacity;
    return std::max ({ silence, level[lo], level[hi - (1 << k) + 1] });
}

void BandScan::RunningSum::start (const float* source) noexcept
{
    values = source;
    total = removed = 0;
    first = next = 0;
}

double BandScan::RunningSum::sum (int lo, int hi) noexcept
{
    if (lo < first || hi < next - 1 || lo >= next)
    {
        total = removed = 0;
        first = next = lo;
    }
    for (; next <= hi; ++next)
        total += values[next];
    for (; first < lo; ++first)
    {
        total -= values[first];
        removed += values[first];
    }
    // After much louder bins have left the band, their rounding would show in a quiet band's
    // sum: add the band up afresh, so the error stays a tiny fraction of the band's own power.
    if (removed > total * 1.0e6L)
    {
        total = removed = 0;
        for (int b = first; b < next; ++b)
            total += values[b];
    }
    return (double) total;
}

BandScan::BandScan (int capacity) : levelMax (capacity), holdMax (capacity) {}

void BandScan::start (const float* levelValues, const float* holdValues, const float* powerValues, int count,
                      int widest, bool directScan) noexcept
{
    levels = levelValues;
    holds = holdValues;
    powers = powerValues;
    direct = directScan;
    levelMax.start (levels, count, widest);
    holdMax.start (holds, count, widest);
    sum.start (powers);
}

float BandScan::maxLevel (int lo, int hi) noexcept
{
    return direct ? directMax (levels, lo, hi) : levelMax.max (lo, hi);
}

float BandScan::maxHold (int lo, int hi) noexcept
{
    return direct ? directMax (holds, lo, hi) : holdMax.max (lo, hi);
}

double BandScan::powerSum (int lo, int hi) noexcept
{
    if (! direct)
        return sum.sum (lo, hi);
    double s = 0.0;
    for (int b = lo; b <= hi; ++b)
        s += powers[b];
    return s;
}
