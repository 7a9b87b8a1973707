#include "processor/StreamLoader.h"
#include "processor/AudioOnlyStream.h"
#include "processor/Decibels.h"
#include "processor/FfmpegAudioFormat.h"
#include "processor/FlacDecoder.h"
#include "processor/Mp3Frames.h"
#include "processor/ReadAhead.h"
#include "processor/Resampler.h"
#include "metering/TruePeakMeter.h"

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const unsupportedMessage = "Unsupported audio. Choose another file.";
const char* const missingMessage = "Missing file. Click Relink.";
const char* const analysisMessage = "Could not analyse reference headroom.";
const char* const undecodableMessage = "Damaged file: none of its audio could be decoded. Choose another file.";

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

// Silences the samples that are not numbers; returns how many there were in the first
// `counted` channels (a mono file read into two counts once).
int64_t silenceNonFinite (juce::AudioBuffer<float>& audio, int start, int n, int counted) noexcept
{
    int64_t count = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* samples = audio.getWritePointer (ch, start);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                count += ch < counted ? 1 : 0;
            }
    }
    return count;
}

// The text of a file that exists but cannot be opened, "" when it can. A pipe or device would
// block the loader (and the host closing the plug-in) forever.
juce::String openingProblem (const juce::File& file)
{
    struct stat info
    {};
    const auto path = file.getFullPathName().toRawUTF8();
    if (::stat (path, &info) != 0)
        return {};
    if (! S_ISREG (info.st_mode))
        return unsupportedMessage;
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::close (fd);
        return {};
    }
    const bool denied = errno == EACCES || errno == EPERM;
    return juce::String ("Cannot read the file (") + (denied ? "permission denied" : "read error")
        + "). Choose another file or allow reading it.";
}

// 512 points, each the peak of 256 frames (peakOf (start, n)) spread over the length.
std::vector<float> overviewOf (int64_t length, const std::function<float (int64_t, int)>& peakOf)
{
    std::vector<float> points ((size_t) StreamLoader::overviewPoints, 0.001f);
    for (int i = 0; i < StreamLoader::overviewPoints; ++i)
    {
        const auto start = length * i / StreamLoader::overviewPoints;
        const auto n = (int) juce::jmin ((int64_t) 256, length - start);
        if (n > 0)
            points[(size_t) i] = juce::jmax (0.001f, peakOf (start, n));
    }
    return points;
}

std::vector<float> readerOverview (juce::AudioFormatReader& reader, int64_t length)
{
    juce::AudioBuffer<float> frames (2, 256);
    return overviewOf (length, [&] (int64_t start, int n) {
        frames.clear();
        reader.read (&frames, 0, n, start, true, true);
        return frames.getMagnitude (0, n);
    });
}

std::vector<float> audioOverview (const juce::AudioBuffer<float>& audio, int64_t length)
{
    return overviewOf (length, [&] (int64_t start, int n) { return audio.getMagnitude ((int) start, n); });
}

juce::String clockTime (double seconds)
{
    const auto minutes = (int) (seconds / 60.0);
    return juce::String (minutes) + ":" + juce::String (seconds - 60.0 * minutes, 1).paddedLeft ('0', 4);
}

