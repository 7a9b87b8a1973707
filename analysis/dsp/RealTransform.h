#pragma once

#include "analysis/dsp/FftwLibrary.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The forward FFT of N real samples into the N / 2 + 1 bins of the non-negative frequencies.
//
// Where the shared FFTW library (libfftw3f) can be loaded at run time, the transform is FFTW's
// real-to-complex one, planned once on construction for buffers aligned for SIMD and executed
// out of place without allocating. Elsewhere it falls back to JUCE's FFT: one complex transform
// of N / 2 points (even samples as real parts, odd ones as imaginary parts) and a split into the
// bins, since JUCE's real transform allocates on every call.
//
// Construct and destroy on one thread at a time (FFTW's planner is not thread-safe); separate
// transforms may then run on any threads.
class RealTransform
{
public:
    enum class Engine
    {
        fftw,
        juce
    };

    // N = 2^order, order >= 2. The preferred engine is FFTW where the library loads.
    explicit RealTransform (int order, Engine preferred = Engine::fftw);
    ~RealTransform();

    int getSize() const noexcept { return size; }
    Engine getEngine() const noexcept;
    // How this machine transforms: FFTW if the shared library loads, else JUCE's own FFT.
    static Engine availableEngine();
    static const char* describe (Engine);

    // The N samples of the next transform go here (aligned for SIMD).
    float* input() noexcept { return samples.get(); }
    // Transforms input() into bins k = 0..N/2 as (bins[2k], bins[2k + 1]): N + 2 floats, which
    // must not overlap input(). input() keeps its samples.
    void forward (float* bins) noexcept;
    // The same in place: s holds the N samples on entry and at least N + 2 floats.
    void perform (float* s) noexcept;

private:
    class Split;

    int size;
    AlignedFloats::Buffer samples, spare; // the input, and a second N + 2 floats of work area
    std::unique_ptr<FftwPlan> fftw;
    std::unique_ptr<Split> split;

    JUCE_DECLARE_NON_COPYABLE (RealTransform)
};
