#pragma once

#include "common/FakePlayHead.h"
#include "processor/ReferenceProcessor.h"
#include "support/AudioFixtures.h"

#include <chrono>
#include <thread>

// Waits until no slot is loading; false on the time-out, which only guards against a hang.
inline bool waitForLoads (ReferenceProcessor& p, int timeoutMs = 30000)
{
    for (int waited = 0; waited < timeoutMs; waited += 2)
    {
        bool loading = false;
        for (int s = 0; s < ReferenceProcessor::numSlots; ++s)
            loading = loading || p.model (s).loading;
        if (! loading)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}

// A fake host around a real processor: blocks processed in host order on a transport that
// moves on as they play.
struct Host
{
    explicit Host (double rate = 48000.0, int block = 512) : sampleRate (rate), blockSize (block)
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, block);
    }

    ~Host() { processor.setPlayHead (nullptr); }

    bool load (int slot, const juce::File& file, int timeoutMs = 30000)
    {
        processor.loadReference (slot, file, false);
        for (int waited = 0; waited < timeoutMs; waited += 2)
        {
            if (! processor.model (slot).loading)
                return processor.stream (slot) != nullptr;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    }

    // Processes one block of the given input at the head's time, then advances the time
    // when playing.
    void process (juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        head.advance (block.getNumSamples(), sampleRate);
    }

    // Processes silence for the given time in blocks of blockSize.
    void run (double seconds)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
        {
            block.clear();
            process (block);
        }
    }

    void setParameter (const char* id, float value) { processor.set (id, value); }

    double sampleRate;
    int blockSize;
    FakePlayHead head;
    ReferenceProcessor processor;
};
