#pragma once

// The range of a reference trim, in dB: what a safe match can set (down to -90 dB), which the
// trim slider spans and a restored state keeps.
namespace TrimLimits
{
constexpr float lowest = -90.0f, highest = 30.0f;
} // namespace TrimLimits
