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

// Where and how a stream plays: its loop region, whether it loops and the host time at which
// it starts, in seconds.
struct ReferencePlayback
{
    double loopStart = 0.0;
    double loopEnd = 0.0;
    double offset = 0.0;
    bool loop = false;
};

// A ReferencePlayback that one writer at a time (the processor's lock serialises them) hands to
// readers on other threads as one unit, without a lock: a reader never sees a new loop start
// with the old end. The writer fills the copy that readers are not directed to and then
// directs them to it; a reader that finds its copy rewritten under it (which takes a whole
// publication meanwhile) reads again from the newer one. A writer interrupted half-way thus
// never holds a reader up.
class PublishedPlayback
{
public:
    void store (const ReferencePlayback& p) noexcept
    {
        const auto next = current.load() ^ 1u;
        auto& c = copies[next];
        c.sequence.fetch_add (1); // odd: being written
        c.loopStart.store (p.loopStart);
        c.loopEnd.store (p.loopEnd);
        c.offset.store (p.offset);
        c.loop.store (p.loop);
        c.sequence.fetch_add (1);
        current.store (next);
    }

    ReferencePlayback load() const noexcept
    {
        for (;;)
        {
            const auto& c = copies[current.load()];
            const auto before = c.sequence.load();
            const ReferencePlayback p { c.loopStart.load(), c.loopEnd.load(), c.offset.load(), c.loop.load() };
            if ((before & 1u) == 0 && c.sequence.load() == before)
                return p;
        }
    }

private:
    struct Copy
    {
        std::atomic<uint32_t> sequence { 0 };
        std::atomic<double> loopStart { 0.0 }, loopEnd { 0.0 }, offset { 0.0 };
        std::atomic<bool> loop { false };
    };
    Copy copies[2];
    std::atomic<uint32_t> current { 0 };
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

    // The file's private copy that `mapped` maps (declared first, so the mapping goes first),
    // shared with every other stream of the same unchanged file.
    std::shared_ptr<PrivateCopy> copy;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped;
    juce::AudioBuffer<float> audio;
    PublishedPlayback playback;
    std::atomic<float> trim { 0.0f };
    std::atomic<float> mixTrim { 0.0f };
    double truePeak = -std::numeric_limits<double>::infinity();
    double duration = 0.0;
    double sampleRate = 48000.0;
    double position = 0.0;
    int64_t length = 0;
    int channels = 2;
    // Samples of the file that were not numbers (NaN, infinite): they play as silence. Mapped
    // audio cannot be changed, so its reads are cleaned while this is not 0.
    int64_t nonFinite = 0;
};
