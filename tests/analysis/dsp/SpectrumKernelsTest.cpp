#include "analysis/dsp/SpectrumKernels.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
constexpr float unwritten = 1e9f; // what an output left out reads

// Runs the kernels in one instruction set while it lives.
struct InstructionSet
{
    explicit InstructionSet (int64_t target)
    {
        hwy::SetSupportedTargetsForTest (target);
        EXPECT_STREQ (SpectrumKernels::instructionSet(), hwy::TargetName (target));
    }
    ~InstructionSet() { hwy::SetSupportedTargetsForTest (0); }
};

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

// Each instruction set this processor runs computes what the build's baseline does, but for
// float rounding: windowing with its silence bits (odd lengths too, for the loops' tails), the
// last butterflies of a transform made of halves, and the per-bin step of both pairings.
TEST (SpectrumKernels, EveryInstructionSetGivesTheBaselineResults)
{
    const auto targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE (targets.empty());
    for (const int n : { 8192, 1001 })
    {
        const auto left = noise ((size_t) n, 1), window = noise ((size_t) n, 2);
        const std::vector<float> silent ((size_t) n, 0.0f);
        for (const auto pairing : { SpectrumKernels::Pairing::channels, SpectrumKernels::Pairing::midSide })
        {
            std::vector<float> want ((size_t) 2 * n), got ((size_t) 2 * n);
            int wantBits = 0;
            {
                const InstructionSet baseline (HWY_STATIC_TARGET);
                wantBits =
                    SpectrumKernels::windowPair (pairing, left.data(), silent.data(), window.data(), want.data(), n);
            }
            for (const auto target : targets)
            {
                const InstructionSet set (target);
                std::fill (got.begin(), got.end(), unwritten);
                const int bits =
                    SpectrumKernels::windowPair (pairing, left.data(), silent.data(), window.data(), got.data(), n);
                EXPECT_EQ (bits, wantBits) << hwy::TargetName (target);
                EXPECT_LT (relativeGap (want, got), 1e-6) << hwy::TargetName (target) << ", " << n;
            }
        }
    }

    const int n = 8192;
    const auto halves = noise ((size_t) 2 * n, 3), twiddles = noise ((size_t) n, 4), z = noise ((size_t) 2 * n, 5);
    std::vector<float> want ((size_t) 2 * n), got ((size_t) 2 * n);
    {
        const InstructionSet baseline (HWY_STATIC_TARGET);
        SpectrumKernels::joinHalves (halves.data(), twiddles.data(), want.data(), n);
    }
    for (const auto target : targets)
    {
        const InstructionSet set (target);
        std::fill (got.begin(), got.end(), unwritten);
        SpectrumKernels::joinHalves (halves.data(), twiddles.data(), got.data(), n);
        EXPECT_LT (relativeGap (want, got), 1e-6) << hwy::TargetName (target);
    }

    for (const auto pairing : { SpectrumKernels::Pairing::channels, SpectrumKernels::Pairing::midSide })
    {
        Traces baseline (n);
        {
            const InstructionSet set (HWY_STATIC_TARGET);
            SpectrumKernels::updatePair (pairing, z.data(), baseline.bins (0), baseline.bins (1), n, 0.5f * n, 0.3f, 0);
        }
        for (const auto target : targets)
        {
            const InstructionSet set (target);
            Traces traces (n);
            SpectrumKernels::updatePair (pairing, z.data(), traces.bins (0), traces.bins (1), n, 0.5f * n, 0.3f, 0);
            for (int t = 0; t < 2; ++t)
            {
                EXPECT_LT (relativeGap (baseline.powers[(size_t) t], traces.powers[(size_t) t]), 1e-5)
                    << hwy::TargetName (target);
                EXPECT_LT (relativeGap (baseline.levels[(size_t) t], traces.levels[(size_t) t]), 1e-5)
                    << hwy::TargetName (target);
                EXPECT_LT (relativeGap (baseline.holds[(size_t) t], traces.holds[(size_t) t]), 1e-5)
                    << hwy::TargetName (target);
            }
        }
    }

    // A trace fading, from powers spread over the whole range the levels show.
    Traces faded (n);
    for (size_t k = 0; k < faded.powers[0].size(); ++k)
        faded.powers[0][k] = std::pow (10.0f, -13.0f * (float) (k % 97) / 96.0f);
    Traces wantFaded = faded;
    {
        const InstructionSet baseline (HWY_STATIC_TARGET);
        SpectrumKernels::fade (wantFaded.bins (0), n, 0.3f);
    }
    for (const auto target : targets)
    {
        const InstructionSet set (target);
        Traces traces = faded;
        SpectrumKernels::fade (traces.bins (0), n, 0.3f);
        EXPECT_LT (relativeGap (wantFaded.powers[0], traces.powers[0]), 1e-6) << hwy::TargetName (target);
        EXPECT_LT (relativeGap (wantFaded.levels[0], traces.levels[0]), 1e-5) << hwy::TargetName (target);
    }
}

// The levels are 10 log10 of the power within a few float roundings, and -120 dB at and below
// the power of silence, for NaN, infinities and negative powers too, in every instruction set.
TEST (SpectrumKernels, LevelsAreDecibelsOfThePowerInEveryInstructionSet)
{
    std::vector<float> powers;
    for (float p = 1.1e-24f; p < 1e8f; p *= 1.37f)
        powers.push_back (p);
    const float specials[] = { 1e-24f,
                               1e-30f,
                               0.0f,
                               -0.0f,
                               -1.0f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::denorm_min() };
    powers.insert (powers.end(), std::begin (specials), std::end (specials));
    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        const InstructionSet set (target);
        // Faded with a = 1, every bin keeps its power and shows its level.
        std::vector<float> p = powers, levels (powers.size(), 1.0f), holds (powers.size(), -200.0f);
        SpectrumKernels::fade ({ p.data(), levels.data(), holds.data() }, 2 * ((int) powers.size() - 1), 1.0f);
        for (size_t k = 0; k < powers.size(); ++k)
        {
            const float x = powers[k];
            const bool audible = x > 1e-24f && x < std::numeric_limits<float>::infinity();
            const float want = audible ? 10.0f * std::log10 (x) : -120.0f;
            EXPECT_NEAR (levels[k], want, 2e-5f * std::max (1.0f, std::abs (want)))
                << hwy::TargetName (target) << ", power " << x;
        }
    }
}
