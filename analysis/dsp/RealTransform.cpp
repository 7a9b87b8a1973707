#include "analysis/dsp/RealTransform.h"

#include <cstring>

//==============================================================================
// JUCE's complex FFT of N / 2 points, split into the N / 2 + 1 bins of the real transform.
class RealTransform::Split
{
public:
    explicit Split (int order) : size (1 << order), half (order - 1)
    {
        twiddles.resize ((size_t) size / 2 + 1);
        for (int k = 0; k <= size / 2; ++k)
        {
            const double angle = -juce::MathConstants<double>::twoPi * k / size;
            twiddles[(size_t) k] = { (float) std::cos (angle), (float) std::sin (angle) };
        }
    }

    // Pairs of samples read as complex values; z receives their transform (N floats).
    void run (const float* in, float* z, float* bins) const noexcept
    {
        using Complex = juce::dsp::Complex<float>;
        half.perform (reinterpret_cast<const Complex*> (in), reinterpret_cast<Complex*> (z), false);
        const int m = size / 2;
        join (z, reinterpret_cast<const float*> (twiddles.data()), bins, m);
        // Bins 0 and N/2 come from z[0] alone.
        const float dc = z[0] + z[1], nyquist = z[0] - z[1];
        bins[0] = dc;
        bins[1] = 0.0f;
        bins[size] = nyquist;
        bins[size + 1] = 0.0f;
    }

private:
    // The even and odd samples' spectra are the symmetric and antisymmetric parts of z; one
    // butterfly with the twiddle joins them into bin k. z and out never overlap, which lets the
    // compiler vectorise the loop.
    static void join (const float* __restrict z, const float* __restrict w, float* __restrict out, int m) noexcept
    {
        for (int k = 1; k < m; ++k)
        {
            const float ar = z[2 * k], ai = z[2 * k + 1];
            const float br = z[2 * (m - k)], bi = -z[2 * (m - k) + 1];
            const float evenRe = 0.5f * (ar + br), evenIm = 0.5f * (ai + bi);
            const float oddRe = 0.5f * (ai - bi), oddIm = -0.5f * (ar - br); // (a - b) / 2i
            out[2 * k] = evenRe + w[2 * k] * oddRe - w[2 * k + 1] * oddIm;
            out[2 * k + 1] = evenIm + w[2 * k] * oddIm + w[2 * k + 1] * oddRe;
        }
    }

    int size;
    juce::dsp::FFT half;
    std::vector<juce::dsp::Complex<float>> twiddles; // e^(-2 pi i k / N), k = 0..N/2
};

//==============================================================================
RealTransform::RealTransform (int order, Engine preferred)
    : size (1 << order),
      samples (AlignedFloats::allocate ((size_t) size)),
      spare (AlignedFloats::allocate ((size_t) size + 2))
{
    if (preferred == Engine::fftw && FftwLibrary::get().loaded())
    {
        fftw = std::make_unique<FftwPlan> (FftwPlan::Kind::realToComplex, size, samples.get(), spare.get());
        if (! fftw->planned())
            fftw.reset();
    }
    if (fftw == nullptr)
        split = std::make_unique<Split> (order);
}

RealTransform::~RealTransform() = default;

RealTransform::Engine RealTransform::getEngine() const noexcept
{
    return fftw != nullptr ? Engine::fftw : Engine::juce;
}

RealTransform::Engine RealTransform::availableEngine()
{
    return FftwLibrary::get().loaded() ? Engine::fftw : Engine::juce;
}

const char* RealTransform::describe (Engine engine)
{
    return engine == Engine::fftw ? "FFTW (libfftw3f loaded at run time, real-to-complex, SIMD)"
                                  : "JUCE's FFT (libfftw3f not found)";
}

void RealTransform::forward (float* bins) noexcept
{
    if (fftw == nullptr)
        split->run (samples.get(), spare.get(), bins);
    else
        fftw->run (samples.get(), bins, (size_t) size + 2);
}

void RealTransform::perform (float* s) noexcept
{
    std::memcpy (samples.get(), s, sizeof (float) * (size_t) size);
    forward (s);
}
