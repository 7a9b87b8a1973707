#include "processor/StreamLoader.h"
#include "processor/Decibels.h"
#include "processor/FfmpegAudioFormat.h"
#include "processor/ReadAhead.h"
#include "processor/Resampler.h"
#include "metering/TruePeakMeter.h"

#include <algorithm>

#include <cmath>
#include <sys/stat.h>

namespace
{
const char* const unsupportedMessage = "Unsupported audio. Choose another file.";
const char* const missingMessage = "Missing file. Click Relink.";
const char* const analysisMessage = "Could not analyse reference headroom.";

StreamLoader::Result failure (const juce::String& message)
{
    StreamLoader::Result r;
    r.message = message;
    return r;
}

// The plain refusal, with FFmpeg's reason when the file is of a kind only FFmpeg reads.
juce::String unsupported (const juce::File& file)
{
    const auto why = FfmpegAudioFormat::whyUnreadable (file);
    return why.isEmpty() ? juce::String (unsupportedMessage) : juce::String (unsupportedMessage) + " " + why + ".";
}

StreamLoader::Result superseded()
{
    StreamLoader::Result r;
    r.superseded = true;
    return r;
}

// Frames start..start+n of channels 0 and 1; false when the mapped read failed.
bool readFrames (const ReferenceStream& s, int64_t start, int n, juce::AudioBuffer<float>& scratch)
{
    if (s.mapped != nullptr)
        return s.mapped->read (&scratch, 0, n, start, true, true);
    for (int ch = 0; ch < 2; ++ch)
        scratch.copyFrom (ch, 0, s.audio, ch, (int) start, n);
    return true;
}

bool allFinite (const float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (samples[i]))
            return false;
    return true;
}
} // namespace

juce::String StreamLoader::tooLongMessage (double hostRate)
{
    // The advice names the rate the host runs at: only a WAV at that rate is mapped, not decoded.
    // It has the decimals the rate needs: 48, 44.1, 22.05, 11.025.
    auto khz = juce::String (hostRate / 1000.0, 3);
    while (khz.endsWithChar ('0'))
        khz = khz.dropLastCharacters (1);
    if (khz.endsWithChar ('.'))
        khz = khz.dropLastCharacters (1);
    return "Compressed references are limited to 12 minutes. Use a " + khz + " kHz WAV for longer files.";
}

StreamLoader::Result StreamLoader::load (juce::AudioFormatManager& formats, const juce::File& file, double hostRate,
                                         const juce::File& copyFolder, const std::function<bool()>& stillWanted)
{
    if (! stillWanted())
        return superseded();

    // A pipe or device would block the loader (and the host closing the plug-in) forever.
    struct stat info
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
        return failure (unsupportedMessage);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return failure (file.existsAsFile() ? unsupported (file) : missingMessage);

    // A header without audio or without a rate cannot play and cannot be measured.
    if (reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0) || reader->numChannels == 0)
        return failure (unsupportedMessage);

    auto stream = std::make_shared<ReferenceStream>();
    stream->sampleRate = reader->sampleRate;
    stream->channels = (int) juce::jmin (reader->numChannels, 2u);

    Result result;
    // Only the format that read the header may map the file: the framework's WAV mapping would
    // take a 64-bit float file that only FFmpeg reads, and play it as silence.
    const auto* mapper = formats.findFormatForFileExtension (file.getFileExtension());
    const bool mappable = std::abs (reader->sampleRate - hostRate) < 0.01 && reader->numChannels <= 2
        && mapper != nullptr && mapper->getFormatName() == reader->getFormatName();
    if (mappable && tryMapping (formats, file, copyFolder, *stream, stillWanted))
    {
        stream->duration = (double) stream->length / stream->sampleRate;
        result.overview = overview (*stream->mapped, stream->length);
    }
    else
    {
        if (! stillWanted())
            return superseded();
        // A truncated file lasts as long as the frames it holds, not as its header says.
        const auto present = framesPresent (formats, file, reader->lengthInSamples);
        stream->duration = (double) present / reader->sampleRate;
        const auto frames = (int64_t) std::ceil (stream->duration * hostRate);
        if ((double) frames > decodeLimitSeconds * hostRate)
            return failure (tooLongMessage (hostRate));
        // After the limit: a compressed file's overview decodes all of it.
        result.overview = overview (*reader, present);
        const auto decoded = decode (*reader, present, hostRate, *stream, stillWanted);
        reader.reset(); // the file need not stay open through the true-peak pass
        switch (decoded)
        {
            case Outcome::superseded: return superseded();
            case Outcome::failed: return failure (unsupportedMessage); // a rate nothing converts
            case Outcome::done: break;
        }
    }

    switch (measureTruePeak (*stream, stillWanted))
    {
        case Outcome::superseded: return superseded();
        case Outcome::failed: return failure (analysisMessage);
        case Outcome::done: break;
    }
    if (stream->mapped != nullptr)
        ReadAhead::adviseReplay (*stream);

    result.stream = std::move (stream);
    return result;
}

std::vector<float> StreamLoader::overview (juce::AudioFormatReader& reader, int64_t length)
{
    std::vector<float> points ((size_t) overviewPoints, 0.001f);
    juce::AudioBuffer<float> frames (2, 256);
    for (int i = 0; i < overviewPoints; ++i)
    {
        const auto start = length * i / overviewPoints;
        const auto n = (int) juce::jmin ((int64_t) 256, length - start);
        if (n <= 0)
            continue;
        frames.clear();
        reader.read (&frames, 0, n, start, true, true);
        points[(size_t) i] = juce::jmax (0.001f, frames.getMagnitude (0, n));
    }
    return points;
}

