#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

// Reads a FLAC file from its start, as the framework's reader does, and also says how much of it
// really decoded. The framework's reader plays a file cut short, or one whose damage a seek ran
// into, as silence without a word; this one keeps each frame at the place its header names (so a
// lost frame leaves a gap of silence, not a shift) and counts what it could not decode.
class FlacDecoder : public juce::AudioFormatReader
{
public:
    // Null when the file is no FLAC stream or its header gives no length.
    static std::unique_ptr<FlacDecoder> open (const juce::File& file);
    ~FlacDecoder() override;

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // The end of the last frame decoded so far, in samples.
    int64_t decodedEnd() const noexcept { return framesEnd; }
    // Errors the decoder reported so far: damaged frames, lost synchronisation.
    int errors() const noexcept { return errorCount; }

private:
    struct Callbacks;
    FlacDecoder();
    bool decodeNextFrame();
    void copyFromReservoir (int* const* dest, int numDestChannels, int destOffset, int64_t start, int n) const;

    void* decoder = nullptr; // FLAC__StreamDecoder
    juce::HeapBlock<int32_t> reservoir;
    size_t reservoirFrames = 0;
    int64_t reservoirStart = 0, reservoirEnd = 0;
    int64_t framesEnd = 0;
    int errorCount = 0;
    bool finished = false;
};
