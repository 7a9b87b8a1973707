#pragma once

#include "processor/BiquadBank.h"
#include "processor/ParameterIds.h"

#include <juce_dsp/juce_dsp.h>

// What the user hears after A and B are mixed: a listening mode and a band solo made of a
// high-pass and a low-pass in series (one biquad each at 12 dB/oct, four each at 48 dB/oct).
// Audio-thread code: nothing here allocates, frees or locks once constructed.
class ListeningChain
{
public:
    static constexpr int numChannels = 2;
    static constexpr int numStages = 4;

    // Usable at once, as if prepared at 48 kHz (coefficients pass audio through until
    // the first updateFilters).
    ListeningChain();

    // Stores the rate, forces the next updateFilters to rebuild and clears every biquad.
    void prepare (double newSampleRate);

    // Takes the raw "low", "high" and "slope" values, clamps the edges to what the rate allows
    // and rewrites the coefficients in place when anything changed. Only a slope change
    // clears the filter states, so moving an edge does not click.
    void updateFilters (float low, float high, float slope);

    // The band filter of one channel (0 or 1) for one sample.
    float band (int channel, float x) noexcept;

    // The same band filter over a block, in place, of one channel or of both at once (which
    // costs about what one does): the per-sample result at a fraction of the cost.
    void band (int channel, float* samples, int n) noexcept;
    void band (float* left, float* right, int n) noexcept;

    // The listening mode ("monitor" truncated); a value outside the choices leaves stereo.
    static void monitor (MonitorMode mode, float& left, float& right) noexcept;

    // Both channels in lanes 0 and 1; sections 2k and 2k + 1 are stage k's high and low pass.
    BiquadBank filters;
    float lastLow = -1.0f, lastHigh = -1.0f; // Hz, the edges the coefficients were built for
    int lastSlope = -1;                      // -1 forces a rebuild
    double sampleRate = 48000.0;

private:
    void resetFilters() noexcept;
};
