#pragma once

#include "processor/ReferenceProcessor.h"

#include <memory>

// A real processor in a fake host: prepared at 48 kHz, a generated reference written to a
// temporary folder and loaded into the first slot with a section selected, and a generated
// mix played through processBlock so that every view has live readings to show.
class LiveSession
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr double referenceSeconds = 180.0;

    LiveSession();
    ~LiveSession();

    // Writes and loads the reference and selects its "Climax" section. False, with the
    // reason in error, when the file cannot be written or loaded.
    bool loadReference (juce::String& error);

    // Plays the mix for the given time with the host's transport rolling, then waits until
    // the meters have measured every block.
    bool play (double seconds, juce::String& error);

    ReferenceProcessor processor;

private:
    struct Head;
    std::unique_ptr<Head> head;
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (LiveSession)
};
