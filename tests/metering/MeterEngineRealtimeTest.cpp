#include "MeterTesting.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <limits>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace metertest;

namespace
{
constexpr int caughtUpMs = 20000;
// The most frames that fit at once. TheFifoHoldsOneFrameLessThanItsSize pins this down from both
// sides.
constexpr int fifoCapacity = MeterEngine::fifoFrames - 1;

// True while the thread sits in a sleep system call; the kernel reports the call it blocks in.
bool isSleeping (long threadId)
{
    // For a running thread the kernel writes the word "running" instead of a number, so the
    // extraction fails and the answer is false.
    std::ifstream file ("/proc/self/task/" + std::to_string (threadId) + "/syscall");
    long call = -1;
    return (file >> call) && (call == SYS_clock_nanosleep || call == SYS_nanosleep);
}

// The file names the call its thread is in: this one, reading it, is in read. Under an
// emulator (qemu-user) the kernel names the host's calls, whose numbers are not this program's.
bool canSeeSleeps()
{
    std::ifstream file ("/proc/self/task/" + std::to_string ((long) syscall (SYS_gettid)) + "/syscall");
    long call = -1;
    return (file >> call) && call == SYS_read;
}

// Fills the FIFO to the last frame while the caller holds the worker.
void fill (MeterEngine& engine)
{
    const auto audio = programme (48000.0, (double) fifoCapacity / 48000.0, 1);
    // The length goes through seconds and back, so this catches a rounding that would leave the
    // FIFO one frame short of full.
    EXPECT_EQ (audio.getNumSamples(), fifoCapacity);
    // Pushes without waiting for room: the caller holds the worker, so nobody could make any.
    engine.push (audio, audio, fifoCapacity, false, false, false);
}
} // namespace

//==============================================================================
struct PushCase
{
    const char* name;
    bool resetMix;
    bool resetReference;
    // One NaN sample in the reference, which makes the engine drop the block and report a gap.
    bool poisoned;
    bool cleared;
    // Allows waiting although there is room, so the push still must not sleep.
    bool waitForRoom;

    // GoogleTest finds this by its name and prints the case name instead of the raw bytes of the
    // struct.
    friend void PrintTo (const PushCase& c, std::ostream* out) { *out << c.name; }
};

class MeterEngineRealtime : public ::testing::TestWithParam<PushCase>
{};

TEST_P (MeterEngineRealtime, PushNeitherAllocatesNorLocksNorSleeps)
{
    if (! RealtimeGuard::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    const auto c = GetParam();
    auto engine = preparedEngine (48000.0);
    auto mix = programme (48000.0, 0.1, 1);
    auto reference = programme (48000.0, 0.1, 2);
    if (c.poisoned)
        reference.setSample (1, 100, std::numeric_limits<float>::quiet_NaN());
    if (c.cleared)
        mix.clear();

    RealtimeCounts counts;
    for (int round = 0; round < 50; ++round)
    {
        // A new guard per round keeps the counts to a single push, so a failure names the round
        // that caused it.
        RealtimeGuard guard;
        engine->push (mix, reference, mix.getNumSamples(), c.resetMix, c.resetReference, c.waitForRoom);
        counts = guard.counts();
        ASSERT_TRUE (counts.clean()) << "round " << round << ": " << counts.allocations << " allocations, "
                                     << counts.frees << " frees, " << counts.locks << " locks, " << counts.sleeps
                                     << " sleeps";
        ASSERT_EQ (counts.runtimeLocks, 0);
    }
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));
    // The droppedNaN case also asks for both resets, yet the gap must remain: the flags are lost
    // with their block.
    EXPECT_EQ (engine->read().continuous, ! c.poisoned);
}

