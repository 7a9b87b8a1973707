#include "analysis/dsp/SpectrumKernels.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using Set = SpectrumKernels::InstructionSet;
constexpr float unwritten = 1e9f; // what an output left out reads

std::vector<Set> setsHere()
{
    std::vector<Set> sets { Set::portable };
    if (SpectrumKernels::best() != Set::portable)
        sets.push_back (Set::avx2);
    if (SpectrumKernels::best() == Set::avx512)
        sets.push_back (Set::avx512);
    return sets;
}

std::vector<float> noise (size_t count, int seed)
{
    juce::Random random (seed);
    std::vector<float> v (count);
    for (auto& x : v)
        x = random.nextFloat() * 2.0f - 1.0f;
    return v;
}

// The largest difference between two arrays, as a share of the largest magnitude in the first.
double relativeGap (const std::vector<float>& want, const std::vector<float>& got)
{
    double gap = 0.0, scale = 1e-30;
    for (size_t i = 0; i < want.size(); ++i)
    {
        gap = std::max (gap, (double) std::abs (want[i] - got[i]));
        scale = std::max (scale, (double) std::abs (want[i]));
    }
    return gap / scale;
}

struct Traces
{
    explicit Traces (int fftSize)
        : powers (2, std::vector<float> ((size_t) fftSize / 2 + 1, 1e-6f)),
          levels (2, std::vector<float> ((size_t) fftSize / 2 + 1, -120.0f)),
          holds (2, std::vector<float> ((size_t) fftSize / 2 + 1, -60.0f))
    {}
    SpectrumKernels::Bins bins (int t)
    {
        return { powers[(size_t) t].data(), levels[(size_t) t].data(), holds[(size_t) t].data() };
    }

    std::vector<std::vector<float>> powers, levels, holds;
};
} // namespace

// Each instruction set this processor runs computes what the portable loops do, but for float
// rounding: windowing with its silence bits (odd lengths too, for the loops' tails), the last
// butterflies of a transform made of halves, and the per-bin step of both pairings.
TEST (SpectrumKernels, EveryInstructionSetGivesThePortableResults)
{
    const auto sets = setsHere();
    for (const int n : { 8192, 1001 })
    {
        const auto left = noise ((size_t) n, 1), window = noise ((size_t) n, 2);
        const std::vector<float> silent ((size_t) n, 0.0f);
        for (const auto pairing : { SpectrumKernels::Pairing::channels, SpectrumKernels::Pairing::midSide })
        {
            std::vector<float> want ((size_t) 2 * n), got ((size_t) 2 * n);
            const int wantBits = SpectrumKernels::windowPair (pairing, left.data(), silent.data(), window.data(),
                                                              want.data(), n, Set::portable);
            for (const auto set : sets)
            {
                std::fill (got.begin(), got.end(), unwritten);
                const int bits = SpectrumKernels::windowPair (pairing, left.data(), silent.data(), window.data(),
                                                              got.data(), n, set);
                EXPECT_EQ (bits, wantBits) << SpectrumKernels::describe (set);
                EXPECT_LT (relativeGap (want, got), 1e-6) << SpectrumKernels::describe (set) << ", " << n;
            }
        }
    }

    const int n = 8192;
    const auto halves = noise ((size_t) 2 * n, 3), twiddles = noise ((size_t) n, 4), z = noise ((size_t) 2 * n, 5);
    std::vector<float> want ((size_t) 2 * n), got ((size_t) 2 * n);
    SpectrumKernels::joinHalves (halves.data(), twiddles.data(), want.data(), n, Set::portable);
    for (const auto set : sets)
    {
        std::fill (got.begin(), got.end(), unwritten);
        SpectrumKernels::joinHalves (halves.data(), twiddles.data(), got.data(), n, set);
        EXPECT_LT (relativeGap (want, got), 1e-6) << SpectrumKernels::describe (set);
    }

    for (const auto pairing : { SpectrumKernels::Pairing::channels, SpectrumKernels::Pairing::midSide })
    {
        Traces portable (n);
        SpectrumKernels::updatePair (pairing, z.data(), portable.bins (0), portable.bins (1), n, 0.5f * n, 0.3f, 0,
                                     Set::portable);
        for (const auto set : sets)
        {
            Traces traces (n);
            SpectrumKernels::updatePair (pairing, z.data(), traces.bins (0), traces.bins (1), n, 0.5f * n, 0.3f, 0,
                                         set);
            for (int t = 0; t < 2; ++t)
            {
                EXPECT_LT (relativeGap (portable.powers[(size_t) t], traces.powers[(size_t) t]), 1e-5);
                EXPECT_LT (relativeGap (portable.levels[(size_t) t], traces.levels[(size_t) t]), 1e-5);
                EXPECT_LT (relativeGap (portable.holds[(size_t) t], traces.holds[(size_t) t]), 1e-5);
            }
        }
    }
}
