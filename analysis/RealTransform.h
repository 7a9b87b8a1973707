#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The forward FFT of N real samples, computed as one complex FFT of N / 2 points (even samples
// as real parts, odd ones as imaginary parts) and a split into the N / 2 + 1 bins. JUCE's real
// transform through FFTW allocates a buffer on every call; its complex transform does not, so
// this one never allocates once built.
class RealTransform
{
public:
    explicit RealTransform (int order); // N = 2^order, order >= 2

    int getSize() const noexcept { return size; }

    // s holds 2N floats: the N samples on entry; bins k = 0..N/2 as (s[2k], s[2k + 1]) on return.
    void perform (float* s) const noexcept;

private:
    int size;
    juce::dsp::FFT half;
    std::vector<juce::dsp::Complex<float>> twiddles; // e^(-2 pi i k / N), k = 0..N/2
};
