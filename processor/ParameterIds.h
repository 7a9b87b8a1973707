#pragma once

// The IDs of the host-visible parameters, in the host's order. Saved states, presets and host
// automation store them: never rename one.
namespace ParameterIds
{
inline constexpr const char* ab = "ab";
inline constexpr const char* slot = "slot";
inline constexpr const char* mode = "mode";
inline constexpr const char* play = "play";
inline constexpr const char* band = "band";
inline constexpr const char* filter = "filter";
inline constexpr const char* low = "low";
inline constexpr const char* high = "high";
inline constexpr const char* slope = "slope";
inline constexpr const char* monitor = "monitor";
inline constexpr const char* view = "view";
inline constexpr const char* msSource = "msSource";
inline constexpr const char* average = "average";
inline constexpr const char* freeze = "freeze";
inline constexpr const char* hold = "hold";
inline constexpr const char* floor = "floor";
inline constexpr const char* fftOrder = "fftOrder";
inline constexpr const char* overlap = "overlap";
inline constexpr const char* smoothing = "smoothing";
inline constexpr const char* ceiling = "ceiling";
inline constexpr const char* freqLo = "freqLo";
inline constexpr const char* freqHi = "freqHi";
inline constexpr const char* displaySlope = "displaySlope";
inline constexpr const char* fillOpacity = "fillOpacity";
} // namespace ParameterIds

// The choice indices of "monitor" (the raw value truncated).
enum class MonitorMode : int
{
    stereo = 0,
    mid = 1, // "Mono / Mid"
    side = 2,
    left = 3,
    right = 4
};

// The choice indices of "slope".
enum class FilterSlope : int
{
    db12 = 0, // "12 dB/oct"
    db48 = 1  // "48 dB/oct"
};
