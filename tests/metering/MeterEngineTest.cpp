/*
 * Compares the engine's readings, history and resets with DirectMeter, which runs the same audio
 * straight through libebur128 at the engine's publish and step intervals. A typical test prepares
 * an engine, pushes audio, waits until the worker has caught up and only then reads, since an
 * earlier read could cover part of the audio. Tests on the order of resets hold the worker's lock
 * while they queue audio, so the worker meets the frames after the reset was requested. Tests on
 * history storage add points through MeterEngineProbe instead of measuring an hour of sound.
 */
#include "MeterTesting.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace metertest;

namespace
{
// A limit in milliseconds, so that a stuck worker fails the test instead of hanging it.
constexpr int caughtUpMs = 20000;

juce::AudioBuffer<float> silence (int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    // Needed because the AudioBuffer constructor leaves the samples uninitialised.
    audio.clear();
    return audio;
}

// Waits for room, so audio longer than the FIFO is not dropped. A test that holds the worker's
// lock may use this only for audio that fits, because the push would otherwise wait for a worker
// that cannot run.
void pushWhole (MeterEngine& engine, const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& reference,
                bool resetMix = false, bool resetReference = false)
{
    engine.push (mix, reference, mix.getNumSamples(), resetMix, resetReference, true);
}
} // namespace

//==============================================================================
class MeterEngineReadings : public ::testing::TestWithParam<double>
{};

TEST_P (MeterEngineReadings, EqualDirectLibebur128OnIrregularBlocks)
{
    const double rate = GetParam();
    // At 8.3 s the audio passes through all seven one-second gain steps of programme and starts
    // again at the first, which gives the loudness range something to measure. The different seeds
    // keep mix and reference apart.
    const auto mix = programme (rate, 8.3, 1);
    const auto reference = programme (rate, 8.3, 2);
    auto engine = preparedEngine (rate);

    pushInBlocks (*engine, mix, reference);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    // One meter per source, because a DirectMeter carries filter state, sums and maxima from one
    // feed to the next.
    DirectMeter directMix (rate), directReference (rate);
    directMix.feed (mix);
    directReference.feed (reference);
    const auto snapshot = engine->read();
    {
        SCOPED_TRACE ("mix");
        expectReadingsEqual (snapshot.mix, directMix.finish());
    }
    {
        SCOPED_TRACE ("reference");
        expectReadingsEqual (snapshot.reference, directReference.finish());
    }
    EXPECT_TRUE (snapshot.continuous);
    EXPECT_GT (snapshot.mix.loudnessRange, 1.0); // the programme really varies
    // If both sources read the same, an engine that swapped them would pass unnoticed.
    EXPECT_NE (snapshot.mix.integrated, snapshot.reference.integrated);
}

