/*
 * Drives a meter engine from two threads at once and checks that its readings stay usable. The
 * first two tests push audio from a second thread while the test thread reads and resets, wait for
 * the backlog, then compare a pass after a reset with fresh direct meters. The last test stays on
 * one thread and checks the measured time after each push. An atomic flag, set once pushing ends,
 * stops the reading loops, and the join precedes the final checks.
 */
#include "MeterTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace metertest;

namespace
{
constexpr int caughtUpMs = 20000;

// NaN is refused in every reading listed, but an infinite loudness, which silence gives, passes.
// Correlation must also lie in -1..1 and time must not be negative.
bool sane (const MeterEngine::Readings& r)
{
    const double values[] = { r.integrated,    r.shortTerm,    r.momentary,    r.truePeakMax,
                              r.samplePeakMax, r.shortTermMax, r.momentaryMax, r.truePeak,
                              r.loudnessRange, r.rms,          r.correlation,  r.seconds };
    for (double v : values)
        if (std::isnan (v))
            return false;
    return r.seconds >= 0.0 && r.correlation >= -1.0 && r.correlation <= 1.0;
}

// After any amount of concurrent use, a reset gives readings equal to libebur128's again.
void expectCleanPassAfterReset (MeterEngine& engine)
{
    const auto mix = programme (48000.0, 1.0, 21);
    const auto reference = programme (48000.0, 1.0, 22);
    // Resetting before the new audio goes in keeps earlier pushes out of the result; the direct
    // meters below are new and see only this pass.
    engine.reset();
    pushInBlocks (engine, mix, reference);
    ASSERT_TRUE (engine.waitUntilCaughtUp (caughtUpMs));

    DirectMeter directMix (48000.0), directReference (48000.0);
    directMix.feed (mix);
    directReference.feed (reference);
    const auto s = engine.read();
    EXPECT_TRUE (s.continuous);
    expectReadingsEqual (s.mix, directMix.finish());
    expectReadingsEqual (s.reference, directReference.finish());
}
} // namespace

TEST (MeterEngineConcurrency, AudioThreadPushesWhileMessageThreadReadsAndResets)
{
    auto engine = preparedEngine (48000.0);
    const auto audio = programme (48000.0, 1.0, 1);
    auto poisoned = programme (48000.0, 0.01, 2);
    poisoned.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    std::atomic<bool> done { false };

    // Real-time blocks of 10 ms, source resets, a bad block now and then, and the
    // processor's own reads of the snapshot.
    std::thread audioThread ([&] {
        constexpr int block = 480;
        for (int i = 0; i < 1500; ++i)
        {
            const int start = (i * block) % (audio.getNumSamples() - block);
            // The bad block comes at i = 399, 799 and 1199. The reset periods 97 and 131 share no
            // factor, so both flags are set together only at i = 0.
            if (i % 400 == 399)
                engine->push (poisoned, poisoned, poisoned.getNumSamples(), false, false, false);
            else
                engine->push (slice (audio, start, block), slice (audio, start, block), block, i % 97 == 0,
                              i % 131 == 0, false);
            if (i % 8 == 0)
                (void) engine->read();
            if (i % 200 == 0)
                engine->requestPublish();
            juce::Thread::sleep (1);
        }
        done = true;
    });

    int round = 0;
    while (! done)
    {
        EXPECT_TRUE (sane (engine->read().mix));
        EXPECT_TRUE (sane (engine->read().reference));
        const auto points = engine->history (600);
        EXPECT_LE (points.size(), 600u);
        if (++round % 25 == 0)
            engine->reset();
        if (round % 10 == 0)
            engine->requestPublish();
        juce::Thread::sleep (1);
    }
    audioThread.join();

    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));
    expectCleanPassAfterReset (*engine);
}

TEST (MeterEngineConcurrency, OfflinePusherWaitsForRoomThroughResets)
{
    auto engine = preparedEngine (48000.0);
    const auto audio = programme (48000.0, 2.0, 3);
    std::atomic<bool> done { false };

    std::thread renderThread ([&] {
        for (int pass = 0; pass < 10; ++pass)
            for (int start = 0; start + 4096 <= audio.getNumSamples(); start += 4096)
                engine->push (slice (audio, start, 4096), slice (audio, start, 4096), 4096, start == 0, false, true);
        done = true;
    });
    // This loop ends only once the render thread has placed all its blocks, so a reset that left
    // push() waiting for good would hang the test here.
    while (! done)
    {
        engine->reset();
        (void) engine->history (100);
        juce::Thread::sleep (3);
    }
    renderThread.join();

    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));
    EXPECT_TRUE (engine->read().continuous); // waiting for room never drops a block
    expectCleanPassAfterReset (*engine);
}

TEST (MeterEngineConcurrency, WaitUntilCaughtUpReflectsEveryPushedFrame)
{
    auto engine = preparedEngine (48000.0);
    const auto audio = programme (48000.0, 4.0, 4);
    int64_t pushed = 0;
    for (int i = 0; i < 300; ++i)
    {
        // Sizes stay within 1 to 3000: i = 0 gives 1, i = 1 gives 1920, i = 2 gives 839. As 7919
        // and 3000 share no factor, no size repeats in 300 rounds.
        const int n = 1 + (i * 7919) % 3000;
        const int start = (int) (pushed % (audio.getNumSamples() - n));
        engine->push (slice (audio, start, n), slice (audio, start, n), n, false, false, true);
        pushed += n;
        ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));
        const auto s = engine->read();
        // Compared exactly: the engine's time must equal the total frame count divided by the
        // rate, without the rounding that adding up block durations could bring.
        ASSERT_EQ (s.mix.seconds, (double) pushed / 48000.0) << "round " << i;
        ASSERT_EQ (s.reference.seconds, (double) pushed / 48000.0) << "round " << i;
    }
}
