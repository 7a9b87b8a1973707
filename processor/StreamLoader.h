#pragma once

#include "processor/ReferenceStream.h"

#include <functional>
#include <vector>

// Turns a reference file into a playable stream on the loader thread: the 512-point overview,
// memory mapping of a private copy at the host rate or decoding (converted to the host rate by
// the Resampler when the file has another), and the whole-file true peak.
class StreamLoader
{
public:
    struct Result
    {
        std::shared_ptr<ReferenceStream> stream; // null on failure
        std::vector<float> overview;
        juce::String message;    // the slot's text on failure
        bool superseded = false; // a newer request owns the slot
    };

    static constexpr int overviewPoints = 512;
    static constexpr int chunkFrames = 4096;
    static constexpr double decodeLimitSeconds = 720.0;

    // stillWanted is asked between chunks; once it says false the load stops quietly. A file to
    // be mapped is copied into copyFolder first (PrivateCopy).
    static Result load (juce::AudioFormatManager& formats, const juce::File& file, double hostRate,
                        const juce::File& copyFolder, const std::function<bool()>& stillWanted);

    static juce::String tooLongMessage (double hostRate);

private:
    static std::vector<float> overview (juce::AudioFormatReader& reader, int64_t length);
    static bool tryMapping (juce::AudioFormatManager&, const juce::File&, const juce::File& copyFolder,
                            ReferenceStream&, const std::function<bool()>& stillWanted);
    static int64_t framesPresent (juce::AudioFormatManager&, const juce::File&, int64_t headerLength);
    enum class Outcome
    {
        done,
        failed,
        superseded
    };
    static Outcome decode (juce::AudioFormatReader&, int64_t present, double hostRate, ReferenceStream&,
                           const std::function<bool()>& stillWanted);
    static Outcome copyFrames (juce::AudioFormatReader&, int64_t present, juce::AudioBuffer<float>& out,
                               const std::function<bool()>& stillWanted);
    static Outcome convert (juce::AudioFormatReader&, int64_t present, double hostRate, int channels,
                            juce::AudioBuffer<float>& out, const std::function<bool()>& stillWanted);
    static Outcome measureTruePeak (ReferenceStream&, const std::function<bool()>& stillWanted);
};
