#include "metering/TruePeakMeter.h"

#include "support/AudioFixtures.h"
#include "support/RealtimeGuard.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The meter against libebur128's own true peak on the same channel, fed in the same runs.
namespace
{
struct PeakCase
{
    double rate;
    const char* signal;

    friend void PrintTo (const PeakCase& c, std::ostream* out) { *out << c.rate << " Hz " << c.signal; }
};

std::vector<float> signal (const PeakCase& c)
{
    const double seconds = 2.3;
    std::vector<float> out;
    if (juce::String (c.signal) == "noise")
    {
        const auto noise = fixtures::pinkNoise (c.rate, seconds, 0.9f, 7);
        out.assign (noise.getReadPointer (0), noise.getReadPointer (0) + noise.getNumSamples());
        return out;
    }
    // A quarter of the rate at 45 degrees: every sample at 0.5, the waveform peaking at 0.71
    // between them; in bursts, so the peak comes and goes between runs.
    out.resize ((size_t) (seconds * c.rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (i / 997) % 3 == 1
            ? (float) (0.70710678 * std::sin (juce::MathConstants<double>::halfPi * (double) i + 0.785398))
            : 0.0f;
    return out;
}

class TruePeakMeterTest : public ::testing::TestWithParam<PeakCase>
{};
} // namespace

TEST_P (TruePeakMeterTest, ReadsAsLibebur128BitForBit)
{
    const auto c = GetParam();
    const auto samples = signal (c);
    auto* state = ebur128_init (1, (unsigned long) c.rate, EBUR128_MODE_TRUE_PEAK);
    ASSERT_NE (state, nullptr);
    TruePeakMeter meter;
    meter.prepare (c.rate);

    // Runs of every length from 1 frame to several of the meter's chunks.
    const int lengths[] = { 1, 7, 512, 3, 1023, 1025, 4800, 32768, 13, 2049 };
    size_t done = 0;
    for (int run = 0; done < samples.size(); ++run)
    {
        const int n = (int) std::min<size_t> ((size_t) lengths[run % 10], samples.size() - done);
        ASSERT_EQ (ebur128_add_frames_float (state, samples.data() + done, (size_t) n), EBUR128_SUCCESS);
        {
            RealtimeGuard guard;
            meter.process (samples.data() + done, n);
            EXPECT_TRUE (! RealtimeGuard::available() || guard.counts().clean());
        }
        done += (size_t) n;

        double last = 0.0, whole = 0.0;
        ebur128_prev_true_peak (state, 0, &last);
        ebur128_true_peak (state, 0, &whole);
        ASSERT_EQ (meter.lastPeak(), last) << "run " << run;
        ASSERT_EQ (meter.peak(), whole) << "run " << run;
    }
    EXPECT_GT (meter.peak(), 0.5);
    ebur128_destroy (&state);

    meter.reset();
    EXPECT_EQ (meter.peak(), 0.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, TruePeakMeterTest,
                          ::testing::Values (PeakCase { 44100.0, "noise" }, PeakCase { 48000.0, "noise" },
                                             PeakCase { 48000.0, "intersample" }, PeakCase { 88200.0, "intersample" },
                                             PeakCase { 96000.0, "noise" }, PeakCase { 192000.0, "noise" }));
