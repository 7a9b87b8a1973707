#pragma once

#include "processor/PrivateCopy.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

// One named section of a reference (a chorus, say), in seconds of the file.
struct ReferenceSection
{
    juce::String name;
    double start = 0.0;
    double end = 0.0;

    // Further from zero than any session or file. Offsets and section times stay inside it, so
    // that play positions derived from them stay finite and fit a 64-bit sample index.
    static constexpr double timeLimit = 1.0e7;

    // A time from outside (typed, restored): NaN becomes the fallback, the rest is limited.
    static double finiteTime (double seconds, double fallback) noexcept
    {
        return std::isnan (seconds) ? fallback : juce::jlimit (-timeLimit, timeLimit, seconds);
    }
};

// The audio of one loaded reference, shared by the loader, the slot table and the audio
// thread. Immutable once published, except for the atomics.
struct ReferenceStream
{
    ReferenceStream() = default;
    ~ReferenceStream()
    {
        if (auto observer = destructionObserver.load())
            observer();
    }
    ReferenceStream (const ReferenceStream&) = delete;
    ReferenceStream& operator= (const ReferenceStream&) = delete;

    // Lets tests see which thread frees the audio; null in the product.
    static inline std::atomic<void (*)()> destructionObserver { nullptr };

    // The file's private copy that `mapped` maps (declared first, so the mapping goes first).
    std::unique_ptr<PrivateCopy> copy;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped;
    juce::AudioBuffer<float> audio;
    std::atomic<double> loopStart { 0.0 };
    std::atomic<double> loopEnd { 0.0 };
    std::atomic<double> offset { 0.0 };
    std::atomic<bool> loop { false };
    std::atomic<float> trim { 0.0f };
    std::atomic<float> mixTrim { 0.0f };
    double truePeak = -std::numeric_limits<double>::infinity();
    double duration = 0.0;
    double sampleRate = 48000.0;
    double position = 0.0;
    int64_t length = 0;
    int channels = 2;
};
