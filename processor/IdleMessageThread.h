#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

// On Linux, until a host's own loop takes over, JUCE carries a plug-in's messages on a thread
// of its own that looks for them every millisecond: a thousand wake-ups a second, which cost
// more than the plug-in's metering while its window is closed. With no window open nothing it
// carries is urgent (the host notices, answers from file work), so that thread is given a timer
// slack: the kernel may wake it up to `slackMs` late, together with other timers. While any
// window of the plug-in is open it keeps the default. Host threads are never touched.
class IdleMessageThread : private juce::Timer
{
public:
    static constexpr int slackMs = 20;

    IdleMessageThread();
    ~IdleMessageThread() override;

    // Held by each open window (message thread).
    class OpenWindow
    {
    public:
        OpenWindow();
        ~OpenWindow();
        JUCE_DECLARE_NON_COPYABLE (OpenWindow)
    };

    // Whether a window of the plug-in, of any instance, is open.
    static bool anyWindowOpen() noexcept { return openWindows.load() > 0; }

private:
    // JUCE starts a new thread after a host's loop lets go of the window: it is relaxed again
    // at the next tick.
    static constexpr int tickMs = 1000;

    void timerCallback() override;
    static void apply();

    static std::atomic<int> openWindows;

    JUCE_DECLARE_NON_COPYABLE (IdleMessageThread)
};
