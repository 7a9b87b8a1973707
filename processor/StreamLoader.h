#pragma once

#include "processor/Mp3Frames.h"
#include "processor/ReferenceStream.h"

#include <functional>
#include <vector>

// Turns a reference file into a playable stream on the loader thread: the 512-point overview,
// memory mapping of a private copy at the host rate or decoding (converted to the host rate by
// the Resampler when the file has another), and the whole-file true peak. A file that cannot
// play as what it claims to be is refused with the reason; one that plays with a flaw (cut
// short, damaged, silent) says so in the notice.
class StreamLoader
{
public:
    struct Result
    {
        std::shared_ptr<ReferenceStream> stream; // null on failure
        std::vector<float> overview;
        juce::String message;    // the slot's text on failure
        juce::String notice;     // what the user should know of a loaded reference; "" when nothing
        bool superseded = false; // a newer request owns the slot
    };

    static constexpr int overviewPoints = 512;
    static constexpr int chunkFrames = 4096;
    static constexpr double decodeLimitSeconds = 720.0;
    // Louder than any master: a file above it is no recording (or decodes wrongly).
    static constexpr double maxTruePeak = 24.0;

    // stillWanted is asked between chunks; once it says false the load stops quietly. A file to
    // be mapped is copied into copyFolder first (PrivateCopy), leaving spaceToLeave free.
    static Result load (juce::AudioFormatManager& formats, const juce::File& file, double hostRate,
                        const juce::File& copyFolder, const std::function<bool()>& stillWanted,
                        int64_t spaceToLeave = PrivateCopy::defaultSpaceToLeave);

    static juce::String tooLongMessage (double hostRate);

    // The framework's readers of a file, reading none of the metadata that the product does not
    // use (AudioOnlyStream); null when no format reads it.
    static std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager&, const juce::File&);
    static std::unique_ptr<juce::MemoryMappedAudioFormatReader> mappedReader (juce::AudioFormat&, const juce::File&);

private:
    // What the load found wrong with a file that still plays.
    struct Findings
    {
        int64_t headerFrames = 0;  // as the header says
        int64_t presentFrames = 0; // as decoded or mapped
        double fileRate = 0.0;
        int damaged = 0;
        int64_t nonFinite = 0;
        Mp3Frames::Scan mp3; // an MP3 file's frames, walked once for the refusal and the length
    };
    enum class Outcome
    {
        done,
        failed,
        superseded
    };

    static juce::String refusal (const juce::AudioFormatReader&, const Findings&);
    static bool tryMapping (juce::AudioFormatManager&, const juce::File&, const juce::File& copyFolder,
                            int64_t spaceToLeave, ReferenceStream&, const std::function<bool()>& stillWanted,
                            PrivateCopy::Problem& problem);
    static int64_t framesPresent (juce::AudioFormatManager&, const juce::File&, int64_t headerLength, double fileRate,
                                  const Mp3Frames::Scan&);
    static Result decodeFile (juce::AudioFormatManager&, const juce::File&, std::unique_ptr<juce::AudioFormatReader>,
                              double hostRate, ReferenceStream&, Findings&, const std::function<bool()>& stillWanted);
    static Outcome decode (juce::AudioFormatReader&, int64_t present, double hostRate, ReferenceStream&, Findings&,
                           const std::function<bool()>& stillWanted);
    static Outcome copyFrames (juce::AudioFormatReader&, int64_t present, juce::AudioBuffer<float>& out, Findings&,
                               const std::function<bool()>& stillWanted);
    static Outcome convert (juce::AudioFormatReader&, int64_t present, double hostRate, int channels,
                            juce::AudioBuffer<float>& out, Findings&, const std::function<bool()>& stillWanted);
    static Outcome measureTruePeak (ReferenceStream&, const std::function<bool()>& stillWanted);
    static juce::String notice (const Findings&, const ReferenceStream&);
};
