/*
 * Band-limits and folds the audible stereo signal. updateFilters() turns edges and slope into
 * biquad coefficients, which both band() overloads then run through per-channel filter state,
 * while monitor() keeps no state. The slope stored by the last rebuild decides how many stages
 * band() runs, so after prepare() updateFilters() has to come before band().
 */
#include "processor/ListeningChain.h"

#include <array>

namespace
{
// 12 dB/oct: one 2nd-order Butterworth section (all four stages get it; only stage 0 runs).
constexpr std::array<float, 4> gentleQ { 0.70710677f, 0.70710677f, 0.70710677f, 0.70710677f };
// 48 dB/oct: the pole-pair Qs of an 8th-order Butterworth, 1 / (2 cos ((2k + 1) pi / 16)).
constexpr std::array<float, 4> steepQ { 0.5097956f, 0.6013449f, 0.8999762f, 2.5629156f };

// A pass-through biquad. Giving every filter 2nd-order coefficients from the start sizes
// both the coefficient array and the filter state once, so later rewrites never allocate.
constexpr std::array<float, 6> identity { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
} // namespace

ListeningChain::ListeningChain()
{
    // The identity goes in before prepare(), because the reset there sizes each filter's state
    // from the order of its coefficients.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int k = 0; k < numStages; ++k)
        {
            *highPass[ch][k].coefficients = identity;
            *lowPass[ch][k].coefficients = identity;
        }
    prepare (48000.0);
}

void ListeningChain::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lastLow = lastHigh = -1.0f;
    lastSlope = -1;
    resetFilters();
}

void ListeningChain::updateFilters (float low, float high, float slope)
{
    // The high edge is clamped against the already clamped low edge, so this order matters. At 48
    // kHz a low of 30000 becomes 21600, and a high of 5 then becomes 21601.
    low = low < 10.0f ? 10.0f : juce::jmin (low, (float) (0.45 * sampleRate));
    high = high < low + 1.0f ? low + 1.0f : juce::jmin (high, (float) (0.499 * sampleRate));
    const int newSlope = (int) slope;

    // Clamped values are compared, so moving an edge beyond its limit rebuilds nothing.
    if (low == lastLow && high == lastHigh && newSlope == lastSlope)
        return;

    const auto& q = newSlope == (int) FilterSlope::db12 ? gentleQ : steepQ;
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    for (int k = 0; k < numStages; ++k)
    {
        const auto hp = Design::makeHighPass (sampleRate, low, q[(size_t) k]);
        const auto lp = Design::makeLowPass (sampleRate, high, q[(size_t) k]);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            *highPass[ch][k].coefficients = hp;
            *lowPass[ch][k].coefficients = lp;
        }
    }

    // Stages 1 to 3 stand still at 12 dB/oct; without this, a switch to 48 dB/oct would play out
    // their old state.
    if (newSlope != lastSlope)
        resetFilters();

    lastLow = low;
    lastHigh = high;
    lastSlope = newSlope;
}

float ListeningChain::band (int channel, float x) noexcept
{
    jassert (channel >= 0 && channel < numChannels);
    // The slope last built, not the current parameter, picks the count, so it matches the
    // coefficients; -1 runs all four.
    const int stages = lastSlope == (int) FilterSlope::db12 ? 1 : numStages;
    for (int k = 0; k < stages; ++k)
        x = lowPass[channel][k].processSample (highPass[channel][k].processSample (x));
    return x;
}

void ListeningChain::band (int channel, float* samples, int n) noexcept
{
    jassert (channel >= 0 && channel < numChannels);
    // The block only wraps the caller's pointer, so the stages write straight into samples. Both
    // overloads advance the same filter state.
    float* channels[] = { samples };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    const juce::dsp::ProcessContextReplacing<float> context (block);
    const int stages = lastSlope == (int) FilterSlope::db12 ? 1 : numStages;
    for (int k = 0; k < stages; ++k)
    {
        highPass[channel][k].process (context);
        lowPass[channel][k].process (context);
    }
}

void ListeningChain::monitor (MonitorMode mode, float& left, float& right) noexcept
{
    switch (mode)
    {
        // With left 0.8 and right 0.2, mid gives 0.5 on both sides, and side gives 0.3 and -0.3.
        case MonitorMode::mid: left = right = (left + right) * 0.5f; break;
        case MonitorMode::side:
        {
            const float side = (left - right) * 0.5f;
            left = side;
            right = -side;
            break;
        }
        case MonitorMode::left: right = left; break;
        case MonitorMode::right: left = right; break;
        case MonitorMode::stereo:
        default: break;
    }
}

void ListeningChain::resetFilters() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int k = 0; k < numStages; ++k)
        {
            highPass[ch][k].reset();
            lowPass[ch][k].reset();
        }
}
