#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Tells the host that the saved state changed outside the parameters, so that it offers to
// save the project (VST3) or fetches the state again (LV2). Any thread may report a change, the
// audio thread too: reporting only sets a flag, and a message-thread tick turns whatever
// arrived since the last one into a single notice. The tick is quick while the plug-in's window
// is open, where the user makes nearly every change, and slow while it is closed, so that a
// closed window does not wake the message thread twenty times a second for nothing.
class HostNotices : private juce::Timer
{
public:
    explicit HostNotices (juce::AudioProcessor&);
    ~HostNotices() override;

    void changed() noexcept { pending.store (true, std::memory_order_release); }

    // Message thread: sends the notice now when a change is waiting, as the tick does.
    void flush();

    static constexpr int tickMs = 50;
    static constexpr int closedTickMs = 500;
    int interval() const { return getTimerInterval(); }

private:
    void timerCallback() override;

    juce::AudioProcessor& processor;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (HostNotices)
};
