#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Conversions between levels in dB and gain factors, as trims, meters and peaks use them.
namespace decibels
{
// Trims at or below this are silence, and levels never read lower.
inline constexpr float floorDb = -100.0f;

// The gain of a trim: 10^(dB / 20) above the floor, else 0.
template <typename T> T toGain (T dB) noexcept
{
    return dB > (T) floorDb ? std::pow ((T) 10, dB / (T) 20) : (T) 0;
}

// A gain or peak as a level, never below the floor; silence reads the floor.
template <typename T> T fromGain (T gain) noexcept
{
    return gain > (T) 0 ? std::max ((T) 20 * std::log10 (gain), (T) floorDb) : (T) floorDb;
}

// A peak as a level without a floor: silence reads minus infinity.
inline double fromPeak (double gain) noexcept
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

// A ratio of powers (mean squares) as a level difference.
inline double fromPowerRatio (double ratio) noexcept
{
    return 10.0 * std::log10 (ratio);
}
} // namespace decibels
