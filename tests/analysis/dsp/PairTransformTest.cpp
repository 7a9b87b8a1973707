#include "analysis/dsp/PairTransform.h"

#include <gtest/gtest.h>

#include <complex>

// Both engines: the two channels' spectra split from the pair's transform are those of JUCE's own
// real transform of each channel, written to buffers at any alignment.
TEST (PairTransform, SplitsIntoEachChannelsRealTransformAtEveryLength)
{
    juce::Random random (5);
    for (const auto engine : { RealTransform::Engine::fftw, RealTransform::Engine::juce })
        for (int order = 4; order <= 15; ++order)
        {
            const int n = 1 << order;
            PairTransform pair (order, engine);
            std::vector<std::vector<float>> direct (2, std::vector<float> ((size_t) 2 * n));
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    pair.input()[2 * i + c] = direct[(size_t) c][(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            std::vector<float> out ((size_t) 2 * n + 1);
            float* z = out.data() + (order % 2); // odd orders write to an address 4 bytes along
            pair.forward (z);

            double worst = 0.0, scale = 0.0;
            for (int c = 0; c < 2; ++c)
            {
                juce::dsp::FFT (order).performRealOnlyForwardTransform (direct[(size_t) c].data(), true);
                for (int k = 0; k <= n / 2; ++k)
                {
                    const std::complex<double> zk (z[2 * k], z[2 * k + 1]);
                    const int m = (n - k) % n;
                    const std::complex<double> partner (z[2 * m], -z[2 * m + 1]);
                    const auto mine = c == 0 ? 0.5 * (zk + partner) : (zk - partner) / std::complex<double> (0.0, 2.0);
                    const std::complex<double> want (direct[(size_t) c][(size_t) 2 * k],
                                                     direct[(size_t) c][(size_t) 2 * k + 1]);
                    worst = std::max (worst, std::abs (mine - want));
                    scale = std::max (scale, std::abs (want));
                }
            }
            EXPECT_LT (worst, scale * 2e-6) << "N = " << n << ", " << RealTransform::describe (pair.getEngine());
            EXPECT_EQ (pair.getEngine(), FftwLibrary::get().loaded() ? engine : RealTransform::Engine::juce);
        }
}
