#include "analysis/dsp/FftwLibrary.h"
#include "analysis/dsp/RealTransform.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// Both engines give the bins of JUCE's own real transform, into buffers at any alignment (one
// float off the transform's own buffers too).
TEST (RealTransform, MatchesTheDirectRealTransformAtEveryLength)
{
    juce::Random random (11);
    for (const auto engine : { RealTransform::Engine::fftw, RealTransform::Engine::juce })
        for (int order = 4; order <= 15; ++order)
        {
            const int n = 1 << order;
            std::vector<float> mine ((size_t) 2 * n + 1), direct ((size_t) 2 * n);
            float* s = mine.data() + (order % 2); // odd orders write to an address 4 bytes along
            for (int i = 0; i < n; ++i)
                s[i] = direct[(size_t) i] = random.nextFloat() * 2.0f - 1.0f + (i == 3 ? 5.0f : 0.0f);

            RealTransform transform (order, engine);
            transform.perform (s);
            juce::dsp::FFT (order).performRealOnlyForwardTransform (direct.data(), true);

            double worst = 0.0, scale = 0.0;
            for (int k = 0; k <= n / 2; ++k)
            {
                const std::complex<double> a (s[2 * k], s[2 * k + 1]);
                const std::complex<double> b (direct[(size_t) 2 * k], direct[(size_t) 2 * k + 1]);
                worst = std::max (worst, std::abs (a - b));
                scale = std::max (scale, std::abs (b));
            }
            EXPECT_LT (worst, scale * 2e-6) << "N = " << n << ", " << RealTransform::describe (transform.getEngine());
        }
}

// Where the library is installed, the view transforms with FFTW.
TEST (RealTransform, ChoosesFftwWhereTheLibraryLoads)
{
    auto* installed = dlopen ("libfftw3f.so.3", RTLD_NOW);
    if (installed == nullptr)
        GTEST_SKIP() << "libfftw3f is not installed: JUCE's own transform runs";
    dlclose (installed);
    EXPECT_EQ (RealTransform::availableEngine(), RealTransform::Engine::fftw);
    EXPECT_EQ (RealTransform (13).getEngine(), RealTransform::Engine::fftw);
    EXPECT_EQ (RealTransform (13, RealTransform::Engine::juce).getEngine(), RealTransform::Engine::juce);
}

// The window's transforms come and go with the window; the FFTW library they use must stay
// loaded, or the memory its planner keeps is lost at every unload.
TEST (RealTransform, KeepsTheSharedFftwLibraryLoaded)
{
    {
        RealTransform transform (13);
    }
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

// Another plug-in in the same host plans with the same process-wide FFTW planner; only FFTW's
// own serialisation, switched on before the first plan, keeps the two apart.
TEST (RealTransform, SwitchesOnFftwsOwnPlannerLockAndKeepsItsLibraryLoaded)
{
    RealTransform transform (13);
    if (! FftwLibrary::get().loaded())
        GTEST_SKIP() << "libfftw3f is not installed: JUCE's own transform runs";
    EXPECT_TRUE (FftwLibrary::get().plannerThreadSafe());
    auto* threads = dlopen ("libfftw3f_threads.so.3", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE (threads, nullptr) << "unloaded, the planner's hooks would point nowhere";
    if (threads != nullptr)
        dlclose (threads);
}