INSTANTIATE_TEST_SUITE_P (Blocks, MeterEngineRealtime,
                          ::testing::Values (PushCase { "plain", false, false, false, false, false },
                                             PushCase { "resetMix", true, false, false, false, false },
                                             PushCase { "resetReference", false, true, false, false, false },
                                             PushCase { "resetBoth", true, true, false, false, false },
                                             PushCase { "clearedBuffer", false, false, false, true, false },
                                             PushCase { "droppedNaN", true, true, true, false, false },
                                             PushCase { "offlineWithRoom", false, false, false, false, true }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (MeterEngineRealtimeOverflow, DroppingAFullFifoIsRealtimeSafeToo)
{
    if (! RealtimeGuard::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    auto engine = preparedEngine (48000.0);
    const auto block = programme (48000.0, 0.01, 2);
    {
        // juce::CriticalSection is re-entrant, so a push that took this lock on the same thread
        // would not deadlock here; the lock count has to reveal it.
        const juce::ScopedLock stall (MeterEngineProbe::lock (*engine));
        fill (*engine);
        // Starts after fill, so that the counts cover just the refused push.
        RealtimeGuard guard;
        engine->push (block, block, block.getNumSamples(), false, false, false);
        const auto counts = guard.counts();
        EXPECT_TRUE (counts.clean());
        EXPECT_EQ (counts.runtimeLocks, 0);
    }
    // Must come after the scope above, since the worker cannot catch up while its lock is held.
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));
    EXPECT_FALSE (engine->read().continuous);
}

//==============================================================================
// A full FIFO: without waitForRoom the block is lost; with it the caller sleeps until the
// worker makes room, and only then, and the block is measured.
class MeterEngineOverflow : public ::testing::TestWithParam<bool>
{};

TEST_P (MeterEngineOverflow, FullFifoDropsTheBlockUnlessWaitingForRoom)
{
    const bool waitForRoom = GetParam();
    if (waitForRoom && ! canSeeSleeps())
        GTEST_SKIP() << "the kernel does not show which call a thread blocks in";

    auto engine = preparedEngine (48000.0);
    const auto block = programme (48000.0, 0.05, 2);
    const int n = block.getNumSamples();
    // Zero means that the pusher has not started yet. The id is stored just before the push, so
    // the main thread knows which thread to watch.
    std::atomic<long> pusherId { 0 };
    // Plain variables suffice here: the pusher writes them and the main thread reads them after
    // join, which orders the two.
    RealtimeCounts pusherCounts;
    bool guarded = false;

    auto& workerLock = MeterEngineProbe::lock (*engine);
    workerLock.enter(); // holds the worker: the FIFO stays full
    fill (*engine);
    std::thread pusher ([&] {
        guarded = RealtimeGuard::available();
        RealtimeGuard guard;
        pusherId = (long) syscall (SYS_gettid);
        engine->push (block, block, n, false, false, waitForRoom);
        pusherCounts = guard.counts();
    });
    // When waiting, a join before the lock is released would deadlock, because the pusher needs
    // the worker to make room. Without waiting, the join comes first and so proves that push
    // returns while the FIFO is still full.
    if (waitForRoom)
        while (pusherId == 0 || ! isSleeping (pusherId)) // let the worker go once the pusher waits
            juce::Thread::yield();
    else
        pusher.join();
    workerLock.exit();
    if (pusher.joinable())
        pusher.join();
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));

    const auto s = engine->read();
    EXPECT_EQ (s.continuous, waitForRoom);
    // The block of 0.05 s adds 2400 frames when it waited and none when it was dropped; a partly
    // queued block would show up as a value in between.
    EXPECT_EQ (s.mix.seconds, (double) (fifoCapacity + (waitForRoom ? n : 0)) / 48000.0);
    if (guarded)
    {
        // Waiting may sleep, but it must still not allocate, free or lock.
        EXPECT_EQ (pusherCounts.sleeps > 0, waitForRoom);
        EXPECT_EQ (pusherCounts.allocations, 0);
        EXPECT_EQ (pusherCounts.frees, 0);
        EXPECT_EQ (pusherCounts.locks, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (WaitForRoom, MeterEngineOverflow, ::testing::Bool(), [] (const auto& test) {
    return test.param ? std::string ("waiting") : std::string ("realtime");
});

TEST (MeterEngineOverflowEdge, TheFifoHoldsOneFrameLessThanItsSize)
{
    auto engine = preparedEngine (48000.0);
    const auto audio = programme (48000.0, (double) MeterEngine::fifoFrames / 48000.0, 3);
    engine->push (audio, audio, MeterEngine::fifoFrames, false, false, false); // one too many
    engine->push (audio, audio, fifoCapacity, false, false, false);            // fits when empty
    ASSERT_TRUE (engine->waitUntilCaughtUp (caughtUpMs));
    const auto s = engine->read();
    // The oversized block is refused whole: had its first frames been queued, the second push
    // would not have fitted and the seconds would differ.
    EXPECT_FALSE (s.continuous);
    EXPECT_EQ (s.mix.seconds, fifoCapacity / 48000.0);
}
