#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Checks that an MP3 file is a stream of MPEG audio frames, each header leading to the next.
// The framework's decoder finds a frame header by chance in any large enough file and plays
// whatever follows as loud noise.
class Mp3Frames
{
public:
    struct Header
    {
        int version = 0; // 1 (MPEG 1), 2 (MPEG 2) or 25 (MPEG 2.5)
        int layer = 0;   // 1, 2 or 3
        int sampleRate = 0;
        int bytes = 0; // the whole frame, header included
    };

    // The header at data[0..3], or false when those bytes are none.
    static bool parse (const uint8_t* data, Header& header) noexcept;

    struct Scan
    {
        bool stream = false; // at least half of the audio bytes are chained frames
        int64_t frames = 0;  // the chained frames, whole ones only
        int samplesPerFrame = 0;
    };

    // Walks the file (its first 64 MB) after its ID3v2 tag, counting chained frames: frames whose
    // successor begins where they end, with the same version, layer and rate.
    static Scan scan (const juce::File& file);
};
