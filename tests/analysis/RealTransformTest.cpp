#include "analysis/RealTransform.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// The half-length complex transform gives the bins of JUCE's own real transform.
TEST (RealTransform, MatchesTheDirectRealTransformAtEveryLength)
{
    juce::Random random (11);
    for (int order = 4; order <= 15; ++order)
    {
        const int n = 1 << order;
        std::vector<float> mine ((size_t) 2 * n), direct ((size_t) 2 * n);
        for (int i = 0; i < n; ++i)
            mine[(size_t) i] = direct[(size_t) i] = random.nextFloat() * 2.0f - 1.0f + (i == 3 ? 5.0f : 0.0f);

        RealTransform (order).perform (mine.data());
        juce::dsp::FFT (order).performRealOnlyForwardTransform (direct.data(), true);

        double worst = 0.0, scale = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            const std::complex<double> a (mine[(size_t) 2 * k], mine[(size_t) 2 * k + 1]);
            const std::complex<double> b (direct[(size_t) 2 * k], direct[(size_t) 2 * k + 1]);
            worst = std::max (worst, std::abs (a - b));
            scale = std::max (scale, std::abs (b));
        }
        EXPECT_LT (worst, scale * 2e-6) << "N = " << n;
    }
}

// The window's transforms come and go with the window; the FFTW library they use must stay
// loaded, or the memory its planner keeps is lost at every unload.
TEST (RealTransform, KeepsTheSharedFftwLibraryLoaded)
{
    { RealTransform transform (13); }
    if (auto* stillLoaded = dlopen ("libfftw3f.so", RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose (stillLoaded);
        return;
    }
    auto* installed = dlopen ("libfftw3f.so", RTLD_NOW);
    if (installed == nullptr)
        GTEST_SKIP() << "libfftw3f.so is not installed: JUCE's own transform runs";
    dlclose (installed);
    FAIL() << "the FFTW library was unloaded with the last transform";
}
