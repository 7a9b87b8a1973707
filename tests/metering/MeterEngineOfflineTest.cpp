#include "MeterTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The offline engine (the channels' true peaks each on its own thread, publishing on
// request only) against the plug-in's live one on the same audio.
using namespace metertest;

namespace
{
constexpr int caughtUpMs = 20000;

struct Pass
{
    MeterEngine::Snapshot snapshot;
    std::vector<MeterEngine::Point> history;
};

Pass measure (bool offline, bool keepHistory, double rate, const juce::AudioBuffer<float>& mix,
              const juce::AudioBuffer<float>& reference, Cut cut)
{
    // The mode is chosen before prepare(), and both results are taken only after the wait, while
    // the local engine still exists. Asking for historyCapacity points fetches the whole history
    // rather than a shortened one.
    MeterEngine engine;
    engine.setOffline (offline, keepHistory);
    engine.prepare (rate);
    // Offline, push() waits for room even when not asked to.
    pushInBlocks (engine, mix, reference, cut, ! offline);
    EXPECT_TRUE (engine.waitUntilCaughtUp (caughtUpMs));
    return { engine.read(), engine.history (MeterEngine::historyCapacity) };
}

void expectNear (double actual, double expected, const char* what)
{
    // Silence reads as minus infinity, and the difference of two equal infinities is NaN, which
    // lies within no tolerance, so infinities are compared for equality.
    if (std::isinf (expected))
        EXPECT_EQ (actual, expected) << what;
    else
        EXPECT_NEAR (actual, expected, roundingTolerance) << what;
}

// Everything but the interval readings, which offline span the time since the last request.
void expectSameReadings (const MeterEngine::Readings& offline, const MeterEngine::Readings& live)
{
    expectNear (offline.integrated, live.integrated, "integrated");
    expectNear (offline.shortTerm, live.shortTerm, "shortTerm");
    expectNear (offline.momentary, live.momentary, "momentary");
    expectNear (offline.shortTermMax, live.shortTermMax, "shortTermMax");
    expectNear (offline.momentaryMax, live.momentaryMax, "momentaryMax");
    // A maximum does not depend on the order in which channels are combined, so the peaks must
    // match exactly, unlike the loudness values, which get a rounding tolerance.
    EXPECT_EQ (offline.truePeakMax, live.truePeakMax);
    EXPECT_EQ (offline.samplePeakMax, live.samplePeakMax);
    expectNear (offline.loudnessRange, live.loudnessRange, "loudnessRange"); // the trackers' runs differ
    EXPECT_EQ (offline.seconds, live.seconds);
}

struct OfflineCase
{
    double rate;
    Cut cut;
    bool keepHistory;

    friend void PrintTo (const OfflineCase& c, std::ostream* out)
    {
        *out << c.rate << " Hz" << (c.cut.mix ? ", mix reset" : "") << (c.cut.reference ? ", reference reset" : "")
             << (c.keepHistory ? ", history" : "");
    }
};

class MeterEngineOffline : public ::testing::TestWithParam<OfflineCase>
{};
} // namespace

TEST_P (MeterEngineOffline, ReadsAsTheLiveEngine)
{
    const auto c = GetParam();
    const auto mix = programme (c.rate, 7.3, 5);
    const auto reference = programme (c.rate, 7.3, 6);
    const auto live = measure (false, true, c.rate, mix, reference, c.cut);
    const auto offline = measure (true, c.keepHistory, c.rate, mix, reference, c.cut);

    EXPECT_TRUE (offline.snapshot.continuous);
    {
        SCOPED_TRACE ("mix");
        expectSameReadings (offline.snapshot.mix, live.snapshot.mix);
    }
    {
        SCOPED_TRACE ("reference");
        expectSameReadings (offline.snapshot.reference, live.snapshot.reference);
    }
    // One varying source is enough. Without this check, two engines that both reported no range
    // would agree and prove little.
    EXPECT_GT (std::max (live.snapshot.mix.loudnessRange, live.snapshot.reference.loudnessRange),
               1.0); // it really varies

    // The live engine kept a history in every case; here the offline one was told not to, so it
    // must return no points and there is nothing to compare.
    if (! c.keepHistory)
    {
        EXPECT_TRUE (offline.history.empty());
        return;
    }
    // The sizes must match before the loop, which indexes the offline history by the live one's
    // length. The lower bound keeps the loop from passing on a nearly empty history.
    ASSERT_EQ (offline.history.size(), live.history.size());
    ASSERT_GT (live.history.size(), 20u);
    for (size_t i = 0; i < live.history.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (offline.history[i].seconds, live.history[i].seconds);
        expectNear (offline.history[i].mixShortTerm, live.history[i].mixShortTerm, "mix short-term");
        expectNear (offline.history[i].referenceShortTerm, live.history[i].referenceShortTerm, "reference short-term");
    }
}

