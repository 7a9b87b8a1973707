#include "MeterTesting.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace metertest;

namespace
{
constexpr int caughtUpMs = 20000;
constexpr double rate = 48000.0;

// Amplitude of a 1 kHz stereo tone whose momentary loudness reads exactly -23 LUFS.
float amplitudeForMinus23()
{
    const float nominal = (float) std::pow (10.0, -23.0 / 20.0);
    const auto tone = fixtures::sine (rate, 1.0, 1000.0, nominal);
    auto* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M);
    std::vector<float> interleaved ((size_t) tone.getNumSamples() * 2);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        interleaved[(size_t) i * 2] = interleaved[(size_t) i * 2 + 1] = tone.getSample (0, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) tone.getNumSamples());
    double reading = 0.0;
    ebur128_loudness_momentary (state, &reading);
    ebur128_destroy (&state);
    return nominal * (float) std::pow (10.0, (-23.0 - reading) / 20.0);
}
} // namespace

// The EBU loudness-meter tests of the maxima: one burst of 1 kHz, exactly as long as the
// window, at the level that fills the window to -23 LUFS, placed in silence at 20 offsets
// that cover a whole publish interval. A meter that evaluates the window only every 50 ms
// misses up to 25 ms of the burst (-0.28 LU at 400 ms); at most every 10 ms, at most 5 ms.
struct WindowCase
{
    const char* name;
    double window;  // seconds
    double lead;    // silence before the first offset, seconds
    bool shortTerm; // which maximum
};

class MeterEngineMaxima : public ::testing::TestWithParam<WindowCase>
{};

TEST_P (MeterEngineMaxima, ReadMinus23AtEveryOffsetOfTheBurst)
{
    const auto c = GetParam();
    const float amplitude = amplitudeForMinus23();
    const int burst = (int) std::lround (c.window * rate);
    const int interval = MeterEngine::publishInterval (rate);
    const double worstLoss = 10.0 * std::log10 (c.window / (c.window - 0.005)); // 5 ms missed

    for (int k = 0; k < 20; ++k)
    {
        const int start = (int) std::lround (c.lead * rate) + k * interval / 20 + 7;
        SCOPED_TRACE (testing::Message() << "burst at frame " << start);
        juce::AudioBuffer<float> audio (2, start + burst + interval * 4);
        audio.clear();
        const auto tone = fixtures::sine (rate, c.window, 1000.0, amplitude);
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, start, tone, ch, 0, burst);

        auto engine = preparedEngine (rate);
        pushInBlocks (*engine, audio, audio);
        ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

        const auto r = engine->read().mix;
        const double maximum = c.shortTerm ? r.shortTermMax : r.momentaryMax;
        EXPECT_NEAR (maximum, -23.0, 0.1); // the standard's tolerance
        EXPECT_GE (maximum, -23.0 - worstLoss - 0.002);
        EXPECT_LE (maximum, -23.0 + 0.002);
    }
}

INSTANTIATE_TEST_SUITE_P (Windows, MeterEngineMaxima,
                          ::testing::Values (WindowCase { "momentary", 0.4, 0.5, false },
                                             WindowCase { "shortTerm", 3.0, 0.05, true }),
                          [] (const auto& test) { return std::string (test.param.name); });
