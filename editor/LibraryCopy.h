#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class ReferenceProcessor;

// Copies one slot's reference into the library ("Keep copy") on a thread of its own, so that
// copying a long WAV never holds up the window, and hands the outcome to the message thread.
// Destroying it waits for a copy under way: cutting a copy short would leave half a file in the
// library.
class LibraryCopy : private juce::Thread
{
public:
    using Done = std::function<void (bool copied, const juce::String& error)>;

    // Starts at once; done runs later on the message thread.
    LibraryCopy (ReferenceProcessor&, int slot, Done done);
    ~LibraryCopy() override;

    int slot() const noexcept { return copySlot; }

private:
    void run() override;

    ReferenceProcessor& processor;
    const int copySlot;
    const Done done;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryCopy)
};
