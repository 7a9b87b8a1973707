#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The references users own that the framework does not read on Linux, decoded by FFmpeg's
// libraries: M4A (AAC or ALAC), Opus, and what users' tools write where the framework's own
// readers refuse it: 64-bit float WAV, AIFF-C (.aifc) and W64. Only these containers and
// codecs are taken, each through its own demuxer, whatever else FFmpeg could read.
//
// The reader decodes forward from the start; a read before the last one starts the decoding
// again, so the loader's overview pass and its decoding pass each run once through the file.
// Samples start after the encoder's priming, as the container states it, and end at the
// length the container states.
class FfmpegAudioFormat : public juce::AudioFormat
{
public:
    FfmpegAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    // Why a file of one of these kinds cannot be read, in FFmpeg's words ("FFmpeg: Invalid data
    // found when processing input"); "" when it can, or when it is none of these kinds.
    static juce::String whyUnreadable (const juce::File& file);

    // The libraries report to standard error by default; a program that prints its own
    // messages turns that off.
    static void silenceLibraryLog();
};

// The framework's basic formats, then FFmpeg's for what they refuse.
void registerReferenceFormats (juce::AudioFormatManager& formats);