bool StreamLoader::tryMapping (juce::AudioFormatManager& formats, const juce::File& file, const juce::File& copyFolder,
                               ReferenceStream& stream, const std::function<bool()>& stillWanted)
{
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;
    // Only a format the framework can map is worth a copy.
    if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> (format->createMemoryMappedReader (file)) == nullptr)
        return false;

    // The copy is mapped, never the original: another program (a DAW bouncing the file again)
    // may truncate or rewrite the original, and reading a mapped page past its new end would
    // kill the host.
    auto copy = PrivateCopy::make (file, copyFolder, stillWanted);
    if (copy == nullptr)
        return false;

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (copy->file()));
    if (mapped == nullptr || ! mapped->mapEntireFile())
        return false;

    // The file may have changed before it was copied: what plays is what the copy holds.
    if (std::abs (mapped->sampleRate - stream.sampleRate) >= 0.01 || (int) mapped->numChannels != stream.channels)
        return false;

    // A truncated file maps only the frames that are really there.
    const auto section = mapped->getMappedSection();
    if (section.getStart() != 0 || section.getEnd() <= 0)
        return false;
    stream.length = juce::jmin ((int64_t) mapped->lengthInSamples, (int64_t) section.getEnd());
    stream.copy = std::move (copy);
    stream.mapped = std::move (mapped);
    return true;
}

int64_t StreamLoader::framesPresent (juce::AudioFormatManager& formats, const juce::File& file, int64_t headerLength)
{
    // Mapping a WAV or AIFF file shows where its data really ends, without reading a byte of it.
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return headerLength;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> probe (format->createMemoryMappedReader (file));
    if (probe == nullptr || ! probe->mapEntireFile() || probe->getMappedSection().getStart() != 0)
        return headerLength;
    return juce::jmin (headerLength, (int64_t) probe->getMappedSection().getEnd());
}

StreamLoader::Outcome StreamLoader::decode (juce::AudioFormatReader& reader, int64_t present, double hostRate,
                                            ReferenceStream& stream, const std::function<bool()>& stillWanted)
{
    stream.audio.setSize (2, (int) std::ceil (stream.duration * hostRate));
    // A file at the host rate keeps its samples bit for bit; any other is converted.
    const auto outcome = std::abs (reader.sampleRate - hostRate) < 0.01
        ? copyFrames (reader, present, stream.audio, stillWanted)
        : convert (reader, present, hostRate, stream.channels, stream.audio, stillWanted);
    if (outcome != Outcome::done)
        return outcome;

    stream.sampleRate = hostRate;
    stream.length = stream.audio.getNumSamples();
    stream.channels = 2;
    return Outcome::done;
}

StreamLoader::Outcome StreamLoader::copyFrames (juce::AudioFormatReader& reader, int64_t present,
                                                juce::AudioBuffer<float>& out, const std::function<bool()>& stillWanted)
{
    // The reader fills both channels from a mono file and takes the first two of more.
    const auto available = (int) juce::jmin ((int64_t) out.getNumSamples(), present);
    for (int start = 0; start < available; start += chunkFrames)
    {
        if (! stillWanted())
            return Outcome::superseded;
        reader.read (&out, start, juce::jmin (chunkFrames, available - start), start, true, true);
    }
    out.clear (available, out.getNumSamples() - available);
    return Outcome::done;
}

StreamLoader::Outcome StreamLoader::convert (juce::AudioFormatReader& reader, int64_t present, double hostRate,
                                             int channels, juce::AudioBuffer<float>& out,
                                             const std::function<bool()>& stillWanted)
{
    Resampler resampler (reader.sampleRate, hostRate, channels);
    if (! resampler.isReady())
        return Outcome::failed;

    // Only a chunk of the file is held at a time besides the converted audio.
    juce::AudioBuffer<float> chunk (channels, chunkFrames);
    int written = 0;
    for (int64_t start = 0; start < present && written < out.getNumSamples(); start += chunkFrames)
    {
        if (! stillWanted())
            return Outcome::superseded;
        const auto n = (int) juce::jmin ((int64_t) chunkFrames, present - start);
        reader.read (&chunk, 0, n, start, true, true);
        if (! resampler.process (chunk, n, out, written))
            return Outcome::failed;
    }
    if (! resampler.finish (out, written))
        return Outcome::failed;

    // The converter may end a frame short of the rounded-up length.
    out.clear (written, out.getNumSamples() - written);
    if (channels == 1) // a mono file plays alike on both sides
        out.copyFrom (1, 0, out, 0, 0, out.getNumSamples());
    return Outcome::done;
}

StreamLoader::Outcome StreamLoader::measureTruePeak (ReferenceStream& stream, const std::function<bool()>& stillWanted)
{
    // libebur128's true peak, computed by TruePeakMeter at a fraction of its cost
    TruePeakMeter meters[2];
    for (auto& m : meters)
        m.prepare (stream.sampleRate);

    juce::AudioBuffer<float> scratch (2, chunkFrames);
    for (int64_t start = 0; start < stream.length; start += chunkFrames)
    {
        if (! stillWanted())
            return Outcome::superseded;

        const int n = (int) juce::jmin ((int64_t) chunkFrames, stream.length - start);
        scratch.clear();
        if (! readFrames (stream, start, n, scratch))
            return Outcome::failed;
        for (int ch = 0; ch < 2; ++ch)
            if (! allFinite (scratch.getReadPointer (ch), n))
                return Outcome::failed;
        for (int ch = 0; ch < 2; ++ch)
            meters[ch].process (scratch.getReadPointer (ch), n);
    }

    // Silence flushes the oversampler so the last frames count too.
    const float silence[32] = {};
    for (auto& m : meters)
        m.process (silence, 32);

    const double p = std::max ({ meters[0].peak(), meters[1].peak(), 0.0 });
    stream.truePeak = decibels::fromPeak (p);
    return Outcome::done;
}
