#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// One piece of file work (a reference copied into the library, a preset written) on a thread of
// its own, so that a long copy or a disk busy with the host's recording never holds up the
// window; the outcome is handed to the message thread. Destroying it waits for the work under
// way: a copy or a preset cut short would leave half a file behind. The processor owns it, so
// that closing the window never waits.
class FileWork : private juce::Thread
{
public:
    // The work; on failure it leaves the text for the user in error.
    using Job = std::function<bool (juce::String& error)>;
    using Done = std::function<void (bool succeeded, const juce::String& error)>;

    // Starts at once; done runs later on the message thread.
    FileWork (Job job, Done done);
    ~FileWork() override;

private:
    void run() override;

    const Job job;
    const Done done;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileWork)
};