juce::String copyProblemMessage (PrivateCopy::Problem problem, const juce::File& folder, int64_t needed)
{
    // The home folder as "~", so that the message fits the status row.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    auto where = folder.getFullPathName();
    if (home.length() > 1 && where.startsWith (home + "/"))
        where = "~" + where.substring (home.length());
    const auto gb = [] (int64_t bytes) { return juce::String ((double) bytes / 1.0e9, 1) + " GB"; };
    switch (problem)
    {
        case PrivateCopy::Problem::source: return "Cannot read the file (read error). Choose another file.";
        case PrivateCopy::Problem::space:
            return "Private copy needs " + gb (needed) + ", " + gb (PrivateCopy::freeSpace (folder)) + " free in "
                + where + ". Free space to load it.";
        case PrivateCopy::Problem::folder:
            return "Private copy not possible: " + where + " is read-only. Make it writable to load it.";
        case PrivateCopy::Problem::none:
        case PrivateCopy::Problem::cancelled:
        default: return {};
    }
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
                                         const juce::File& copyFolder, const std::function<bool()>& stillWanted,
                                         int64_t spaceToLeave)
{
    if (! stillWanted())
        return superseded();
    if (const auto problem = openingProblem (file); problem.isNotEmpty())
        return failure (problem);

    auto reader = openReader (formats, file);
    if (reader == nullptr)
        return failure (file.existsAsFile() ? unsupported (file) : missingMessage);
    Findings found;
    found.headerFrames = reader->lengthInSamples;
    found.fileRate = reader->sampleRate;
    if (reader->getFormatName() == "MP3 file")
        found.mp3 = Mp3Frames::scan (file);
    if (const auto problem = refusal (*reader, found); problem.isNotEmpty())
        return failure (problem);

    auto stream = std::make_shared<ReferenceStream>();
    stream->sampleRate = reader->sampleRate;
    stream->channels = (int) juce::jmin (reader->numChannels, 2u);

    Result result;
    // Only the format that read the header may map the file: the framework's WAV mapping would
    // take a 64-bit float file that only FFmpeg reads, and play it as silence.
    const auto* mapper = formats.findFormatForFileExtension (file.getFileExtension());
    const bool mappable = std::abs (reader->sampleRate - hostRate) < 0.01 && reader->numChannels <= 2
        && mapper != nullptr && mapper->getFormatName() == reader->getFormatName();
    auto copyProblem = PrivateCopy::Problem::none;
    if (mappable && tryMapping (formats, file, copyFolder, spaceToLeave, *stream, stillWanted, copyProblem))
    {
        stream->duration = (double) stream->length / stream->sampleRate;
        found.presentFrames = stream->length;
        result.overview = readerOverview (*stream->mapped, stream->length);
    }
    else
    {
        if (! stillWanted())
            return superseded();
        auto decoded = decodeFile (formats, file, std::move (reader), hostRate, *stream, found, stillWanted);
        // A WAV at the host rate is decoded only when it could not be copied: that is the cause.
        if (mappable && decoded.message == tooLongMessage (hostRate))
            if (const auto why = copyProblemMessage (copyProblem, copyFolder, file.getSize() + spaceToLeave);
                why.isNotEmpty())
                return failure (why);
        if (decoded.superseded || decoded.message.isNotEmpty())
            return decoded;
        result.overview = std::move (decoded.overview);
    }

    switch (measureTruePeak (*stream, stillWanted))
    {
        case Outcome::superseded: return superseded();
        case Outcome::failed: return failure (analysisMessage);
        case Outcome::done: break;
    }
    if (stream->truePeak > maxTruePeak)
        return failure ("Level out of range: peaks at +" + juce::String (stream->truePeak, 1)
                        + " dBTP, above +24 dBTP. Choose another file.");
    if (stream->mapped != nullptr)
        ReadAhead::adviseReplay (*stream);

    stream->nonFinite += found.nonFinite;
    found.nonFinite = stream->nonFinite;
    result.notice = notice (found, *stream);
    result.stream = std::move (stream);
    return result;
}

std::unique_ptr<juce::AudioFormatReader> StreamLoader::openReader (juce::AudioFormatManager& formats,
                                                                   const juce::File& file)
{
    // As the manager's own createReaderFor: each format that claims the file's extension, in turn.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;
        auto stream = std::make_unique<AudioOnlyStream> (file);
        if (! stream->openedOk())
            return nullptr;
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }
    return nullptr;
}

std::unique_ptr<juce::MemoryMappedAudioFormatReader> StreamLoader::mappedReader (juce::AudioFormat& format,
                                                                                 const juce::File& file)
{
    auto stream = std::make_unique<AudioOnlyStream> (file);
    if (! stream->openedOk())
        return nullptr;
    return std::unique_ptr<juce::MemoryMappedAudioFormatReader> (format.createMemoryMappedReader (stream.release()));
}

