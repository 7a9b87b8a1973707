#include "processor/FfmpegAudioFormat.h"
#include "support/AudioFixtures.h"
#include "support/FfmpegFiles.h"
#include "support/Loading.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>

// References in the formats users own, written by ffmpeg's encoders from a WAV the test makes,
// loaded through the plug-in's own loader.
namespace
{
constexpr double rate = 48000.0;

// Four seconds of a chord over quiet noise whose level steps every half second, different on
// each side, so that a misaligned or swapped decode cannot pass. Mostly tones: the encoders
// keep their loudness, while AAC loses a few tenths of a dB of a noise's.
juce::AudioBuffer<float> source()
{
    auto audio = fixtures::pinkNoise (rate, 4.0, 0.08f, 7);
    const double tones[] = { 110.0, 277.2, 659.3, 1760.0, 4186.0 };
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const float step = 0.3f + 0.7f * (float) ((i / 24000) % 3) / 2.0f;
        double chord = 0.0;
        for (const double f : tones)
            chord += 0.08 * std::sin (juce::MathConstants<double>::twoPi * f * i / rate);
        audio.setSample (0, i, (audio.getSample (0, i) + (float) chord) * step);
        audio.setSample (1, i, (audio.getSample (1, i) + (float) chord * 0.7f) * (1.0f - 0.5f * step));
    }
    return audio;
}

double integratedLoudness (const juce::AudioBuffer<float>& audio, int frames)
{
    auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I);
    std::vector<float> interleaved ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            interleaved[(size_t) (2 * i + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (st, interleaved.data(), (size_t) frames);
    double lufs = 0.0;
    ebur128_loudness_global (st, &lufs);
    ebur128_destroy (&st);
    return lufs;
}

// The lag, in frames, at which the decoded left channel best matches the source's.
int bestLag (const juce::AudioBuffer<float>& decoded, const juce::AudioBuffer<float>& original)
{
    int best = 0;
    double bestSum = -1e30;
    for (int lag = -3000; lag <= 3000; ++lag)
    {
        double sum = 0.0;
        for (int i = 4000; i < 44000; ++i)
            sum += (double) decoded.getSample (0, i + lag) * original.getSample (0, i);
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// An AIFF-C file with the compression type NONE, as sox and some DAWs write it (ffmpeg writes
// uncompressed audio as plain AIFF).
bool writeAifcNone (const juce::File& file, const juce::AudioBuffer<float>& audio, int bits)
{
    juce::MemoryOutputStream ssnd, out;
    const int bytes = bits / 8;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            const auto v = (int) std::lround (juce::jlimit (-1.0f, 1.0f - 1.0f / 8388608.0f, audio.getSample (c, i))
                                              * (float) (1 << (bits - 1)));
            for (int b = bytes - 1; b >= 0; --b)
                ssnd.writeByte ((char) ((v >> (8 * b)) & 0xff));
        }
    const char name[] = "\x0enot compressed"; // a Pascal string, padded to an even length
    const int commSize = 18 + 4 + 16;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 12 + 8 + commSize + 8 + 8 + (int) ssnd.getDataSize());
    out.write ("AIFCFVER", 8);
    out.writeIntBigEndian (4);
    out.writeIntBigEndian ((int) 0xA2805140);
    out.write ("COMM", 4);
    out.writeIntBigEndian (commSize);
    out.writeShortBigEndian (2);
    out.writeIntBigEndian (audio.getNumSamples());
    out.writeShortBigEndian ((short) bits);
    const unsigned char rate48k[10] = { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 }; // 80-bit 48000
    out.write (rate48k, 10);
    out.write ("NONE", 4);
    out.write (name, 15);
    out.writeByte (0);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + (int) ssnd.getDataSize());
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out.write (ssnd.getData(), ssnd.getDataSize());
    return file.replaceWithData (out.getData(), out.getDataSize());
}

struct FormatCase
{
    const char* name;
    const char* file;
    const char* options; // ffmpeg's encoder options; "aifc16"/"aifc24": written by the test itself
    float tolerance;     // largest sample difference from the source; 0 for lossy codecs
    friend void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class FfmpegFormats : public ::testing::TestWithParam<FormatCase>
{};

TEST_P (FfmpegFormats, LoadAlignedWithTheirSourceAndAsLoud)
{
    const auto& c = GetParam();
    fixtures::TempFolder temp;
    const auto wav = temp.file ("source.wav"), encoded = temp.file (c.file);
    const auto original = source();
    ASSERT_TRUE (fixtures::writeAudio (wav, original, rate, 24));
    if (juce::String (c.options).startsWith ("aifc"))
        ASSERT_TRUE (writeAifcNone (encoded, original, juce::String (c.options).getTrailingIntValue()));
    else
        ASSERT_TRUE (fixtures::ffmpegEncode (wav, encoded, c.options)) << "ffmpeg " << c.options;

    ReferenceProcessor processor;
    processor.prepareToPlay (rate, 512);
    processor.loadReference (0, encoded, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (processor, 0));
    const auto stream = processor.stream (0);
    ASSERT_NE (stream, nullptr) << processor.model (0).message;
    EXPECT_EQ (stream->mapped, nullptr);                  // decoded, as FLAC and MP3 are
    EXPECT_EQ (stream->length, original.getNumSamples()); // the priming is gone, and the padding
    EXPECT_NEAR (processor.model (0).duration, 4.0, 1e-9);
    EXPECT_TRUE (std::isfinite (stream->truePeak));

    if (c.tolerance > 0.0f)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < original.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (stream->audio.getSample (ch, i) - original.getSample (ch, i)));
        EXPECT_LE (worst, c.tolerance);
    }
    EXPECT_EQ (bestLag (stream->audio, original), 0);
    EXPECT_NEAR (integratedLoudness (stream->audio, original.getNumSamples()),
                 integratedLoudness (original, original.getNumSamples()), 0.2);
}

