#pragma once

#include <array>

// The true peak of one channel, measured exactly as libebur128 measures it (its 49-tap
// polyphase interpolator: 4 times oversampled below 96 kHz, twice below 192 kHz, the samples
// themselves above; the readings never below the sample peak), bit for bit, but computed a
// few outputs at a time so that the compiler vectorises it: libebur128 runs its interpolator
// one sample and one tap at a time, and offline measurement is bound by that pass.
class TruePeakMeter
{
public:
    TruePeakMeter();

    // Computes the filter for the rate and starts a new measurement. Never allocates.
    void prepare (double sampleRate);

    // Starts a new measurement.
    void reset() noexcept;

    // Feeds n samples. Never allocates.
    void process (const float* samples, int n) noexcept;

    // Linear: the highest since reset(), and the highest of the last process() call.
    double peak() const noexcept { return highest; }
    double lastPeak() const noexcept { return last; }

    // Linear: the highest sample magnitude since reset().
    double samplePeak() const noexcept { return highestSample; }

private:
    static constexpr int taps = 49;
    static constexpr int maxHistory = taps - 1; // input frames a phase reaches back, at most
    static constexpr int chunkFrames = 1024;
    static constexpr int outputsAtOnce = 8;

    struct Tap
    {
        int delay = 0;
        double coefficient = 0.0;
    };

    struct Phase
    {
        std::array<Tap, taps> tap {};
        int count = 0;
    };

    double processChunk (const float* samples, int n) noexcept;
    double phasePeak (const Phase& phase, const double* x, int n) const noexcept;

    int factor = 4, history = 12;
    std::array<Phase, 4> phases {};
    // The last `history` input frames, then the chunk being measured
    std::array<double, maxHistory + chunkFrames + outputsAtOnce> input {};
    double highest = 0.0, last = 0.0, highestSample = 0.0;
};