// Resets fall mid-programme: 110000 frames at 44.1 kHz is about 2.5 s into 7.3 s, which leaves
// more than the 3 s short-term window afterwards. The 96 kHz case has no reset.
INSTANTIATE_TEST_SUITE_P (Cases, MeterEngineOffline,
                          ::testing::Values (OfflineCase { 44100.0, { 110000, false, true }, true },
                                             OfflineCase { 48000.0, { 170000, true, false }, true },
                                             OfflineCase { 96000.0, {}, false },
                                             OfflineCase { 192000.0, { 500000, false, true }, false }));

TEST (MeterEngineOfflineFifo, PushWaitsForRoomWhateverItIsTold)
{
    const auto mix = programme (48000.0, 6.0, 1);
    // The single push below must exceed the FIFO, or it could fit without waiting and the test
    // would show nothing. Its last argument asks not to wait, yet all 6 s must arrive.
    ASSERT_GT (mix.getNumSamples(), MeterEngine::fifoFrames);
    MeterEngine engine;
    engine.setOffline (true, false);
    engine.prepare (48000.0);
    engine.push (mix, mix, mix.getNumSamples(), false, false, false);
    ASSERT_TRUE (engine.waitUntilCaughtUp (caughtUpMs));

    const auto s = engine.read();
    EXPECT_TRUE (s.continuous);
    EXPECT_EQ (s.mix.seconds, 6.0);
    EXPECT_EQ (s.reference.seconds, 6.0);
}

TEST (MeterEngineOfflineConcurrency, ChannelThreadsMeasureWhileReadersRead)
{
    const auto mix = programme (48000.0, 6.0, 7);
    const auto reference = programme (48000.0, 6.0, 8);
    const Cut cut { 150000, false, true };
    const auto live = measure (false, true, 48000.0, mix, reference, cut);

    MeterEngine engine;
    engine.setOffline (true, true);
    engine.prepare (48000.0);
    std::atomic<bool> done { false };
    std::thread pusher ([&] {
        pushInBlocks (engine, mix, reference, cut, false);
        done = true;
    });
    while (! done)
    {
        (void) engine.read();
        (void) engine.history (300);
        juce::Thread::sleep (1);
    }
    pusher.join();
    ASSERT_TRUE (engine.waitUntilCaughtUp (caughtUpMs));

    // Reading during the measurement must leave no trace: the result has to match a live engine
    // that ran undisturbed with the same reset of the reference.
    const auto s = engine.read();
    EXPECT_TRUE (s.continuous);
    expectSameReadings (s.mix, live.snapshot.mix);
    expectSameReadings (s.reference, live.snapshot.reference);

    // A full reset starts both sources afresh on the channel threads too.
    engine.reset();
    pushInBlocks (engine, mix, reference, {}, false);
    ASSERT_TRUE (engine.waitUntilCaughtUp (caughtUpMs));
    // A new live run is needed because the earlier one includes the reference reset at frame
    // 150000, while this pass has no cut.
    const auto again = measure (false, true, 48000.0, mix, reference, {});
    expectSameReadings (engine.read().mix, again.snapshot.mix);
    expectSameReadings (engine.read().reference, again.snapshot.reference);
}
