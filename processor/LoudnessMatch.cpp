#include "processor/LoudnessMatch.h"
#include "processor/Decibels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double windowSeconds = 3.0;
constexpr double minimumSeconds = 2.9;
constexpr double silentBlockPower = 1e-7;
constexpr double silentWindowPower = 1e-9;
constexpr float gainLimitDb = 30.0f;
constexpr double peakCeilingDb = -1.0;
constexpr double unknownHeadroomDb = 30.0;
constexpr double statusToleranceDb = 0.05;
constexpr double deepestReductionDb = -60.0;

// The BS.1770 pre-filter, designed at the host rate from its analog prototype so that it
// agrees with the meters (libebur128) at every rate. The framework's RBJ shelf and high-pass
// with the same corners and Qs read up to 0.49 dB low (at 1.59 kHz, 48 kHz rate).
std::array<float, 6> shelfCoefficients (double rate)
{
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
    const double vh = decibels::toGain (gainDb);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return { (float) ((vh + vb * k / q + k * k) / a0), (float) (2.0 * (k * k - vh) / a0),
             (float) ((vh - vb * k / q + k * k) / a0), 1.0f,
             (float) (2.0 * (k * k - 1.0) / a0),       (float) ((1.0 - k / q + k * k) / a0) };
}

std::array<float, 6> highPassCoefficients (double rate)
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return { 1.0f, -2.0f, 1.0f, 1.0f, (float) (2.0 * (k * k - 1.0) / a0), (float) ((1.0 - k / q + k * k) / a0) };
}
} // namespace

LoudnessMatch::LoudnessMatch()
{
    prepare (48000.0);
}

void LoudnessMatch::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    kWeighting.setSection (0, shelfCoefficients (sampleRate));
    kWeighting.setSection (1, highPassCoefficients (sampleRate));
    kWeighting.setSectionCount (2);

    const int length = (int) (windowSeconds * sampleRate);
    matchWindow.setSize (2, length < 2 ? 1 : length);
    windowCount = matchWindow.getNumSamples(); // the new ring's contents are unknown: clear all of it
    restart();
}

void LoudnessMatch::restart() noexcept
{
    // Only the first windowCount samples were written since the last restart.
    const int used = juce::jmin (windowCount, matchWindow.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::clear (matchWindow.getWritePointer (ch), used);

    windowWrite = windowCount = 0;
    windowSums[0] = windowSums[1] = 0.0;
    mixMeanPower = refMeanPower = 0.0;
    kWeighting.reset();
}

// K-weights one chunk of the four signals, each filter running over the whole chunk.
void LoudnessMatch::weigh (const float* const* inputs, int n) noexcept
{
    for (int signal = 0; signal < 4; ++signal)
        std::copy (inputs[signal], inputs[signal] + n, weighted[signal]);
    float* const lanes[BiquadBank::lanes] { weighted[0], weighted[1], weighted[2], weighted[3] };
    kWeighting.process (lanes, n);
}

LoudnessMatch::BlockLevels LoudnessMatch::measure (const float* mixL, const float* mixR, const float* refL,
                                                   const float* refR, int n) noexcept
{
    BlockLevels levels;
    const int length = matchWindow.getNumSamples();
    float* mixPower = matchWindow.getWritePointer (0);
    float* refPower = matchWindow.getWritePointer (1);
    double mixBlockSum = 0.0, refBlockSum = 0.0;

    for (int start = 0; start < n; start += chunkFrames)
    {
        const int count = juce::jmin (chunkFrames, n - start);
        const float* inputs[] = { mixL + start, mixR + start, refL + start, refR + start };
        weigh (inputs, count);

        for (int i = 0; i < count; ++i)
        {
            const float a = weighted[mixLeft][i], b = weighted[mixRight][i];
            const float c = weighted[refLeft][i], d = weighted[refRight][i];
            const float pm = a * a + b * b;
            const float pr = c * c + d * d;
            levels.mixPeak = std::max ({ levels.mixPeak, std::abs (inputs[0][i]), std::abs (inputs[1][i]) });
            levels.refPeak = std::max ({ levels.refPeak, std::abs (inputs[2][i]), std::abs (inputs[3][i]) });
            mixBlockSum += pm;
            refBlockSum += pr;

            // The ring keeps the exact values it added, so the running sums stay consistent.
            windowSums[0] += (double) pm - mixPower[windowWrite];
            windowSums[1] += (double) pr - refPower[windowWrite];
            mixPower[windowWrite] = pm;
            refPower[windowWrite] = pr;
            windowWrite = windowWrite + 1 == length ? 0 : windowWrite + 1;
        }
        windowCount = juce::jmin (windowCount + count, length);
    }

    const double d = windowCount < 2 ? 1.0 : (double) windowCount;
    mixMeanPower = std::max (windowSums[0], 0.0) / d;
    refMeanPower = std::max (windowSums[1], 0.0) / d;
    if (n > 0)
    {
        levels.mixBlockPower = mixBlockSum / n;
        levels.refBlockPower = refBlockSum / n;
    }
    return levels;
}

LoudnessMatch::Outcome LoudnessMatch::decide (bool haveStream, bool isPlaying, const BlockLevels& block,
                                              double referenceTruePeakDb, bool safe,
                                              double mixTruePeakMaxDb) const noexcept
{
    Outcome outcome; // could not match
    const bool measured = windowCount >= (int) (sampleRate * minimumSeconds);
    const bool blockAudible = block.mixBlockPower > silentBlockPower && block.refBlockPower > silentBlockPower;
    const bool windowAudible = mixMeanPower > silentWindowPower && refMeanPower > silentWindowPower;
    if (! (haveStream && isPlaying && measured && blockAudible && windowAudible))
        return outcome;

    const float gain =
        juce::jlimit (-gainLimitDb, gainLimitDb, (float) decibels::fromPowerRatio (mixMeanPower / refMeanPower));
    // How far the reference can rise before its loudest true peak reaches the ceiling.
    const double headroom =
        std::isfinite (referenceTruePeakDb) ? peakCeilingDb - referenceTruePeakDb : unknownHeadroomDb;
    if (! safe)
    {
        outcome.mixTrim = 0.0f;
        outcome.trim = (float) std::min (headroom, (double) gain);
        outcome.status = gain > headroom + statusToleranceDb ? MatchStatus::headroomLimited : MatchStatus::matched;
        return outcome;
    }

    // Lower both sides by one amount so that the full difference fits under the ceiling.
    const double mixPeak = safeMixPeakDb (block, mixTruePeakMaxDb);
    const double reduction =
        std::max (std::min ({ peakCeilingDb - mixPeak, headroom - gain, 0.0 }), deepestReductionDb);
    outcome.mixTrim = (float) reduction;
    outcome.trim = (float) (reduction + gain);
    outcome.status = MatchStatus::matched;
    return outcome;
}

double LoudnessMatch::safeMixPeakDb (const BlockLevels& block, double mixTruePeakMaxDb) const noexcept
{
    if (std::isfinite (mixTruePeakMaxDb))
        return mixTruePeakMaxDb;
    return decibels::fromGain ((double) block.mixPeak);
}