INSTANTIATE_TEST_SUITE_P (Rates, MeterEngineReadings, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
struct ThresholdCase
{
    // The cases sit on both sides of each threshold: at 48 kHz, 0.4 s is 19200 frames and 3 s is
    // 144000, so 19199 and 143999 are the last lengths without a value.
    int frames;
    bool momentaryDefined;
    bool shortTermDefined;
};

class MeterEngineThresholds : public ::testing::TestWithParam<ThresholdCase>
{};

TEST_P (MeterEngineThresholds, LoudnessAppearsAfterPointFourAndThreeSeconds)
{
    const auto c = GetParam();
    const auto tone = fixtures::sine (48000.0, c.frames / 48000.0, 1000.0, 0.1f);
    // The length is passed in seconds, and a rounding error of one frame would put the case on the
    // wrong side of its threshold.
    ASSERT_EQ (tone.getNumSamples(), c.frames);
    auto engine = preparedEngine (48000.0);
    pushWhole (*engine, tone, tone);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    const auto r = engine->read().mix;
    EXPECT_EQ (std::isfinite (r.momentary), c.momentaryDefined);
    // Integrated loudness shares the 0.4 s threshold because it is built from gating blocks of
    // that length.
    EXPECT_EQ (std::isfinite (r.integrated), c.momentaryDefined);
    EXPECT_EQ (std::isfinite (r.shortTerm), c.shortTermDefined);
    if (! c.shortTermDefined)
    {
        // Unlike the loudness values, an undefined range reads 0 and not minus infinity.
        EXPECT_EQ (r.loudnessRange, 0.0);
    }

    DirectMeter direct (48000.0);
    direct.feed (tone);
    expectReadingsEqual (r, direct.finish());
}

INSTANTIATE_TEST_SUITE_P (Edges, MeterEngineThresholds,
                          ::testing::Values (ThresholdCase { 19199, false, false },
                                             ThresholdCase { 19200, true, false },
                                             ThresholdCase { 143999, true, false },
                                             ThresholdCase { 144000, true, true }));

//==============================================================================
struct CorrelationCase
{
    const char* name;
    float rightGain; // right = rightGain × left
    // False when a channel has no energy: the correlation divides by the energy of both channels
    // and would have no meaning.
    bool valid;
    double correlation;

    friend void PrintTo (const CorrelationCase& c, std::ostream* out) { *out << c.name; }
};

class MeterEngineCorrelation : public ::testing::TestWithParam<CorrelationCase>
{};

TEST_P (MeterEngineCorrelation, FollowsTheRelationOfTheChannels)
{
    const auto c = GetParam();
    auto audio = fixtures::pinkNoise (48000.0, 0.5, 0.5f);
    // Overwrites the right channel with the left, so that the gain is the one difference between
    // them.
    audio.copyFrom (1, 0, audio, 0, 0, audio.getNumSamples());
    // A positive gain cancels out. With 0.25 the cross sum is 0.25 of the left energy, and the
    // root of 1 × 0.0625 is 0.25 as well, so the correlation is 1.
    audio.applyGain (1, 0, audio.getNumSamples(), c.rightGain);

    auto engine = preparedEngine (48000.0);
    pushWhole (*engine, audio, audio);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    // Both sources got the same audio, so the same expectation holds for mix and reference.
    for (const auto& r : { engine->read().mix, engine->read().reference })
    {
        EXPECT_EQ (r.correlationValid, c.valid);
        EXPECT_NEAR (r.correlation, c.correlation, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P (Channels, MeterEngineCorrelation,
                          ::testing::Values (CorrelationCase { "identical", 1.0f, true, 1.0 },
                                             CorrelationCase { "scaled", 0.25f, true, 1.0 },
                                             CorrelationCase { "inverted", -1.0f, true, -1.0 },
                                             CorrelationCase { "rightSilent", 0.0f, false, 0.0 }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (MeterEngine, SilenceReadsMinusInfinityAndNoCorrelation)
{
    // Loud audio first, so that the silence lands on FIFO frames that held sound before.
    const auto loud = programme (48000.0, 6.0, 1);
    // Longer than the FIFO, so the loud audio has gone right round it and no slot is left
    // untouched.
    ASSERT_GT (loud.getNumSamples(), MeterEngine::fifoFrames);
    const auto quiet = silence (96000);
    auto engine = preparedEngine (48000.0);
    pushWhole (*engine, loud, loud);
    engine->reset();
    pushWhole (*engine, quiet, quiet);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    const auto s = engine->read();
    for (const auto& r : { s.mix, s.reference })
    {
        // Exactly minus infinity, not a very low number: a single old sample left in the queue
        // would give a finite peak.
        EXPECT_EQ (r.truePeakMax, minusInf);
        EXPECT_EQ (r.samplePeakMax, minusInf);
        EXPECT_EQ (r.truePeak, minusInf);
        EXPECT_EQ (r.rms, minusInf);
        EXPECT_EQ (r.integrated, minusInf);
        EXPECT_FALSE (r.correlationValid);
        EXPECT_EQ (r.correlation, 0.0);
        // 96000 frames at 48 kHz. The six loud seconds before the reset must not count.
        EXPECT_EQ (r.seconds, 2.0);
    }
    EXPECT_TRUE (s.continuous);
}

//==============================================================================
struct PoisonCase
{
    const char* name;
    // Chooses the source that gets the bad value; the other one stays valid but is dropped along
    // with it, which keeps the two in step.
    bool inMix;
    int channel;
    float value;

    friend void PrintTo (const PoisonCase& c, std::ostream* out) { *out << c.name; }
};

class MeterEnginePoison : public ::testing::TestWithParam<PoisonCase>
{};

TEST_P (MeterEnginePoison, BlockIsDroppedWholeAndContinuityLostUntilReset)
{
    const auto c = GetParam();
    const auto mix = programme (48000.0, 1.0, 3);
    const auto reference = programme (48000.0, 1.0, 4);
    auto badMix = programme (48000.0, 0.1, 5);
    // Frame 2000 lies inside the block of 4800, so valid frames come before it. They must not be
    // measured either.
    auto badReference = programme (48000.0, 0.1, 6);
    (c.inMix ? badMix : badReference).setSample (c.channel, 2000, c.value);

    auto engine = preparedEngine (48000.0);
    pushWhole (*engine, mix, reference);
    pushWhole (*engine, badMix, badReference, true, true); // its reset flags go with it
    pushWhole (*engine, mix, reference);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    // Expects both good blocks in a row, 2 s in total. If the reset flags of the dropped block had
    // taken effect, the engine would have measured just the last one, 1 s.
    DirectMeter directMix (48000.0), directReference (48000.0);
    directMix.feed (mix);
    directMix.feed (mix);
    directReference.feed (reference);
    directReference.feed (reference);
    auto s = engine->read();
    EXPECT_FALSE (s.continuous);
    expectReadingsEqual (s.mix, directMix.finish());
    expectReadingsEqual (s.reference, directReference.finish());

    // More valid audio does not mend the gap: the flag tells about the whole measurement since the
    // reset.
    pushWhole (*engine, mix, reference);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));
    EXPECT_FALSE (engine->read().continuous);

    // An explicit reset starts a new measurement, with the flag restored and the time back at zero
    // before the next push.
    engine->reset();
    pushWhole (*engine, mix, reference);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));
    s = engine->read();
    EXPECT_TRUE (s.continuous);
    EXPECT_EQ (s.mix.seconds, 1.0);
}

INSTANTIATE_TEST_SUITE_P (
    Values, MeterEnginePoison,
    ::testing::Values (PoisonCase { "mixLeftNaN", true, 0, std::numeric_limits<float>::quiet_NaN() },
                       PoisonCase { "mixRightInf", true, 1, std::numeric_limits<float>::infinity() },
                       PoisonCase { "referenceLeftMinusInf", false, 0, -std::numeric_limits<float>::infinity() },
                       PoisonCase { "referenceRightNaN", false, 1, std::numeric_limits<float>::quiet_NaN() }),
    [] (const auto& test) { return std::string (test.param.name); });

// The reset follows the bad push at once, so the worker may notice the gap before or after it.
// Twenty rounds on one engine give both orders a chance, and neither may leave the flag false.
TEST (MeterEngine, ResetRightAfterADroppedBlockRestoresContinuity)
{
    auto bad = programme (48000.0, 0.1, 1);
    bad.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    auto engine = preparedEngine (48000.0);
    for (int i = 0; i < 20; ++i)
    {
        pushWhole (*engine, bad, bad);
        engine->reset();
        ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));
        ASSERT_TRUE (engine->read().continuous) << "round " << i;
    }
}