INSTANTIATE_TEST_SUITE_P (Encoded, FfmpegFormats,
                          ::testing::Values (FormatCase { "aacInM4a", "song.m4a", "-c:a aac -b:a 192k", 0.0f },
                                             FormatCase { "opus", "song.opus", "-c:a libopus -b:a 160k", 0.0f },
                                             FormatCase { "alacInM4a", "song.m4a", "-c:a alac", 1e-6f },
                                             FormatCase { "wav64BitFloat", "song.wav", "-c:a pcm_f64le", 1e-6f },
                                             FormatCase { "aifcFloat", "song.aifc", "-c:a pcm_f32be", 1e-6f },
                                             FormatCase { "aifcNone24Bit", "song.aifc", "aifc24", 1e-6f },
                                             FormatCase { "aifcNone16Bit", "song.aifc", "aifc16", 1.0f / 32768.0f },
                                             FormatCase { "w64", "song.w64", "-c:a pcm_s24le", 1e-6f },
                                             FormatCase { "w64Float", "song.w64", "-c:a pcm_f32le", 1e-6f }));

TEST (FfmpegFormats, RefusalsSayWhyInFfmpegsWords)
{
    fixtures::TempFolder temp;
    const auto wav = temp.file ("source.wav"), m4a = temp.file ("song.m4a");
    ASSERT_TRUE (fixtures::writeAudio (wav, source(), rate, 24));
    ASSERT_TRUE (fixtures::ffmpegEncode (wav, m4a, "-c:a aac"));
    juce::MemoryBlock bytes;
    m4a.loadFileAsData (bytes);

    const auto truncated = temp.file ("truncated.m4a"), text = temp.file ("words.m4a"), renamed = temp.file ("wav.m4a"),
               mp3InM4a = temp.file ("mp3.m4a");
    ASSERT_TRUE (truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    ASSERT_TRUE (text.replaceWithText ("These are words, not audio."));
    ASSERT_TRUE (wav.copyFileTo (renamed));
    ASSERT_TRUE (fixtures::ffmpegEncode (wav, mp3InM4a, "-c:a libmp3lame -f mp4"));

    const std::pair<juce::File, const char*> cases[] = {
        { truncated, "Unsupported audio. Choose another file. FFmpeg: " },
        { text, "Unsupported audio. Choose another file. FFmpeg: Invalid data found when processing input." },
        { renamed, "Unsupported audio. Choose another file. FFmpeg: Invalid data found when processing input." },
        { mp3InM4a, "Unsupported audio. Choose another file. FFmpeg: mp3 audio in a m4a file is not read." },
    };
    ReferenceProcessor processor;
    processor.prepareToPlay (rate, 512);
    for (const auto& [file, message] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        processor.loadReference (0, file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (processor, 0));
        EXPECT_EQ (processor.stream (0), nullptr);
        EXPECT_TRUE (processor.model (0).message.startsWith (message)) << processor.model (0).message;
    }
}

TEST (FfmpegFormats, LongerThanTwelveMinutesIsRefusedAsEveryDecodedFile)
{
    fixtures::TempFolder temp;
    const auto m4a = temp.file ("long.m4a");
    juce::ChildProcess ffmpeg; // 13 minutes of quiet 8 kHz mono, quick to write
    ASSERT_TRUE (ffmpeg.start (juce::StringArray { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                                   "-i", "anoisesrc=r=8000:a=0.1:d=780", "-ac", "1", "-c:a", "aac",
                                                   m4a.getFullPathName() }));
    ffmpeg.readAllProcessOutput();
    ASSERT_TRUE (ffmpeg.waitForProcessToFinish (120000) && ffmpeg.getExitCode() == 0);

    ReferenceProcessor processor;
    processor.prepareToPlay (8000.0, 512);
    processor.loadReference (0, m4a, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (processor, 0, 120000));
    EXPECT_EQ (processor.stream (0), nullptr);
    EXPECT_EQ (processor.model (0).message,
               "Compressed references are limited to 12 minutes. Use a 8 kHz WAV for longer files.");
}

TEST (FfmpegFormats, RegisteredBesideTheFrameworksFormatsForWhatTheyRefuse)
{
    juce::AudioFormatManager formats;
    registerReferenceFormats (formats);
    // The framework's own readers come first: a WAV or AIFF they read never goes through FFmpeg.
    EXPECT_EQ (formats.findFormatForFileExtension (".wav")->getFormatName(), "WAV file");
    EXPECT_EQ (formats.findFormatForFileExtension (".m4a")->getFormatName(), "FFmpeg audio");
    const auto patterns = formats.getWildcardForAllFormats();
    for (const char* pattern : { "*.m4a", "*.opus", "*.w64", "*.aifc", "*.flac", "*.mp3", "*.ogg" })
        EXPECT_TRUE (patterns.contains (pattern)) << patterns;
}
} // namespace
