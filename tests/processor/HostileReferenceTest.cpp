#include "CopyTesting.h"
#include "processor/StreamLoader.h"
#include "support/AudioFixtures.h"
#include "support/FfmpegFiles.h"
#include "support/Loading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// References built to be hostile: damaged, cut short, mislabelled, absurdly loud, not numbers.
// Each ends in a playing reference that says what is wrong with it, or in a message that names
// the real cause.
namespace
{
struct Prepared
{
    explicit Prepared (double rate) { processor.prepareToPlay (rate, 512); }
    ReferenceProcessor processor;
};

using fixtures::randomBytes;

// Overwrites `size` bytes at the given fraction of the file.
bool damage (const juce::File& file, double at, size_t size)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    const auto noise = randomBytes (size, 7);
    bytes.copyFrom (noise.getData(), (int) ((double) bytes.getSize() * at), size);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool cut (const juce::File& file, int64_t bytes)
{
    return ::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytes) == 0;
}

// A 16-bit stereo WAV at 48 kHz with the given chunk before its data.
bool writeWavWithChunk (const juce::File& file, const juce::AudioBuffer<float>& audio, const juce::MemoryBlock& chunk)
{
    juce::MemoryOutputStream out;
    const int frames = audio.getNumSamples();
    const int dataBytes = frames * 4;
    out.write ("RIFF", 4);
    out.writeInt (4 + (8 + 16) + (int) chunk.getSize() + (8 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (48000);
    out.writeInt (48000 * 4);
    out.writeShort (4);
    out.writeShort (16);
    out << chunk;
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            out.writeShort ((short) juce::roundToInt (audio.getSample (ch, i) * 32767.0f));
    return file.replaceWithData (out.getData(), out.getDataSize());
}

// The same with a LIST chunk that holds a label of length 0: the framework's reader takes the
// rest of the file for the label's text.
bool writeWavWithEmptyLabel (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::MemoryOutputStream list;
    list.write ("LIST", 4);
    list.writeInt (12);
    list.write ("adtllabl", 8);
    list.writeInt (0);
    return writeWavWithChunk (file, audio, list.getMemoryBlock());
}

juce::AudioBuffer<float> floatSine (double amplitude)
{
    // A low tone: its true peak is its amplitude.
    auto audio = fixtures::sine (48000, 1.0, 100.0, 1.0f);
    audio.applyGain ((float) amplitude);
    return audio;
}

double decibels (double dB)
{
    return std::pow (10.0, dB / 20.0);
}

struct Case
{
    const char* name;
    std::function<bool (const juce::File&)> write;
    double hostRate;
    bool plays;
    juce::String text; // the notice of a playing reference, else the message; a prefix when it ends in "*"
    double duration;   // of a playing reference, s
    bool soundsAtEnd;  // its last tenth is not silence
};

// The last tenth of what a stream plays.
juce::AudioBuffer<float> lastTenth (const ReferenceStream& s)
{
    const auto start = (int64_t) ((double) s.length * 0.9);
    juce::AudioBuffer<float> end (2, (int) (s.length - start));
    if (s.mapped != nullptr)
        s.mapped->read (&end, 0, end.getNumSamples(), start, true, true);
    else
        for (int ch = 0; ch < 2; ++ch)
            end.copyFrom (ch, 0, s.audio, ch, (int) start, end.getNumSamples());
    return end;
}

bool matches (const juce::String& actual, const juce::String& expected)
{
    return expected.endsWithChar ('*') ? actual.startsWith (expected.dropLastCharacters (1)) : actual == expected;
}

TEST (HostileReferences, EachPlaysAndSaysWhatIsWrongOrIsRefusedWithTheCause)
{
    const auto noise = fixtures::pinkNoise (48000, 10.0, 0.5f);
    const auto tone = fixtures::sine (48000, 3.0, 440.0, 0.5f);
    auto withOne = [] (float value) {
        auto audio = fixtures::sine (48000, 1.0, 440.0, 0.5f);
        audio.setSample (1, 24000, value);
        return audio;
    };
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();

    const Case cases[] = {
        { "damaged.flac",
          [&] (const juce::File& f) { return fixtures::writeAudio (f, noise, 48000) && damage (f, 0.4, 3000); }, 48000,
          true, "Damaged file: *", 10.0, true },
        { "cut.flac",
          [&] (const juce::File& f) {
              return fixtures::writeAudio (f, noise, 48000) && cut (f, f.getSize() * 55 / 100);
          },
          48000, true, "Incomplete file: it holds 0:05.*", 5.5, true },
        { "cut-resampled.flac",
          [&] (const juce::File& f) {
              return fixtures::writeAudio (f, noise, 48000) && cut (f, f.getSize() * 55 / 100);
          },
          44100, true, "Incomplete file: it holds 0:05.*", 5.5, true },
        { "12-bit.wav",
          [&] (const juce::File& f) {
              juce::MemoryBlock bytes;
              if (! fixtures::writeAudio (f, tone, 48000, 16) || ! f.loadFileAsData (bytes))
                  return false;
              auto* b = static_cast<uint8_t*> (bytes.getData());
              size_t fmt = 12;
              while (fmt + 24 < bytes.getSize() && std::memcmp (b + fmt, "fmt ", 4) != 0)
                  fmt += 8 + (size_t) (b[fmt + 4] | (b[fmt + 5] << 8));
              static_cast<uint8_t*> (bytes.getData())[fmt + 22] = 12; // the format chunk's bits per sample
              return f.replaceWithData (bytes.getData(), bytes.getSize());
          },
          48000, false, "Unsupported audio: 12-bit samples. Choose another file.", 0, false },
        { "1000-bytes.wav",
          [&] (const juce::File& f) { return fixtures::writeAudio (f, tone, 48000, 16) && cut (f, 1000); }, 48000, true,
          "Incomplete file: it holds 0:00.0 of 0:03.0, and that plays.", 239.0 / 48000, true },
        { "huge.wav", [&] (const juce::File& f) { return fixtures::writeAudio (f, floatSine (2.5e29), 48000, 32); },
          48000, false, "Level out of range: peaks at +588.0 dBTP, above +24 dBTP. Choose another file.", 0, false },
        { "just-too-loud.wav",
          [&] (const juce::File& f) { return fixtures::writeAudio (f, floatSine (decibels (24.5)), 48000, 32); }, 48000,
          false, "Level out of range: peaks at +24.5 dBTP, above +24 dBTP. Choose another file.", 0, false },
        { "loud.wav",
          [&] (const juce::File& f) { return fixtures::writeAudio (f, floatSine (decibels (23.5)), 48000, 32); }, 48000,
          true, "", 1.0, true },
        { "cut.mp3",
          [&] (const juce::File& f) {
              const auto wav = f.getSiblingFile ("cut-source.wav");
              return fixtures::writeAudio (wav, noise, 48000) && fixtures::ffmpegEncode (wav, f, "-c:a libmp3lame")
                  && cut (f, f.getSize() * 55 / 100);
          },
          48000, true, "Incomplete file: it holds 0:05.*", 5.5, true },
        { "random.mp3",
          [&] (const juce::File& f) {
              const auto bytes = randomBytes (100000, 3);
              return f.replaceWithData (bytes.getData(), bytes.getSize());
          },
          48000, false, "Unsupported audio: no valid MP3 stream. Choose another file.", 0, false },
        { "empty-label.wav", [&] (const juce::File& f) { return writeWavWithEmptyLabel (f, tone); }, 48000, true, "",
          3.0, true },
        { "empty-broadcast-chunk.wav",
          [&] (const juce::File& f) { return writeWavWithChunk (f, tone, juce::MemoryBlock ("bext\0\0\0\0", 8)); },
          48000, true, "", 3.0, true },
        { "one-nan.wav", [&] (const juce::File& f) { return fixtures::writeAudio (f, withOne (NAN), 48000, 32); },
          48000, true, "1 sample is not a number and plays as silence.", 1.0, true },
        { "one-inf-resampled.wav",
          [&] (const juce::File& f) { return fixtures::writeAudio (f, withOne (INFINITY), 48000, 32); }, 44100, true,
          "1 sample is not a number and plays as silence.", 1.0, true },
        { "silence.wav", [&] (const juce::File& f) { return fixtures::writeAudio (f, silence, 48000, 16); }, 48000,
          true, "The reference is digital silence.", 1.0, false },
    };

    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file (c.name);
        ASSERT_TRUE (c.write (file));

        Prepared host (c.hostRate);
        host.processor.loadReference (0, file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
        const auto model = host.processor.model (0);
        const auto s = host.processor.stream (0);
        ASSERT_EQ (s != nullptr, c.plays) << model.message;
        EXPECT_TRUE (matches (c.plays ? model.flaw : model.message, c.text)) << (c.plays ? model.flaw : model.message);
        if (! c.plays)
            continue;

        EXPECT_EQ (model.message, "");
        EXPECT_NEAR (s->duration, c.duration, 0.1);
        EXPECT_NEAR (model.duration, s->duration, 1e-9);
        EXPECT_LE (s->truePeak, StreamLoader::maxTruePeak);
        // What plays at the end, and what the waveform shows there.
        const auto end = lastTenth (*s);
        EXPECT_EQ (end.getMagnitude (0, end.getNumSamples()) > 0.05f, c.soundsAtEnd);
        EXPECT_EQ (model.overview.back() > 0.05f, c.soundsAtEnd);
    }
}

TEST (HostileReferences, TheReadersReadNoMetadataButTheAudio)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("empty-label.wav");
    const auto tone = fixtures::sine (48000, 3.0, 440.0, 0.5f);
    ASSERT_TRUE (writeWavWithEmptyLabel (file, tone));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The framework alone reads the label, and with it the whole of the audio as its text.
    std::unique_ptr<juce::AudioFormatReader> framework (formats.createReaderFor (file));
    ASSERT_NE (framework, nullptr);
    EXPECT_TRUE (framework->metadataValues.containsKey ("CueLabel0Text"));

    const auto reader = StreamLoader::openReader (formats, file);
    const auto mapped = StreamLoader::mappedReader (*formats.findFormatForFileExtension (".wav"), file);
    ASSERT_NE (reader, nullptr);
    ASSERT_NE (mapped, nullptr);
    ASSERT_TRUE (mapped->mapEntireFile());
    for (juce::AudioFormatReader* r :
         { (juce::AudioFormatReader*) reader.get(), (juce::AudioFormatReader*) mapped.get() })
    {
        EXPECT_EQ (r->metadataValues.size(), 0);
        EXPECT_EQ (r->lengthInSamples, 3 * 48000);
        juce::AudioBuffer<float> audio (2, 3 * 48000);
        ASSERT_TRUE (r->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (audio.getSample (ch, i) - tone.getSample (ch, i)));
        EXPECT_LT (worst, 1.0f / 32767.0f);
    }
}

// A WAV at the host rate too long to be decoded: it plays only from a private copy.
bool writeLongWav (const juce::File& file, double rate)
{
    return fixtures::writeAudio (file, fixtures::sine (rate, 13 * 60, 100.0, 0.5f, 1), rate, 16);
}

TEST (HostileReferences, WithoutRoomForACopyALongWavNamesTheFreeSpace)
{
    constexpr double rate = 8000; // keeps the 13-minute file small; the rule is the same at any rate
    fixtures::TempFolder temp;
    const auto file = temp.file ("long.wav");
    ASSERT_TRUE (writeLongWav (file, rate));
    const auto cache = temp.file ("cache");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto full = StreamLoader::load (
        formats, file, rate, cache, [] { return true; }, (int64_t) 1 << 62);
    EXPECT_EQ (full.stream, nullptr);
    EXPECT_TRUE (full.message.startsWith ("Private copy needs ")) << full.message;
    EXPECT_TRUE (full.message.endsWith (" GB free in " + cache.getFullPathName() + ". Free space to load it."))
        << full.message;

    const auto roomy = StreamLoader::load (formats, file, rate, cache, [] { return true; });
    ASSERT_NE (roomy.stream, nullptr) << roomy.message;
    EXPECT_NE (roomy.stream->mapped, nullptr);
}

// Root reads and writes past file permissions; without these capabilities it sees what a user
// sees. They belong to the calling thread and to the threads it starts afterwards.
bool dropPermissionOverrides()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (syscall (SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return syscall (SYS_capset, &header, data) == 0;
}

// Loads an unreadable file and a long WAV with a read-only cache folder; 0 when both messages
// name their cause.
int refusalsForPermissions()
{
    if (! dropPermissionOverrides())
        return 10;
    constexpr double rate = 8000;
    fixtures::TempFolder temp;
    const auto locked = temp.file ("locked.wav");
    const auto file = temp.file ("long.wav");
    const auto cache = temp.file ("xdg").getChildFile ("Pelinquart").getChildFile ("Reference copies");
    if (! fixtures::writeAudio (locked, fixtures::sine (rate, 1.0, 100.0, 0.5f), rate) || ! writeLongWav (file, rate)
        || ! cache.createDirectory() || ::chmod (locked.getFullPathName().toRawUTF8(), 0) != 0
        || ::chmod (cache.getFullPathName().toRawUTF8(), 0555) != 0)
        return 11;
    const copyTesting::ScopedVariable xdg ("XDG_CACHE_HOME", temp.file ("xdg").getFullPathName());

    int wrong = 0;
    auto expect = [&] (const juce::File& f, const juce::String& message) {
        Prepared host (rate);
        host.processor.loadReference (0, f, false);
        const auto actual = fixtures::waitUntilLoaded (host.processor, 0) ? host.processor.model (0).message : "";
        if (actual != message || host.processor.stream (0) != nullptr)
        {
            std::fprintf (stderr, "%s: \"%s\"\n", f.getFileName().toRawUTF8(), actual.toRawUTF8());
            ++wrong;
        }
    };
    expect (locked, "Cannot read the file (permission denied). Choose another file or allow reading it.");
    expect (file,
            "Private copy not possible: " + cache.getFullPathName() + " is read-only. Make it writable to load it.");
    ::chmod (cache.getFullPathName().toRawUTF8(), 0755);
    return wrong;
}

// In a child process: the capabilities dropped stay dropped in it alone.
TEST (HostileReferencesDeathTest, AnUnreadableFileAndAReadOnlyCacheNameTheirCause)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (::_exit (refusalsForPermissions()), ::testing::ExitedWithCode (0), "");
}
} // namespace
