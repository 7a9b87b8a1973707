#pragma once

// The inner loops of every spectrum analysis besides the FFT itself: windowing the samples, and
// the per-bin step that turns two transformed channels into one trace's new power, averages it
// into the trace's powers, converts it to dB levels and keeps the peak hold. They run over every
// sample and every bin of up to four traces per analysis, so each is one vectorised pass, in the
// widest instruction set the processor has.
class SpectrumKernels
{
public:
    // The trace table's squared magnitudes from a side's left and right spectra: the mean power
    // of the two channels, |(L + R) / 2|, |(L - R) / 2|, or nothing (a trace the view leaves out).
    enum class Power
    {
        mean,
        mid,
        side,
        none
    };

    enum class InstructionSet
    {
        portable, // SSE2 on x86-64
        avx2,
        avx512
    };

    struct Bins
    {
        float* powers; // averaged linear power
        float* levels; // its dB, -120 at or below 1e-24
        float* holds;  // the largest level so far
    };

    // out[i] = samples[i] * window[i], i = 0..n - 1.
    static void window (const float* samples, const float* window, float* out, int n, InstructionSet = best()) noexcept;

    // Updates bins 0..fftSize / 2 of a trace. l and r hold bins as (re, im) pairs (unread for
    // none); each new power is scaled by binScale and averaged as
    // powers = powers * a + (1 - a) * new.
    static void update (Power, const float* l, const float* r, Bins, int fftSize, float windowSum, float a,
                        InstructionSet = best()) noexcept;

    // The squared magnitude of bin k, before any scale.
    static float power (Power, const float* l, const float* r, int k) noexcept;
    // The factor from a squared bin magnitude to the power that reads 0 dB for a full-scale sine.
    static float binScale (int bin, int fftSize, float windowSum) noexcept;
    // 10 log10 (power) above 1e-24, else -120 dB (NaN and infinity too), within a few float
    // roundings of std::log10.
    static float powerToDb (float power) noexcept;

    // The widest set this processor runs; every set up to it gives the same results but for
    // float rounding.
    static InstructionSet best() noexcept;
    static const char* describe (InstructionSet);
};