//==============================================================================
TEST (MeterEngine, FramesQueuedBeforeResetAreNeverMeasured)
{
    auto loud = programme (48000.0, 2.0, 7);
    // Four times the level, about 12 dB, so that loud frames leaking into the new measurement
    // would move the peaks and loudness clearly.
    loud.applyGain (4.0f);
    const auto after = programme (48000.0, 1.5, 8);
    auto engine = preparedEngine (48000.0);
    {
        // The worker reaches the loud frames only after the reset.
        const juce::ScopedLock stall (MeterEngineProbe::lock (*engine));
        // Loud and later audio together are 3.5 s, or 168000 frames, and must fit in the FIFO,
        // because the worker cannot make room while the lock is held.
        pushWhole (*engine, loud, loud);
        engine->reset();
        pushWhole (*engine, after, after);
    }
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    DirectMeter direct (48000.0);
    direct.feed (after);
    const auto expected = direct.finish();
    const auto s = engine->read();
    EXPECT_TRUE (s.continuous);
    expectReadingsEqual (s.mix, expected);
    expectReadingsEqual (s.reference, expected);
    const auto points = engine->history (100);
    ASSERT_FALSE (points.empty());
    // The later audio lasts 1.5 s, so a point with a larger time would come from the loud frames.
    for (const auto& p : points)
        EXPECT_LE (p.seconds, 1.5);
}

