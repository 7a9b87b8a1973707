#include "processor/ListeningChain.h"

#include <array>

namespace
{
// 12 dB/oct: one 2nd-order Butterworth section (all four stages get it; only stage 0 runs).
constexpr std::array<float, 4> gentleQ { 0.70710677f, 0.70710677f, 0.70710677f, 0.70710677f };
// 48 dB/oct: the pole-pair Qs of an 8th-order Butterworth, 1 / (2 cos ((2k + 1) pi / 16)).
constexpr std::array<float, 4> steepQ { 0.5097956f, 0.6013449f, 0.8999762f, 2.5629156f };
} // namespace

ListeningChain::ListeningChain()
{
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
    low = low < 10.0f ? 10.0f : juce::jmin (low, (float) (0.45 * sampleRate));
    high = high < low + 1.0f ? low + 1.0f : juce::jmin (high, (float) (0.499 * sampleRate));
    const int newSlope = (int) slope;

    if (low == lastLow && high == lastHigh && newSlope == lastSlope)
        return;

    const auto& q = newSlope == (int) FilterSlope::db12 ? gentleQ : steepQ;
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    for (int k = 0; k < numStages; ++k)
    {
        filters.setSection (2 * k, Design::makeHighPass (sampleRate, low, q[(size_t) k]));
        filters.setSection (2 * k + 1, Design::makeLowPass (sampleRate, high, q[(size_t) k]));
    }
    filters.setSectionCount (newSlope == (int) FilterSlope::db12 ? 2 : 2 * numStages);

    if (newSlope != lastSlope)
        resetFilters();

    lastLow = low;
    lastHigh = high;
    lastSlope = newSlope;
}

float ListeningChain::band (int channel, float x) noexcept
{
    jassert (channel >= 0 && channel < numChannels);
    return filters.processSample (channel, x);
}

void ListeningChain::band (int channel, float* samples, int n) noexcept
{
    jassert (channel >= 0 && channel < numChannels);
    float* const lanes[BiquadBank::lanes] { channel == 0 ? samples : nullptr, channel == 1 ? samples : nullptr };
    filters.process (lanes, n);
}

void ListeningChain::band (float* left, float* right, int n) noexcept
{
    float* const lanes[BiquadBank::lanes] { left, right };
    filters.process (lanes, n);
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
    filters.reset();
}
