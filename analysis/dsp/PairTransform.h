#pragma once

#include "analysis/dsp/RealTransform.h"

#include <memory>

// Two real channels a and b of N samples transformed at once, as the complex FFT of N points of
// a + i b: Z = A + i B, from which A[k] = (Z[k] + conj Z[N - k]) / 2 and
// B[k] = (Z[k] - conj Z[N - k]) / 2i. One complex transform costs less than two real ones.
//
// FFTW's complex transform where the shared library loads (planned once on construction, run out
// of place without allocating), else JUCE's complex FFT. Where FFTW's estimated plan for the whole
// transform runs slower than its plans for the halves (4096 to 16384 points; at 8192 a fifth to a
// half slower here), the transform is made of those of the even and the odd samples and one
// last radix-2 pass.
//
// Construct and destroy on one thread at a time; separate transforms may then run on any threads.
class PairTransform
{
public:
    explicit PairTransform (int order, RealTransform::Engine preferred = RealTransform::Engine::fftw);
    ~PairTransform();

    int getSize() const noexcept { return size; }
    RealTransform::Engine getEngine() const noexcept;

    // The next transform's 2N floats go here as (a[i], b[i]) pairs (aligned for SIMD).
    float* input() noexcept { return samples.get(); }
    // Transforms input() into Z[k] = (z[2k], z[2k + 1]), k = 0..N - 1: 2N floats, which must not
    // overlap input(). input() keeps its samples.
    void forward (float* z) noexcept;

private:
    static bool inHalves (int n) noexcept { return n >= 4096 && n <= 16384; }
    void makeTwiddles();

    int size;
    AlignedFloats::Buffer samples, spare;
    AlignedFloats::Buffer twiddles; // exp (-2 pi i k / N), k < N / 2, when made of halves
    std::unique_ptr<FftwPlan> fftw;
    std::unique_ptr<juce::dsp::FFT> fallback;

    JUCE_DECLARE_NON_COPYABLE (PairTransform)
};