// Covers the order in which the worker has already noted a gap when the reset arrives. The reset
// must forgive that gap and still keep the audio pushed after it.
TEST (MeterEngine, AudioPushedRightAfterResetIsMeasuredAndEarlierGapsForgiven)
{
    auto bad = programme (48000.0, 0.05, 1);
    bad.setSample (1, 7, std::numeric_limits<float>::quiet_NaN());
    const auto after = programme (48000.0, 0.5, 2);
    auto engine = preparedEngine (48000.0);
    {
        // Holds the worker inside an iteration that began before the reset.
        const juce::ScopedLock stall (MeterEngineProbe::lock (*engine));
        pushWhole (*engine, bad, bad);
        // Waits until the worker has seen the gap. This can end only because the worker compares
        // the counts without needing the lock held here.
        while (MeterEngineProbe::seenGapCount (*engine) != MeterEngineProbe::gapCount (*engine))
            juce::Thread::yield();
        engine->reset();
        pushWhole (*engine, after, after);
    }
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    DirectMeter direct (48000.0);
    direct.feed (after);
    const auto s = engine->read();
    EXPECT_TRUE (s.continuous);
    expectReadingsEqual (s.mix, direct.finish());
}

//==============================================================================
struct CutCase
{
    const char* name;
    bool mix;
    bool reference;

    friend void PrintTo (const CutCase& c, std::ostream* out) { *out << c.name; }
};

class MeterEngineSourceReset : public ::testing::TestWithParam<CutCase>
{};

