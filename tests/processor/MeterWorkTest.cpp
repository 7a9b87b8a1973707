#include "ProcessorHarness.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// What the plug-in's meter worker measures, and what it leaves alone.
namespace
{
constexpr double rate = 48000.0;
constexpr int caughtUpMs = 20000;

struct TruePeakCase
{
    const char* name;
    double cyclesPerSample; // of the rate
    double phaseDegrees;
    double amplitude;
    double expectedDbtp; // the waveform's crest
};

// The EBU loudness-meter tests of true peak: sines whose samples miss the waveform's crests.
const TruePeakCase truePeakCases[] = {
    { "a quarter of the rate, on its crests", 0.25, 0.0, 0.5, -6.0 },
    { "a quarter of the rate at 45 degrees", 0.25, 45.0, 0.5, -6.0 },
    { "a sixth of the rate at 60 degrees", 1.0 / 6.0, 60.0, 0.5, -6.0 },
    { "an eighth of the rate at 67.5 degrees", 0.125, 67.5, 0.5, -6.0 },
    { "a quarter of the rate at 45 degrees, above full scale", 0.25, 45.0, 1.41, 3.0 },
};

// On the loud channel; the other carries it 6 dB down, so that each channel's meter shows.
juce::AudioBuffer<float> truePeakSignal (const TruePeakCase& c, double seconds, int loudChannel)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
    const double phase = c.phaseDegrees * juce::MathConstants<double>::pi / 180.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto x =
            (float) (c.amplitude * std::sin (juce::MathConstants<double>::twoPi * c.cyclesPerSample * i + phase));
        audio.setSample (loudChannel, i, x);
        audio.setSample (1 - loudChannel, i, 0.5f * x);
    }
    return audio;
}

// libebur128's own true peak, which the meters showed before they had a true-peak meter of their own.
double libebur128TruePeakDb (const juce::AudioBuffer<float>& audio)
{
    auto* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved ((size_t) audio.getNumSamples() * 2);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        interleaved[(size_t) (2 * i)] = audio.getSample (0, i);
        interleaved[(size_t) (2 * i + 1)] = audio.getSample (1, i);
    }
    ebur128_add_frames_float (state, interleaved.data(), (size_t) audio.getNumSamples());
    double left = 0.0, right = 0.0;
    ebur128_true_peak (state, 0, &left);
    ebur128_true_peak (state, 1, &right);
    ebur128_destroy (&state);
    return 20.0 * std::log10 (std::max (left, right));
}

void playThrough (Host& host, const juce::AudioBuffer<float>& mix)
{
    juce::AudioBuffer<float> block (2, host.blockSize);
    for (int done = 0; done + host.blockSize <= mix.getNumSamples(); done += host.blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, mix, ch, done, host.blockSize);
        host.process (block);
    }
}
} // namespace

TEST (MeterWork, TruePeakOfBothSidesReadsAsLibebur128OnTheEbuSignals)
{
    for (int loudChannel = 0; loudChannel < 2; ++loudChannel)
    {
        for (const auto& c : truePeakCases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", loud channel " + juce::String (loudChannel));
            fixtures::TempFolder temp;
            const auto signal = truePeakSignal (c, 2.0, loudChannel);
            const auto file = temp.file ("reference.wav");
            ASSERT_TRUE (fixtures::writeAudio (file, signal, rate, 32)); // float: the loudest case stays whole

            Host host;
            ASSERT_TRUE (host.load (0, file));
            playThrough (host, signal);
            ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (caughtUpMs));

            const auto readings = host.processor.meters.read();
            const double before = libebur128TruePeakDb (signal);
            EXPECT_NEAR (readings.mix.truePeakMax, before, 0.05);
            EXPECT_NEAR (readings.reference.truePeakMax, before, 0.05);
            // Never more than the EBU's 0.4 dB under the crest (libebur128's interpolator, which the
            // readings keep, reads up to 0.7 dB over at the lower frequencies).
            EXPECT_GE (readings.mix.truePeakMax, c.expectedDbtp - 0.4);
            EXPECT_GE (readings.reference.truePeakMax, c.expectedDbtp - 0.4);
        }
    }
}

TEST (MeterWork, AReferenceSideWithoutAStreamIsNotMeasured)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("reference.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, fixtures::pinkNoise (rate, 10.0, 0.5f, 5), rate));
    Host host;
    const int blocks = 200;
    host.run (blocks * host.blockSize / rate);
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (caughtUpMs));
    EXPECT_EQ (host.processor.meters.framesFed (0), blocks * host.blockSize);
    EXPECT_EQ (host.processor.meters.framesFed (1), 0);
    const auto silent = host.processor.meters.read().reference;
    EXPECT_EQ (silent.samplePeakMax, -std::numeric_limits<double>::infinity());
    EXPECT_EQ (silent.momentary, -std::numeric_limits<double>::infinity());

    // Once a reference is there, its side is measured from the next block on.
    ASSERT_TRUE (host.load (0, file));
    host.run (blocks * host.blockSize / rate);
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (caughtUpMs));
    EXPECT_EQ (host.processor.meters.framesFed (0), 2 * blocks * host.blockSize);
    EXPECT_EQ (host.processor.meters.framesFed (1), blocks * host.blockSize);
    EXPECT_GT (host.processor.meters.read().reference.samplePeakMax, -20.0);
}
