#include "analysis/BandScan.h"

#include <algorithm>

namespace
{
constexpr float silence = -120.0f;

float plainMax (const float* values, int lo, int hi) noexcept
{
    float m = silence;
    for (int b = lo; b <= hi; ++b)
        m = std::max (m, values[b]);
    return m;
}
} // namespace

BandScan::RunningMax::RunningMax (int capacity) : queue ((size_t) capacity) {}

void BandScan::RunningMax::start (const float* source) noexcept
{
    values = source;
    head = tail = first = next = 0;
}

float BandScan::RunningMax::max (int lo, int hi) noexcept
{
    if (lo < first || hi < next - 1 || lo >= next)
    {
        head = tail = 0; // moved back, or past everything queued: start over at this band
        next = lo;
    }
    first = lo;
    for (; next <= hi; ++next)
    {
        while (tail > head && values[queue[(size_t) tail - 1]] <= values[next])
            --tail;
        queue[(size_t) tail++] = next;
    }
    while (queue[(size_t) head] < lo)
        ++head;
    return std::max (silence, values[queue[(size_t) head]]);
}

void BandScan::RunningSum::start (const float* source) noexcept
{
    values = source;
    total = 0;
    first = next = 0;
}

double BandScan::RunningSum::sum (int lo, int hi) noexcept
{
    // The sum can only grow at the top and shrink at the bottom. After 10..20, 12..22 slides,
    // while 12..19 restarts because bin 20 is already in, and a band past the end restarts to skip
    // the gap.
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

void BandScan::start (const float* levelValues, const float* holdValues, const float* powerValues, bool plainScan) noexcept
{
    levels = levelValues;
    holds = holdValues;
    powers = powerValues;
    plain = plainScan;
    levelMax.start (levels);
    holdMax.start (holds);
    sum.start (powers);
}

float BandScan::maxLevel (int lo, int hi) noexcept
{
    return plain ? plainMax (levels, lo, hi) : levelMax.max (lo, hi);
}

float BandScan::maxHold (int lo, int hi) noexcept
{
    return plain ? plainMax (holds, lo, hi) : holdMax.max (lo, hi);
}

double BandScan::powerSum (int lo, int hi) noexcept
{
    if (! plain)
        return sum.sum (lo, hi);
    double s = 0.0;
    for (int b = lo; b <= hi; ++b)
        s += powers[b];
    return s;
}
