#include "MeterTesting.h"

#include "support/RealtimeGuard.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using metertest::rangeTolerance;

// LU. Integrated loudness is exact unless blocks of the 0.01 LU bin that holds the relative
// gate lie on both sides of it (an hour of programme puts a few there). Histograms of 0.1 LU
// bins, as libebur128's own, are off by up to 0.05 LU.
constexpr double integratedTolerance = 0.005;

// libebur128 in its default mode, which keeps every block: the readings the tracker must give.
class ListMeter
{
public:
    explicit ListMeter (double rate) : state (ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA))
    {}
    ~ListMeter() { ebur128_destroy (&state); }

    void feed (const float* left, const float* right, int n)
    {
        interleaved.resize ((size_t) n * 2);
        for (int i = 0; i < n; ++i)
        {
            interleaved[(size_t) i * 2] = left[i];
            interleaved[(size_t) i * 2 + 1] = right[i];
        }
        ASSERT_EQ (ebur128_add_frames_float (state, interleaved.data(), (size_t) n), EBUR128_SUCCESS);
    }

    double integrated() const
    {
        double value = 0.0;
        EXPECT_EQ (ebur128_loudness_global (state, &value), EBUR128_SUCCESS);
        return value;
    }

    double range() const
    {
        double value = 0.0;
        EXPECT_EQ (ebur128_loudness_range (state, &value), EBUR128_SUCCESS);
        return value;
    }

private:
    ebur128_state* state;
    std::vector<float> interleaved;
};

// Feeds a generated stereo signal to both meters in chunks; `fill` writes the next frames.
using Generator = std::function<void (float* left, float* right, int n)>;

void feedBoth (LoudnessTracker& tracker, ListMeter& list, int64_t frames, const Generator& fill)
{
    constexpr int chunk = 4096;
    std::vector<float> left (chunk), right (chunk);
    for (int64_t done = 0; done < frames; done += chunk)
    {
        const int n = (int) std::min<int64_t> (chunk, frames - done);
        fill (left.data(), right.data(), n);
        tracker.process (left.data(), right.data(), n);
        list.feed (left.data(), right.data(), n);
    }
}

void expectSameReadings (const LoudnessTracker& tracker, const ListMeter& list)
{
    const double integrated = list.integrated();
    if (std::isinf (integrated))
        EXPECT_EQ (tracker.integrated(), integrated);
    else
        EXPECT_NEAR (tracker.integrated(), integrated, integratedTolerance);
    EXPECT_NEAR (tracker.loudnessRange(), list.range(), rangeTolerance);
}
} // namespace

//==============================================================================
// Stereo 1 kHz tone segments as in the EBU loudness-meter test sets (Tech 3341 and 3342).
struct Segment
{
    double dbfs;
    double seconds;
};

struct ToneCase
{
    const char* name;
    std::vector<Segment> segments;
    std::optional<double> integrated; // what the test set expects, ±0.1 LU
    std::optional<double> range;      // ±1 LU

    friend void PrintTo (const ToneCase& c, std::ostream* out) { *out << c.name; }
};

class LoudnessTrackerTones : public ::testing::TestWithParam<ToneCase>
{};

