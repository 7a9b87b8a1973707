#include "processor/BiquadBank.h"

#include "support/AudioFixtures.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The bank against JUCE's own biquads, section by section and channel by channel, fed in the
// same blocks: the same samples to the last bit.
namespace
{
using Design = juce::dsp::IIR::ArrayCoefficients<float>;
constexpr double rate = 48000.0;

struct BankCase
{
    const char* name;
    std::vector<BiquadBank::Design> sections;
};

std::vector<BankCase> cases()
{
    std::vector<BankCase> out;
    out.push_back (
        { "a shelf and a high pass",
          { Design::makeHighShelf (rate, 1680.0f, 0.71f, 1.585f), Design::makeHighPass (rate, 38.0f, 0.5f) } });
    out.push_back ({ "one band section pair",
                     { Design::makeHighPass (rate, 300.0f, 0.7071f), Design::makeLowPass (rate, 3000.0f, 0.7071f) } });
    BankCase steep { "eight sections, the last resonant", {} };
    const float q[] = { 0.51f, 0.60f, 0.90f, 2.56f };
    for (float qk : q)
    {
        steep.sections.push_back (Design::makeHighPass (rate, 80.0f, qk));
        steep.sections.push_back (Design::makeLowPass (rate, 12000.0f, qk));
    }
    out.push_back (steep);
    return out;
}

// One channel through JUCE's filters, one filter over each block in turn as a JUCE chain runs.
struct JuceCascade
{
    explicit JuceCascade (const std::vector<BiquadBank::Design>& sections)
    {
        for (const auto& d : sections)
            filters.emplace_back (new juce::dsp::IIR::Coefficients<float> (d));
    }

    void process (float* samples, int n)
    {
        float* channels[] = { samples };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
        for (auto& f : filters)
            f.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    std::vector<juce::dsp::IIR::Filter<float>> filters;
};

// Noise, a loud burst and then a long silence, so that the states decay to where snapping counts.
std::vector<float> signal (uint32_t seed, int frames)
{
    const auto noise = fixtures::pinkNoise (rate, frames / rate, 0.8f, seed);
    std::vector<float> out (noise.getReadPointer (0), noise.getReadPointer (0) + frames);
    std::fill (out.begin() + frames / 3, out.end(), 0.0f);
    return out;
}

BiquadBank bankFor (const BankCase& c)
{
    BiquadBank bank;
    for (size_t k = 0; k < c.sections.size(); ++k)
        bank.setSection ((int) k, c.sections[k]);
    bank.setSectionCount ((int) c.sections.size());
    return bank;
}
} // namespace

TEST (BiquadBank, EveryLaneComputesWhatJucesBiquadsComputeBitForBit)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const int blockSizes[] = { 1, 63, 64, 65, 512, 1000, 7 };
    constexpr int frames = 96000;
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        auto bank = bankFor (c);
        std::vector<std::vector<float>> lanes, expected;
        std::vector<JuceCascade> references;
        for (int lane = 0; lane < BiquadBank::lanes; ++lane)
        {
            lanes.push_back (signal ((uint32_t) lane + 3, frames));
            expected.push_back (lanes.back());
            references.emplace_back (c.sections);
        }

        for (int start = 0, b = 0; start < frames; ++b)
        {
            const int n = std::min (blockSizes[b % 7], frames - start);
            float* const pointers[BiquadBank::lanes] { lanes[0].data() + start, lanes[1].data() + start,
                                                       lanes[2].data() + start, lanes[3].data() + start };
            bank.process (pointers, n);
            for (int lane = 0; lane < BiquadBank::lanes; ++lane)
                references[(size_t) lane].process (expected[(size_t) lane].data() + start, n);
            start += n;
        }
        for (int lane = 0; lane < BiquadBank::lanes; ++lane)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (lanes[(size_t) lane][(size_t) i], expected[(size_t) lane][(size_t) i])
                    << "lane " << lane << ", frame " << i;
#if JUCE_INTEL
        EXPECT_EQ (lanes[0].back(), 0.0f); // the silence ends in zeros, not in denormals
#else
        EXPECT_NE (std::fpclassify (lanes[0].back()), FP_SUBNORMAL);
#endif
    }
}

TEST (BiquadBank, ALaneLeftOutKeepsItsStateAndOneSampleAtATimeFollowsTheBlocks)
{
    const auto all = cases();
    const auto& c = all.back();
    auto bank = bankFor (c);
    JuceCascade left (c.sections), right (c.sections);
    auto a = signal (5, 4096), b = signal (6, 4096);
    auto expectedA = a, expectedB = b;

    // The right lane sits out the middle block; the left lane goes one sample at a time in the last.
    float* const both[BiquadBank::lanes] { a.data(), b.data() };
    bank.process (both, 1000);
    float* const leftOnly[BiquadBank::lanes] { a.data() + 1000 };
    bank.process (leftOnly, 1000);
    float* const rightOnly[BiquadBank::lanes] { nullptr, b.data() + 1000 };
    bank.process (rightOnly, 2000);
    for (int i = 2000; i < 2100; ++i)
        a[(size_t) i] = bank.processSample (0, a[(size_t) i]);

    left.process (expectedA.data(), 1000);
    left.process (expectedA.data() + 1000, 1000);
    right.process (expectedB.data(), 1000);
    right.process (expectedB.data() + 1000, 2000);
    left.process (expectedA.data() + 2000, 100);
    for (int i = 0; i < 2100; ++i)
        ASSERT_EQ (a[(size_t) i], expectedA[(size_t) i]) << "left, frame " << i;
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (b[(size_t) i], expectedB[(size_t) i]) << "right, frame " << i;
}