TEST_P (MeterEngineSourceReset, RestartsExactlyAtTheBlockThatAsks)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    // The cut is 77 frames past a boundary, as 30 × 2400 = 72000, so a restart rounded to a
    // publish boundary would give different readings.
    constexpr int cutAt = 72077; // 1.5 s and a bit, inside a publish interval
    auto mix = programme (rate, 4.8, 9);
    auto reference = programme (rate, 4.8, 10);
    for (auto* audio : { &mix, &reference })
        audio->setSample (0, cutAt - 1, 0.99f); // a peak only the unrestarted source keeps
    const int total = mix.getNumSamples();

    auto engine = preparedEngine (rate);
    {
        // Queue everything while the worker is held, so it meets the cut long after the push.
        const juce::ScopedLock stall (MeterEngineProbe::lock (*engine));
        // Pushes without waiting, as the held worker makes no room. All 230400 frames therefore
        // have to fit, and a dropped block would clear the continuous flag checked below.
        pushInBlocks (*engine, mix, reference, { cutAt, c.mix, c.reference }, false);
    }
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    const int interval = MeterEngine::publishInterval (rate);
    // A reset does not move the publish grid. At 48 kHz, 72077 % 2400 is 77, so the restarted
    // source gets its first publish after 2323 frames and the later ones 2400 apart.
    const int untilBoundary = interval - cutAt % interval;
    // Builds the expected readings for one source. A restarted one is a new meter fed from the cut
    // on, 158323 frames with a short first interval; the other is fed from frame 0.
    auto expectedFor = [&] (const juce::AudioBuffer<float>& audio, bool restarted) {
        DirectMeter direct (rate, restarted ? untilBoundary : 0);
        direct.feed (audio, restarted ? cutAt : 0, restarted ? total - cutAt : total);
        return direct.finish();
    };
    const auto s = engine->read();
    EXPECT_TRUE (s.continuous);
    {
        SCOPED_TRACE ("mix");
        expectReadingsEqual (s.mix, expectedFor (mix, c.mix));
    }
    {
        SCOPED_TRACE ("reference");
        expectReadingsEqual (s.reference, expectedFor (reference, c.reference));
    }

    // A point every second publish; a mix reset empties the history, a reference reset keeps it.
    const auto points = engine->history (100000);
    // The 230400 frames hold 96 publishes, so 48 points without a mix reset. With one, the points
    // up to k = 30 are gone and k = 32 to 96 remain, which makes 33.
    int expectedPoints = 0;
    for (int k = 2; k * interval <= total; k += 2)
        if (! c.mix || k * interval > cutAt)
            ++expectedPoints;
    EXPECT_EQ ((int) points.size(), expectedPoints);
    ASSERT_FALSE (points.empty());
    // The audio ends on a publish that stores a point, so the last point and the final reading
    // share one time. After a mix reset both count from the cut.
    EXPECT_DOUBLE_EQ (points.back().seconds, s.mix.seconds);
    if (! c.mix)
    {
        // The oldest point survived: two intervals of 2400 frames are 0.1 s.
        EXPECT_DOUBLE_EQ (points.front().seconds, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P (Sources, MeterEngineSourceReset,
                          ::testing::Values (CutCase { "mix", true, false }, CutCase { "reference", false, true },
                                             CutCase { "both", true, true }),
                          [] (const auto& test) { return std::string (test.param.name); });

// The loud block has 960 frames and the quiet one 480, so no publish falls between them to clear
// the interval sums. Without a restart of those sums, the loud frames would raise the RMS and the
// interval peak of the quiet block.
TEST (MeterEngine, MixResetAlsoRestartsTheIntervalSums)
{
    const auto loud = programme (48000.0, 0.02, 13);
    auto quiet = programme (48000.0, 0.01, 14);
    quiet.applyGain (0.1f);
    auto engine = preparedEngine (48000.0);
    pushWhole (*engine, loud, loud);
    pushWhole (*engine, quiet, quiet, true, false); // both shorter than one publish interval
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    DirectMeter direct (48000.0);
    direct.feed (quiet);
    expectReadingsEqual (engine->read().mix, direct.finish());
}

//==============================================================================
TEST (MeterEngineHistory, TakesAPointEveryFourThousandEightHundredFramesAt48k)
{
    const auto mix = programme (48000.0, 4.0, 11);
    const auto reference = programme (48000.0, 4.0, 12);
    auto engine = preparedEngine (48000.0);
    pushInBlocks (*engine, mix, reference);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    const auto points = engine->history (1000);
    // 192000 frames make 80 publishes of 2400, and every second one stores a point.
    ASSERT_EQ (points.size(), 40u);
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (points[i].seconds, 4800.0 * (double) (i + 1) / 48000.0);
        // The short-term window needs 3 s, so the values begin at the thirtieth point, index 29.
        EXPECT_EQ (std::isfinite (points[i].mixShortTerm), points[i].seconds >= 3.0);
        EXPECT_EQ (std::isfinite (points[i].referenceShortTerm), points[i].seconds >= 3.0);
    }
    const auto s = engine->read();
    // The audio ends exactly on the fortieth point, so the point and the final reading describe
    // the same window.
    EXPECT_EQ (points.back().mixShortTerm, s.mix.shortTerm);
    EXPECT_EQ (points.back().referenceShortTerm, s.reference.shortTerm);
}

namespace
{
// Gives point i the values i, -i and i / 2, so that a lost point, a wrong order or swapped fields
// can be told from the numbers. It bypasses the audio path, so the engine need not be prepared.
void fillHistory (MeterEngine& engine, int points)
{
    for (int i = 0; i < points; ++i)
        MeterEngineProbe::addHistoryPoint (engine, { (double) i, -(double) i, (double) i * 0.5 });
}
} // namespace

TEST (MeterEngineHistory, OverwritesTheOldestAfterAnHourAndStaysChronological)
{
    MeterEngine engine;
    // Seven points beyond the capacity overwrite points 0 to 6, which leaves point 7 as the
    // oldest.
    fillHistory (engine, MeterEngine::historyCapacity + 7);

    const auto all = engine.history (MeterEngine::historyCapacity);
    ASSERT_EQ ((int) all.size(), MeterEngine::historyCapacity);
    for (size_t i = 0; i < all.size(); ++i)
    {
        ASSERT_EQ (all[i].seconds, (double) (i + 7));
        ASSERT_EQ (all[i].mixShortTerm, -(double) (i + 7));
        ASSERT_EQ (all[i].referenceShortTerm, (double) (i + 7) * 0.5);
    }
    // A limit far above the stored count returns the stored points once, and the largest int must
    // not overflow on the way.
    EXPECT_EQ ((int) engine.history (std::numeric_limits<int>::max()).size(), MeterEngine::historyCapacity);
}

// The stride is stored / maxPoints rounded up, and the returned count is stored / stride rounded
// up. For 1201 points and a limit of 1200 the stride is 2, which returns 601.
struct ThinningCase
{
    int stored;
    // Zero and negative limits act like 1: ten points then get a stride of 10 and return the
    // oldest one.
    int maxPoints;
    int stride;
    int returned;
};

class MeterEngineThinning : public ::testing::TestWithParam<ThinningCase>
{};

TEST_P (MeterEngineThinning, KeepsEveryStrideThPointFromTheOldest)
{
    const auto c = GetParam();
    MeterEngine engine;
    fillHistory (engine, c.stored);
    // Points beyond the capacity have pushed out the earliest ones. Since point i carries the time
    // i, this is also the time of the first point returned.
    const int oldest = std::max (0, c.stored - MeterEngine::historyCapacity);

    const auto points = engine.history (c.maxPoints);
    ASSERT_EQ ((int) points.size(), c.returned);
    // Counting starts at the oldest point, so the newest may be left out: 36000 points with a
    // stride of 30 end at point 35970.
    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ (points[i].seconds, (double) (oldest + (int) i * c.stride));
}

INSTANTIATE_TEST_SUITE_P (Strides, MeterEngineThinning,
                          ::testing::Values (ThinningCase { 36000, 1200, 30, 1200 },
                                             ThinningCase { 1201, 1200, 2, 601 },
                                             ThinningCase { 36005, 1200, 30, 1200 },
                                             ThinningCase { 1200, 1200, 1, 1200 }, ThinningCase { 10, 0, 10, 1 },
                                             ThinningCase { 10, -4, 10, 1 }, ThinningCase { 0, 1200, 1, 0 }));

//==============================================================================
struct IntervalCase
{
    double rate;
    // Frames in 50 ms of audio, for example 44100 × 0.05 = 2205.
    int interval;
};

class MeterEnginePublishing : public ::testing::TestWithParam<IntervalCase>
{};

TEST_P (MeterEnginePublishing, PublishesEveryFiftyMillisecondsOfAudio)
{
    const auto c = GetParam();
    // Loud for ten intervals, then quieter: the last interval must hold only the quiet part.
    auto mix = fixtures::sine (c.rate, (10 * c.interval + 1000) / c.rate, 1000.0, 0.5f);
    // One frame more or less would shift the quiet part against the interval boundary.
    ASSERT_EQ (mix.getNumSamples(), 10 * c.interval + 1000);
    // Quietens the last 1000 frames, which begin exactly on a boundary and are too few to fill
    // another interval.
    mix.applyGain (10 * c.interval, 1000, 0.1f);
    auto engine = preparedEngine (c.rate);
    pushInBlocks (*engine, mix, mix);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    // Both channels carry the same sine, so each left sample counts twice, and the mean is taken
    // over 1000 frames × 2 channels = 2000 samples.
    double sum = 0.0;
    for (int i = 10 * c.interval; i < mix.getNumSamples(); ++i)
        sum += 2.0 * (double) mix.getSample (0, i) * mix.getSample (0, i);
    EXPECT_NEAR (engine->read().mix.rms, 10.0 * std::log10 (sum / 2000.0), 1e-9);

    const auto points = engine->history (100);
    // Ten full intervals give five points. The unfinished eleventh updates the readings but stores
    // no point.
    ASSERT_EQ (points.size(), 5u);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ (points[i].seconds, 2.0 * c.interval * (double) (i + 1) / c.rate);
}

INSTANTIATE_TEST_SUITE_P (Rates, MeterEnginePublishing,
                          ::testing::Values (IntervalCase { 44100.0, 2205 }, IntervalCase { 48000.0, 2400 },
                                             IntervalCase { 96000.0, 4800 }));

//==============================================================================
TEST (MeterEngineBadInput, AnUnpreparedEngineIgnoresPushes)
{
    MeterEngine engine;
    const auto audio = programme (48000.0, 0.5, 1);
    engine.push (audio, audio, audio.getNumSamples(), true, true, false);
    engine.push (audio, audio, audio.getNumSamples(), false, false, true); // must not wait

    const auto s = engine.read();
    // Ignored pushes do not count as gaps, so the flag keeps its initial value.
    EXPECT_TRUE (s.continuous);
    EXPECT_EQ (s.mix.seconds, 0.0);
    EXPECT_EQ (s.mix.integrated, minusInf);
    EXPECT_TRUE (engine.history (10).empty());
    // With nothing prepared the engine does not report that it has caught up, even though nothing
    // is queued.
    EXPECT_FALSE (engine.waitUntilCaughtUp (0));
}

TEST (MeterEngineBadInput, BlocksOfZeroOrNegativeLengthDoNothing)
{
    const auto audio = programme (48000.0, 1.0, 1);
    auto engine = preparedEngine (48000.0);
    pushWhole (*engine, audio, audio);
    // The smallest int is included because negating it overflows. Resets and waiting are requested
    // too, so that a block without frames would be caught if its flags still had an effect.
    for (int length : { 0, -1, -4096, std::numeric_limits<int>::min() })
        engine->push (audio, audio, length, true, true, true);
    pushWhole (*engine, audio, audio);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    // Both real blocks are expected as one unbroken 2 s measurement, which a reset by an empty
    // block would have cut to 1 s.
    DirectMeter direct (48000.0);
    direct.feed (audio);
    direct.feed (audio);
    const auto s = engine->read();
    EXPECT_TRUE (s.continuous);
    expectReadingsEqual (s.mix, direct.finish());
    EXPECT_EQ (s.reference.seconds, 2.0);
}

TEST (MeterEngineBadInput, OfflineBlocksLongerThanTheFifoAreMeasuredWhole)
{
    const auto mix = programme (48000.0, 6.0, 1);
    const auto reference = programme (48000.0, 6.0, 2);
    ASSERT_GT (mix.getNumSamples(), MeterEngine::fifoFrames);
    auto engine = preparedEngine (48000.0);
    // The audio cannot fit at once, so the push has to hand it over in parts while the worker
    // drains the FIFO, without a gap or a lost frame between them.
    pushWhole (*engine, mix, reference);
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    DirectMeter direct (48000.0);
    direct.feed (mix);
    const auto s = engine->read();
    EXPECT_TRUE (s.continuous);
    expectReadingsEqual (s.mix, direct.finish());
    EXPECT_EQ (s.reference.seconds, 6.0);
}
