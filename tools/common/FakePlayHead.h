#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

// The transport of a host that the program plays itself: it reports the time it was given,
// playing or stopped, block by block as a host does.
struct FakePlayHead : juce::AudioPlayHead
{
    double seconds = 0.0;
    juce::Optional<int64_t> samples; // reported beside the seconds when set, as most hosts do
    bool playing = true;
    bool hasPosition = true; // false: this block comes without a position, as in LV2 hosts

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples (samples);
        return info;
    }

    // Puts the transport at a frame of the timeline, reported in samples and in seconds.
    void moveToFrame (int64_t frame, double rate)
    {
        samples = frame;
        seconds = (double) frame / rate;
    }

    // Puts it at a time in seconds, reporting the nearest frame too.
    void moveToSeconds (double time, double rate)
    {
        seconds = time;
        samples = (int64_t) std::llround (time * rate);
    }

    // What a playing transport does after each block; a stopped one stays where it is.
    void advance (int numSamples, double rate)
    {
        if (! playing)
            return;
        seconds += numSamples / rate;
        if (samples.hasValue())
            samples = *samples + numSamples;
    }
};
