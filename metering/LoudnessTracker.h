#pragma once

#include "metering/LoudnessHistogram.h"

#include <array>
#include <cstdint>
#include <vector>

// The loudness of one stereo source measured as libebur128 measures it (the same K-weighting
// filter, 400 ms gating blocks every 100 ms, 3 s short-term blocks every second), but kept up
// to date incrementally: the 400 ms and 3 s windows are re-evaluated at every step of at most
// 10 ms, so their maxima miss no peak between two readings, and the integrated loudness and
// loudness range come from histograms whose cost does not grow with the measurement. The
// momentary and short-term loudness end at the last frame fed, wherever it falls in a step.
class LoudnessTracker
{
public:
    // Frames between two evaluations of the windows: at most 10 ms, and a whole fraction of
    // libebur128's 100 ms block so that both windows are whole numbers of steps.
    static int stepFrames (double sampleRate) noexcept;

    LoudnessTracker();

    // Allocates for the rate (outside measurement) and starts a new measurement.
    void prepare (double sampleRate);

    // Starts a new measurement. Never allocates.
    void reset() noexcept;

    // Feeds n frames. Never allocates.
    void process (const float* left, const float* right, int n) noexcept;

    // LUFS of the 400 ms and 3 s windows that end at the last frame fed, frames before the
    // measurement counting as silence (as in libebur128); -infinity for silence.
    double momentary() const noexcept;
    double shortTerm() const noexcept;

    // LUFS; -infinity until the window has been filled once.
    double momentaryMax() const noexcept;
    double shortTermMax() const noexcept;

    // Gated loudness in LUFS (-infinity while no block passes the gates), and loudness range in LU.
    double integrated() const noexcept;
    double loudnessRange() const noexcept;

private:
    double filter (const float* left, const float* right, int n) noexcept;
    double windowEnergy (int windowSteps) const noexcept;
    void endStep() noexcept;
    void endBlock() noexcept;

    static constexpr int blocksPerShortTerm = 30; // 100 ms blocks in the 3 s window
    static constexpr int blocksPerMomentary = 4;

    // K-weighting, both stages as one fourth-order section (libebur128's coefficients)
    double a[5] {}, b[5] {};
    double state[2][5] {};

    int blockFrames = 4800;
    int step = 480;
    int stepsPerBlock = 10;
    int64_t momentaryFrames = 19200, shortTermFrames = 144000;

    int framesInStep = 0;
    double stepEnergy = 0.0;
    std::vector<double> steps; // energy of the last 3 s, one entry per step
    int stepHead = 0;
    int64_t stepsDone = 0;
    double momentarySum = 0.0, shortTermSum = 0.0;
    double momentaryPeak = 0.0, shortTermPeak = 0.0; // highest window sums so far
    // The energy of each of the last 3 s of frames: a window that starts inside a step takes
    // only that step's frames within it.
    std::vector<double> frameEnergies;
    int frameHead = 0;

    int stepsInBlock = 0;
    double blockEnergy = 0.0;
    std::array<double, blocksPerShortTerm> blocks {};
    int blockHead = 0;
    int64_t blocksDone = 0;

    LoudnessHistogram gatingBlocks, shortTermBlocks;
};