juce::String StreamLoader::refusal (const juce::AudioFormatReader& reader, const Findings& found)
{
    // A header without audio or without a rate cannot play and cannot be measured.
    if (reader.lengthInSamples <= 0 || ! (reader.sampleRate > 0.0) || reader.numChannels == 0)
        return unsupportedMessage;

    // The framework's WAV and AIFF readers read other sample sizes as silence.
    const auto format = reader.getFormatName();
    const auto bits = reader.bitsPerSample;
    const bool pcm = format == "WAV file" || format == "AIFF file";
    if (pcm && ! (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return "Unsupported audio: " + juce::String (bits) + "-bit samples. Choose another file.";
    if (format == "MP3 file" && ! found.mp3.stream)
        return "Unsupported audio: no valid MP3 stream. Choose another file.";
    return {};
}

bool StreamLoader::tryMapping (juce::AudioFormatManager& formats, const juce::File& file, const juce::File& copyFolder,
                               int64_t spaceToLeave, ReferenceStream& stream, const std::function<bool()>& stillWanted,
                               PrivateCopy::Problem& problem)
{
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;
    // Only a format the framework can map is worth a copy.
    if (mappedReader (*format, file) == nullptr)
        return false;

    // The copy is mapped, never the original: another program (a DAW bouncing the file again)
    // may truncate or rewrite the original, and reading a mapped page past its new end would
    // kill the host.
    auto copy = PrivateCopy::shared (file, copyFolder, stillWanted, spaceToLeave, problem);
    if (copy == nullptr)
        return false;

    auto mapped = mappedReader (*format, copy->file());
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

int64_t StreamLoader::framesPresent (juce::AudioFormatManager& formats, const juce::File& file, int64_t headerLength,
                                     double fileRate, const Mp3Frames::Scan& mp3)
{
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return headerLength;
    // An MP3 cut short still counts every frame of the whole file in its header; the decoder
    // would play silence for the missing ones. Its own header frame and the encoder's padding
    // make a complete file's count differ by less than a second.
    if (mp3.stream)
    {
        const auto present = mp3.frames * mp3.samplesPerFrame;
        return (double) (headerLength - present) > fileRate ? present : headerLength;
    }
    // Mapping a WAV or AIFF file shows where its data really ends, without reading a byte of it.
    auto probe = mappedReader (*format, file);
    if (probe == nullptr || ! probe->mapEntireFile() || probe->getMappedSection().getStart() != 0)
        return headerLength;
    return juce::jmin (headerLength, (int64_t) probe->getMappedSection().getEnd());
}

StreamLoader::Result StreamLoader::decodeFile (juce::AudioFormatManager& formats, const juce::File& file,
                                               std::unique_ptr<juce::AudioFormatReader> reader, double hostRate,
                                               ReferenceStream& stream, Findings& found,
                                               const std::function<bool()>& stillWanted)
{
    // FLAC is read by a decoder that says where the audio really ended and what it could not read.
    std::unique_ptr<FlacDecoder> flac;
    if (reader->getFormatName() == "FLAC file" && (flac = FlacDecoder::open (file)) != nullptr)
        reader = nullptr;
    auto& source = flac != nullptr ? *flac : *reader;

    // A truncated WAV lasts as long as the frames it holds, not as its header says.
    const auto present = framesPresent (formats, file, source.lengthInSamples, source.sampleRate, found.mp3);
    stream.duration = (double) present / source.sampleRate;
    const auto frames = (int64_t) std::ceil (stream.duration * hostRate);
    if ((double) frames > decodeLimitSeconds * hostRate)
        return failure (tooLongMessage (hostRate));

    switch (decode (source, present, hostRate, stream, found, stillWanted))
    {
        case Outcome::superseded: return superseded();
        case Outcome::failed: return failure (unsupportedMessage); // a rate nothing converts
        case Outcome::done: break;
    }
    found.presentFrames = present;
    if (flac != nullptr)
    {
        if (flac->decodedEnd() <= 0)
            return failure (undecodableMessage);
        // A file cut short plays what it holds and lasts as long.
        found.presentFrames = juce::jmin (present, flac->decodedEnd());
        found.damaged = flac->errors();
        stream.duration = (double) found.presentFrames / source.sampleRate;
        stream.length = juce::jmin (stream.length, (int64_t) std::ceil (stream.duration * hostRate));
        stream.audio.setSize (2, (int) stream.length, true);
    }

    // The overview shows what was decoded: spread reads of a damaged file would stop its decoder.
    Result r;
    r.overview = audioOverview (stream.audio, stream.length);
    return r;
}

StreamLoader::Outcome StreamLoader::decode (juce::AudioFormatReader& reader, int64_t present, double hostRate,
                                            ReferenceStream& stream, Findings& found,
                                            const std::function<bool()>& stillWanted)
{
    stream.audio.setSize (2, (int) std::ceil (stream.duration * hostRate));
    // A file at the host rate keeps its samples bit for bit; any other is converted.
    const auto outcome = std::abs (reader.sampleRate - hostRate) < 0.01
        ? copyFrames (reader, present, stream.audio, found, stillWanted)
        : convert (reader, present, hostRate, stream.channels, stream.audio, found, stillWanted);
    if (outcome != Outcome::done)
        return outcome;

    stream.sampleRate = hostRate;
    stream.length = stream.audio.getNumSamples();
    stream.channels = 2;
    return Outcome::done;
}

StreamLoader::Outcome StreamLoader::copyFrames (juce::AudioFormatReader& reader, int64_t present,
                                                juce::AudioBuffer<float>& out, Findings& found,
                                                const std::function<bool()>& stillWanted)
{
    // The reader fills both channels from a mono file and takes the first two of more.
    const auto available = (int) juce::jmin ((int64_t) out.getNumSamples(), present);
    for (int start = 0; start < available; start += chunkFrames)
    {
        if (! stillWanted())
            return Outcome::superseded;
        const int n = juce::jmin (chunkFrames, available - start);
        reader.read (&out, start, n, start, true, true);
        found.nonFinite += silenceNonFinite (out, start, n, (int) juce::jmin (reader.numChannels, 2u));
    }
    out.clear (available, out.getNumSamples() - available);
    return Outcome::done;
}

StreamLoader::Outcome StreamLoader::convert (juce::AudioFormatReader& reader, int64_t present, double hostRate,
                                             int channels, juce::AudioBuffer<float>& out, Findings& found,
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
        found.nonFinite += silenceNonFinite (chunk, 0, n, channels); // the filter would spread one over many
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
        // Mapped samples that are not numbers play as silence (the audio thread cleans them).
        stream.nonFinite += silenceNonFinite (scratch, 0, n, stream.channels);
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

juce::String StreamLoader::notice (const Findings& found, const ReferenceStream& stream)
{
    juce::StringArray notes;
    if (found.presentFrames < found.headerFrames)
        notes.add ("Incomplete file: it holds " + clockTime ((double) found.presentFrames / found.fileRate) + " of "
                   + clockTime ((double) found.headerFrames / found.fileRate) + ", and that plays.");
    if (found.damaged > 0)
        notes.add ("Damaged file: " + juce::String (found.damaged) + (found.damaged == 1 ? " part" : " parts")
                   + " could not be decoded and play as silence.");
    if (found.nonFinite > 0)
        notes.add (found.nonFinite == 1
                       ? juce::String ("1 sample is not a number and plays as silence.")
                       : juce::String (found.nonFinite) + " samples are not numbers and play as silence.");
    if (std::isinf (stream.truePeak))
        notes.add ("The reference is digital silence.");
    return notes.joinIntoString (" ");
}
