#pragma once

#include "processor/BiquadBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The outcome of a match request, as the processor's matchStatus publishes it (an int).
enum class MatchStatus : int
{
    none = 0, // nothing to report
    matched = 1,
    refused = 2,        // could not match: the trims stay
    headroomLimited = 3 // matched as far as the reference's true peak allows
};

// Measures mix and reference K-weighted over the last three seconds of uninterrupted playback
// (a ring of per-sample powers with running sums) and decides the trims that make the
// reference as loud as the mix. measure(), restart() and decide() are audio-thread code:
// they never allocate, free or lock.
class LoudnessMatch
{
public:
    // One block's raw peaks and K-weighted mean powers (block sum / n, both channels summed).
    struct BlockLevels
    {
        float mixPeak = 0.0f, refPeak = 0.0f;
        double mixBlockPower = 0.0, refBlockPower = 0.0;
    };

    struct Outcome
    {
        MatchStatus status = MatchStatus::refused;
        float trim = 0.0f, mixTrim = 0.0f;
    };

    static constexpr int mixLeft = 0, mixRight = 1, refLeft = 2, refRight = 3;

    // Usable at once, as if prepared at 48 kHz.
    LoudnessMatch();

    // Builds the K-weighting at the rate and sizes the three-second window (message thread).
    void prepare (double newSampleRate);

    // Empties the window; the next match needs 2.9 s of fresh measurement.
    void restart() noexcept;

    BlockLevels measure (const float* mixL, const float* mixR, const float* refL, const float* refR, int n) noexcept;

    // The match for the current window. referenceTruePeakDb is the reference's whole-file true
    // peak (may be -inf); mixTruePeakMaxDb, the metered mix true peak (may be -inf), is only
    // used with safe comparison.
    Outcome decide (bool haveStream, bool isPlaying, const BlockLevels& block, double referenceTruePeakDb, bool safe,
                    double mixTruePeakMaxDb) const noexcept;

    // Measurement state, owned by the audio thread.
    BiquadBank kWeighting;                // the four signals in lanes: section 0 the shelf, 1 the high pass
    juce::AudioBuffer<float> matchWindow; // channel 0 mix power, 1 reference power
    int windowWrite = 0, windowCount = 0;
    double windowSums[2] = { 0.0, 0.0 };
    double mixMeanPower = 0.0, refMeanPower = 0.0;
    double sampleRate = 48000.0;

private:
    static constexpr int chunkFrames = 1024;
    void weigh (const float* const* inputs, int n) noexcept;
    float weighted[4][chunkFrames] = {}; // one chunk of the four K-weighted signals
    double safeMixPeakDb (const BlockLevels& block, double mixTruePeakMaxDb) const noexcept;
};
