#include "analysis/RealTransform.h"

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace
{
// JUCE opens the shared FFTW library for each transform and closes it with the last one. FFTW's
// planner keeps memory that only the library points to, so every unload (each time the window
// closes) would lose it: keep the library loaded for the life of the process instead.
void keepFftwLoaded()
{
   #if JUCE_LINUX
    static const bool loaded = dlopen ("libfftw3f.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
    juce::ignoreUnused (loaded);
   #endif
}

// The even and odd samples' spectra are the symmetric and antisymmetric parts of z; one
// butterfly with the twiddle joins them into bin k. z and out never overlap, which lets the
// compiler vectorise the loop.
void split (const float* __restrict z, const float* __restrict w, float* __restrict out, int m) noexcept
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
} // namespace

RealTransform::RealTransform (int order) : size (1 << order), half (order - 1)
{
    keepFftwLoaded();
    twiddles.resize ((size_t) size / 2 + 1);
    for (int k = 0; k <= size / 2; ++k)
    {
        const double angle = -juce::MathConstants<double>::twoPi * k / size;
        twiddles[(size_t) k] = { (float) std::cos (angle), (float) std::sin (angle) };
    }
}

void RealTransform::perform (float* s) const noexcept
{
    using Complex = juce::dsp::Complex<float>;
    const int m = size / 2;
    // Pairs of samples read as complex values; the second half of s receives their transform.
    half.perform (reinterpret_cast<const Complex*> (s), reinterpret_cast<Complex*> (s + size), false);

    // Bins 0 and N/2 come from z[0] alone and land on it: written last.
    const float* z = s + size;
    const float dc = z[0] + z[1], nyquist = z[0] - z[1];
    split (z, reinterpret_cast<const float*> (twiddles.data()), s, m);
    s[0] = dc;
    s[1] = 0.0f;
    s[size] = nyquist;
    s[size + 1] = 0.0f;
}
