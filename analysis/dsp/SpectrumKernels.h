#pragma once

// The inner loops of every spectrum analysis besides FFTW's transforms: windowing the samples, the
// last butterflies of a transform made of two halves, and the per-bin step that turns a
// transformed pair of channels into its traces' new powers, averages them into the traces'
// powers, converts them to dB levels and keeps the peak hold. They run over every sample and every
// bin of up to four traces per analysis, so each is one vectorised pass, compiled for every
// instruction set and run in the widest the processor has.
class SpectrumKernels
{
public:
    // The trace table's squared magnitudes from a side's left and right spectra: the mean power
    // of the two channels, |(L + R) / 2|, |(L - R) / 2|.
    enum class Power
    {
        mean,
        mid,
        side
    };

    // How a side's two channels share one complex transform, and which traces come out of it.
    enum class Pairing
    {
        channels, // left + i right: one trace, the mean power of the two channels
        midSide   // (left + right) / 2 + i (left - right) / 2: two traces, mid and side
    };

    struct Bins
    {
        float* powers; // averaged linear power
        float* levels; // its dB, -120 at or below 1e-24
        float* holds;  // the largest level so far
    };

    // out[i] = samples[i] * window[i], i = 0..n - 1.
    static void window (const float* samples, const float* window, float* out, int n) noexcept;

    // The pair's windowed samples as complex values, out[2i] + i out[2i + 1] for i = 0..n - 1:
    // left[i] and right[i], or their half sum and half difference, times window[i]. Returns the
    // members that were all zero: bit 0 the real one, bit 1 the imaginary one.
    static int windowPair (Pairing, const float* left, const float* right, const float* window, float* out,
                           int n) noexcept;

    // The n-point transform z from the n / 2-point transforms of the even and the odd samples,
    // halves[0..n) and halves[n..2n) (complex, interleaved): z[k] = E[k] + t[k] O[k] and
    // z[k + n / 2] = E[k] - t[k] O[k], k < n / 2, with the twiddles t[k] = exp (-2 pi i k / n).
    static void joinHalves (const float* halves, const float* twiddles, float* z, int n) noexcept;

    // Updates bins 0..fftSize / 2 of the pair's traces (first: mean or mid; second: side) from z,
    // the pair's transform (fftSize complex values). Each new power is scaled by binScale and
    // averaged as powers = powers * a + (1 - a) * new. A member that windowPair found all zero
    // (`silent`, its bits) gets no power at all: splitting a complex transform would leave a
    // trace of the other member's rounding in it.
    static void updatePair (Pairing, const float* z, Bins first, Bins second, int fftSize, float windowSum, float a,
                            int silent) noexcept;

    // Updates bins 0..fftSize / 2 of a trace that gets no new power.
    static void fade (Bins, int fftSize, float a) noexcept;

    // The squared magnitude of bin k, before any scale.
    static float power (Power, const float* l, const float* r, int k) noexcept;
    // The factor from a squared bin magnitude to the power that reads 0 dB for a full-scale sine.
    static float binScale (int bin, int fftSize, float windowSum) noexcept;
    // 10 log10 (power) above 1e-24, else -120 dB (NaN and infinity too), within a few float
    // roundings of std::log10.
    static float powerToDb (float power) noexcept;

    // The instruction set the kernels run in: the widest this processor has. Every one gives the
    // same results but for float rounding.
    static const char* instructionSet() noexcept;
};