TEST_P (LoudnessTrackerTones, GiveLibebur128sIntegratedLoudnessAndRange)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    LoudnessTracker tracker;
    tracker.prepare (rate);
    ListMeter list (rate);

    double phase = 0.0;
    for (const auto& segment : c.segments)
    {
        const float gain = (float) std::pow (10.0, segment.dbfs / 20.0);
        feedBoth (tracker, list, std::llround (segment.seconds * rate), [&] (float* l, float* r, int n) {
            for (int i = 0; i < n; ++i, phase += juce::MathConstants<double>::twoPi * 1000.0 / rate)
                l[i] = r[i] = gain * (float) std::sin (phase);
        });
    }

    expectSameReadings (tracker, list);
    if (c.integrated)
    {
        EXPECT_NEAR (tracker.integrated(), *c.integrated, 0.1);
    }
    if (c.range)
    {
        EXPECT_NEAR (tracker.loudnessRange(), *c.range, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    EbuTestSets, LoudnessTrackerTones,
    ::testing::Values (
        ToneCase { "steady23", { { -23, 20 } }, -23.0, {} }, ToneCase { "steady33", { { -33, 20 } }, -33.0, {} },
        ToneCase { "relativeGate", { { -36, 10 }, { -23, 60 }, { -36, 10 } }, -23.0, {} },
        ToneCase { "absoluteGate", { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, -23.0, {} },
        ToneCase { "gatedMean", { { -26, 20 }, { -20, 20.1 }, { -26, 20 } }, -23.0, {} },
        ToneCase { "range10", { { -20, 20 }, { -30, 20 } }, {}, 10.0 },
        ToneCase { "range5", { { -20, 20 }, { -15, 20 } }, {}, 5.0 },
        ToneCase { "range20", { { -40, 20 }, { -20, 20 } }, {}, 20.0 },
        ToneCase { "range15", { { -50, 20 }, { -35, 20 }, { -20, 20 }, { -35, 20 }, { -50, 20 } }, {}, 15.0 }),
    [] (const auto& test) { return std::string (test.param.name); });

//==============================================================================
// An hour of programme: noise whose level wanders every second between -45 and -8 dBFS, with
// passages 30 dB quieter and pauses of silence, so that both gates and a wide spread of blocks are exercised. At a
// low rate, since the statistics of an hour do not depend on the rate and the test stays quick.
TEST (LoudnessTracker, StaysOnLibebur128sReadingsThroughAnHour)
{
    constexpr double rate = 8000.0;
    constexpr int minutesPerCheck = 10;
    LoudnessTracker tracker;
    tracker.prepare (rate);
    ListMeter list (rate);

    juce::Random random (15);
    double level = -20.0;
    float gain = 0.0f, smooth[2] = {};
    int64_t frame = 0;
    auto programme = [&] (float* l, float* r, int n) {
        for (int i = 0; i < n; ++i, ++frame)
        {
            if (const int64_t second = frame / (int64_t) rate; frame % (int64_t) rate == 0)
            {
                level = juce::jlimit (-45.0, -8.0, level + 6.0 * (random.nextDouble() - 0.5));
                const bool pause = second % 300 >= 290;
                const bool quiet = second % 170 >= 160;
                gain = pause ? 0.0f : (float) std::pow (10.0, (level - (quiet ? 30.0 : 0.0)) / 20.0);
            }
            for (int ch = 0; ch < 2; ++ch)
                smooth[ch] = 0.7f * smooth[ch] + 0.3f * (random.nextFloat() * 2.0f - 1.0f);
            l[i] = gain * smooth[0];
            r[i] = gain * (0.6f * smooth[1] + 0.4f * smooth[0]);
        }
    };

    for (int minutes = minutesPerCheck; minutes <= 60; minutes += minutesPerCheck)
    {
        feedBoth (tracker, list, (int64_t) (minutesPerCheck * 60 * rate), programme);
        SCOPED_TRACE (testing::Message() << minutes << " min");
        expectSameReadings (tracker, list);
        EXPECT_GT (tracker.loudnessRange(), 10.0); // the programme really spreads
    }
}

//==============================================================================
// The windows end at the last frame fed, wherever it falls in a step, and read as libebur128's
// (default mode, re-summing its windows) to rounding. Far below the absolute gate the filter's
// decaying tail is all either sees: there both read below `inaudible`, libebur128 on through
// denormals, the tracker flushing them to silence.
constexpr double inaudible = -200.0; // LUFS

class LoudnessTrackerWindows : public ::testing::TestWithParam<double>
{};

TEST_P (LoudnessTrackerWindows, EqualLibebur128sAfterAnyChunk)
{
    const double rate = GetParam();
    auto audio = metertest::programme (rate, 4.5, 21);
    const int loud = audio.getNumSamples();
    audio.setSize (2, loud + (int) (3.2 * rate), true, true); // then silence, longer than 3 s

    LoudnessTracker tracker;
    tracker.prepare (rate);
    auto* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M | EBUR128_MODE_S);
    std::vector<float> interleaved;
    static constexpr int chunks[] = { 1, 479, 4801, 37, 2400, 13001, 960, 7 };
    int checked = 0;
    for (int start = 0, next = 0; start < audio.getNumSamples(); ++next)
    {
        const int n = std::min (chunks[next % (int) std::size (chunks)], audio.getNumSamples() - start);
        const float* l = audio.getReadPointer (0, start);
        const float* r = audio.getReadPointer (1, start);
        tracker.process (l, r, n);
        interleaved.resize ((size_t) n * 2);
        for (int i = 0; i < n; ++i)
        {
            interleaved[(size_t) i * 2] = l[i];
            interleaved[(size_t) i * 2 + 1] = r[i];
        }
        ASSERT_EQ (ebur128_add_frames_float (state, interleaved.data(), (size_t) n), EBUR128_SUCCESS);
        start += n;

        double momentary = 0.0, shortTerm = 0.0;
        ebur128_loudness_momentary (state, &momentary);
        ebur128_loudness_shortterm (state, &shortTerm);
        SCOPED_TRACE (testing::Message() << "after frame " << start);
        for (auto [actual, expected] :
             { std::pair { tracker.momentary(), momentary }, std::pair { tracker.shortTerm(), shortTerm } })
        {
            if (expected > inaudible)
                EXPECT_NEAR (actual, expected, metertest::roundingTolerance);
            else
                EXPECT_LT (actual, inaudible);
        }
        ++checked;
    }
    ebur128_destroy (&state);
    EXPECT_GT (checked, 100);
    EXPECT_LT (tracker.shortTerm(), inaudible);
}

INSTANTIATE_TEST_SUITE_P (Rates, LoudnessTrackerWindows, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
TEST (LoudnessTracker, StepsAreAtMostTenMillisecondsAndDivideTheHundredMillisecondBlock)
{
    for (double rate :
         { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        const int step = LoudnessTracker::stepFrames (rate);
        const int block = (int) (((unsigned long) rate + 5) / 10);
        EXPECT_GE (step, 1);
        EXPECT_LE (step, rate / 100.0);
        EXPECT_EQ (block % step, 0);
    }
    EXPECT_EQ (LoudnessTracker::stepFrames (48000.0), 480);
    EXPECT_EQ (LoudnessTracker::stepFrames (44100.0), 441);
}

TEST (LoudnessTracker, NeitherMeasuringNorResettingNorReadingAllocates)
{
    if (! RealtimeGuard::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    LoudnessTracker tracker;
    tracker.prepare (44100.0);
    std::vector<float> left (3001), right (3001);
    juce::Random random (3);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = random.nextFloat() - 0.5f;

    RealtimeGuard guard;
    double readings[6] = {};
    for (int round = 0; round < 200; ++round) // 13.6 s: every kind of block is recorded
    {
        tracker.process (left.data(), right.data(), (int) left.size());
        const double now[] = { tracker.integrated(),   tracker.loudnessRange(), tracker.momentaryMax(),
                               tracker.shortTermMax(), tracker.momentary(),     tracker.shortTerm() };
        std::copy (std::begin (now), std::end (now), readings);
    }
    tracker.reset();
    const auto counts = guard.counts();
    for (double r : readings)
        EXPECT_TRUE (std::isfinite (r));
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
}
