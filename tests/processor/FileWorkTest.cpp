// File work: held by a slow disk, it never holds the message thread; its outcome
// arrives on the message thread; destroying it waits for it.

#include "editor/EditorUser.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// A job that waits until the test lets it go, as a disk busy with the host's recording would.
struct HeldJob
{
    std::atomic<bool> released { false }, started { false }, finished { false };
    std::atomic<std::thread::id> ranOn {};

    FileWork::Job job (bool succeeds)
    {
        return [this, succeeds] (juce::String& error) {
            ranOn = std::this_thread::get_id();
            started = true;
            for (int i = 0; i < 3000 && ! released; ++i) // only a hang guard
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            finished = true;
            if (! succeeds)
                error = "Could not save preset.";
            return succeeds;
        };
    }
};

struct Outcome
{
    int calls = 0;
    bool succeeded = false;
    juce::String error;
    bool onMessageThread = false;
};

FileWork::Done record (Outcome& outcome)
{
    return [&outcome] (bool succeeded, const juce::String& error) {
        ++outcome.calls;
        outcome.succeeded = succeeded;
        outcome.error = error;
        outcome.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    };
}

TEST (FileWorkConcurrency, AHeldJobLeavesTheMessageThreadFreeAndReportsThere)
{
    for (const bool succeeds : { true, false })
    {
        HeldJob held;
        Outcome outcome;
        FileWork work (held.job (succeeds), record (outcome));
        ASSERT_TRUE (waitUntil ([&] { return held.started.load(); }));
        EXPECT_NE (held.ranOn.load(), std::this_thread::get_id());
        deliverMessages();
        EXPECT_EQ (outcome.calls, 0) << "reported before the job ended";
        EXPECT_FALSE (held.finished);

        held.released = true;
        ASSERT_TRUE (waitUntil ([&] { return outcome.calls > 0; }));
        EXPECT_EQ (outcome.calls, 1);
        EXPECT_EQ (outcome.succeeded, succeeds);
        EXPECT_EQ (outcome.error, succeeds ? juce::String() : juce::String ("Could not save preset."));
        EXPECT_TRUE (outcome.onMessageThread);
    }
}

TEST (FileWorkConcurrency, DestroyingItWaitsForTheJob)
{
    HeldJob held;
    Outcome outcome;
    std::thread release;
    {
        FileWork work (held.job (true), record (outcome));
        ASSERT_TRUE (waitUntil ([&] { return held.started.load(); }));
        release = std::thread ([&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            held.released = true;
        });
    }
    release.join();
    EXPECT_TRUE (held.finished) << "a copy cut short would leave half a file";
    deliverMessages();
    EXPECT_EQ (outcome.calls, 1);
}
} // namespace
