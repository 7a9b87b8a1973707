#include "CopyTesting.h"
#include "LoadTesting.h"
#include "ProcessorHarness.h"
#include "processor/StreamLoader.h"
#include "support/Loading.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using Stream = ReferenceProcessor::Stream;

// A processor that has already been told its host rate. Destroying it drops its streams, so tests
// that count mappings or expired streams close its scope first.
struct Prepared
{
    explicit Prepared (double rate) { processor.prepareToPlay (rate, 512); }
    ReferenceProcessor processor;
};

// The phase advances by 0.01 * (c + 1) radians per frame whatever the rate, so the pitch in hertz
// depends on the rate while the amplitude does not. Amplitudes reach full scale at five channels,
// so use fewer. A call with 48000 and 1.5 s gives 72000 frames.
juce::AudioBuffer<float> channels (int count, double rate, double seconds)
{
    // Channel c is a sine of amplitude 0.2 * (c + 1), so each channel is recognisable.
    juce::AudioBuffer<float> out (count, (int) std::llround (rate * seconds));
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (c, i, 0.2f * (float) (c + 1) * (float) std::sin (0.01 * (c + 1) * i));
    return out;
}

using loadTesting::readWholeFile;
using loadTesting::truePeakOf;

TEST (StreamLoading, MapsFilesAtTheHostRateAndDecodesTheRest)
{
    struct Case
    {
        const char* name;
        double fileRate;
        int channels;
        double hostRate;
        bool mapped;
        int streamChannels;
    };
    // Mapping is expected only for uncompressed files at the host rate with at most two channels.
    // Each decoded row breaks one or more of these conditions: b has another rate, d a third
    // channel, f is compressed, and g is compressed and at another rate.
    const Case cases[] = {
        { "a.wav", 48000, 2, 48000, true, 2 },  { "b.wav", 48000, 2, 44100, false, 2 },
        { "c.wav", 48000, 1, 48000, true, 1 },  { "d.wav", 48000, 3, 48000, false, 2 },
        { "e.aiff", 48000, 2, 48000, true, 2 }, { "f.flac", 48000, 2, 48000, false, 2 },
        { "g.ogg", 44100, 2, 48000, false, 2 },
    };
    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file (c.name);
        ASSERT_TRUE (fixtures::writeAudio (file, channels (c.channels, c.fileRate, 1.5), c.fileRate, 16));

        Prepared host (c.hostRate);
        host.processor.loadReference (0, file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
        auto s = host.processor.stream (0);
        // A failed load leaves no stream, so the model's message is printed to tell why.
        ASSERT_NE (s, nullptr) << host.processor.model (0).message;
        EXPECT_EQ (s->mapped != nullptr, c.mapped);
        EXPECT_EQ (s->channels, c.streamChannels);
        EXPECT_NEAR (s->duration, 1.5, 1e-6);
        EXPECT_DOUBLE_EQ (s->sampleRate, c.mapped ? c.fileRate : c.hostRate);
        // A mapped stream counts the file's own frames, a decoded one counts frames at the host
        // rate. For b.wav that is 1.5 * 44100 = 66150 instead of the file's 72000; for g.ogg it is
        // 72000 instead of 66150.
        EXPECT_EQ (s->length, c.mapped ? (int64_t) (1.5 * c.fileRate) : (int64_t) std::ceil (1.5 * c.hostRate));
        // A mapped stream leaves its buffer empty, so code that reads samples has to look at
        // mapped first and use audio only when that is null.
        EXPECT_EQ (s->audio.getNumSamples(), c.mapped ? 0 : s->length);
        EXPECT_EQ (host.processor.model (0).message, "");
        EXPECT_NEAR (host.processor.model (0).duration, 1.5, 1e-6);
    }
}

TEST (StreamLoading, DecodingToAnotherRateKeepsPitchAndLength)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, fixtures::sine (48000, 2.0, 1000.0, 0.5f), 48000));

    Prepared host (44100);
    host.processor.loadReference (1, file, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 1));
    auto s = host.processor.stream (1);
    ASSERT_NE (s, nullptr);
    // 2 s at 44100 Hz. Had the 96000 frames of the file been kept, the tone would play at the
    // wrong pitch.
    ASSERT_EQ (s->length, 88200);

    // Rising zero crossings over the middle second give the frequency at the host rate.
    int crossings = 0;
    const auto* left = s->audio.getReadPointer (0);
    // Starting half a second in keeps i - 1 inside the buffer and avoids the converter's edges.
    // The window is exactly 1 s long, so a 1000 Hz tone crosses about 1000 times; one more or less
    // depends on where the window cuts the wave.
    for (int i = 22050; i < 22050 + 44100; ++i)
        crossings += (left[i - 1] < 0.0f && left[i] >= 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings, 1000, 1);
    EXPECT_NEAR (s->audio.getMagnitude (1, 22050, 44100), 0.5f, 0.01f);
}

TEST (StreamLoading, Mp3IsDecodedByTheFrameworkReader)
{
    const juce::File lame ("/usr/bin/lame");
    if (! lame.existsAsFile())
        GTEST_SKIP() << "no MP3 encoder: install Debian's lame (scripts/setup.sh does) to test MP3 references";

    fixtures::TempFolder temp;
    const auto wav = temp.file ("tone.wav");
    const auto mp3 = temp.file ("tone.mp3");
    ASSERT_TRUE (fixtures::writeAudio (wav, fixtures::sine (44100, 2.0, 440.0, 0.5f), 44100, 16));
    juce::ChildProcess encoder;
    ASSERT_TRUE (encoder.start (juce::StringArray { lame.getFullPathName(), "--quiet", "-b", "128",
                                                    wav.getFullPathName(), mp3.getFullPathName() }));
    // Waits at most 30 s. The check that follows looks for the output file, not for the encoder's
    // exit code.
    encoder.waitForProcessToFinish (30000);
    ASSERT_TRUE (mp3.existsAsFile());

    Prepared host (48000);
    host.processor.loadReference (0, mp3, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
    auto s = host.processor.stream (0);
    ASSERT_NE (s, nullptr) << host.processor.model (0).message;
    EXPECT_EQ (s->mapped, nullptr);
    EXPECT_DOUBLE_EQ (s->sampleRate, 48000.0);
    EXPECT_NEAR (s->duration, 2.0, 0.1); // MP3 frames pad the end
    // The window runs from 0.5 s to 1.5 s, away from the padding and the abrupt ends of the tone.
    // The tolerances are wide because lossy coding changes the peaks; the expected true peak is
    // about -6.02 dB.
    EXPECT_NEAR (s->audio.getMagnitude (0, 24000, 48000), 0.5f, 0.05f);
    EXPECT_NEAR (s->truePeak, 20.0 * std::log10 (0.5), 0.5);
}

TEST (StreamLoading, ThreeChannelFileKeepsItsFirstTwoChannels)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("three.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, channels (3, 48000, 1.0), 48000));

    Prepared host (48000);
    host.processor.loadReference (2, file, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 2));
    auto s = host.processor.stream (2);
    ASSERT_NE (s, nullptr);
    // The channels have amplitudes 0.2, 0.4 and 0.6, so mixing the third into the others would
    // move these peaks out of tolerance. The slower sine repeats about every 628 frames, so 40000
    // frames contain many of its peaks.
    EXPECT_NEAR (s->audio.getMagnitude (0, 1000, 40000), 0.2f, 0.005f);
    EXPECT_NEAR (s->audio.getMagnitude (1, 1000, 40000), 0.4f, 0.005f);
}

TEST (StreamLoading, TwelveMinuteLimitAppliesOnlyToDecodedFiles)
{
    // A low host rate keeps the 13-minute files small; the rule is the same at any rate.
    constexpr double rate = 8000;
    fixtures::TempFolder temp;
    const auto mappedFile = temp.file ("long.wav");
    const auto decodedFile = temp.file ("long3.wav");
    const auto convertedFile = temp.file ("long.flac"); // at another rate
    ASSERT_TRUE (fixtures::writeAudio (mappedFile, channels (1, rate, 13 * 60), rate, 16));
    ASSERT_TRUE (fixtures::writeAudio (decodedFile, channels (3, rate, 13 * 60), rate, 16));
    ASSERT_TRUE (fixtures::writeAudio (convertedFile, channels (1, 7000, 13 * 60), 7000, 16));

    Prepared host (rate);
    // All three files last 13 minutes. Slot 0 is mono WAV at the host rate and gets mapped, so the
    // limit does not touch it. Slot 1 has to be decoded for its third channel, slot 2 for its
    // format and its rate.
    host.processor.loadReference (0, mappedFile, false);
    host.processor.loadReference (1, decodedFile, false);
    host.processor.loadReference (2, convertedFile, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 1));
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 2));
    ASSERT_NE (host.processor.stream (0), nullptr);
    for (const int slot : { 1, 2 })
    {
        EXPECT_EQ (host.processor.stream (slot), nullptr);
        EXPECT_EQ (host.processor.model (slot).message,
                   "Compressed references are limited to 12 minutes. Use a 8 kHz WAV for longer files.");
    }
    // A refused load still leaves its file in the model, although there is no stream.
    EXPECT_EQ (host.processor.model (1).file, decodedFile);
}

TEST (StreamLoading, TooLongAdviceNamesTheHostRate)
{
    struct Case
    {
        double rate;
        const char* text;
    };
    // The rate is given in kHz with as many decimals as it needs and no trailing zeros: 48000
    // becomes 48, 22050 becomes 22.05 and 11025 becomes 11.025.
    for (const auto& c : { Case { 48000, "48 kHz" }, Case { 44100, "44.1 kHz" }, Case { 96000, "96 kHz" },
                           Case { 88200, "88.2 kHz" }, Case { 22050, "22.05 kHz" }, Case { 11025, "11.025 kHz" },
                           Case { 176400, "176.4 kHz" }, Case { 192000, "192 kHz" }, Case { 8000, "8 kHz" } })
        EXPECT_EQ (StreamLoader::tooLongMessage (c.rate),
                   juce::String ("Compressed references are limited to 12 minutes. Use a ") + c.text
                       + " WAV for longer files.");
}

TEST (StreamLoading, EveryFailureSaysWhyAndLeavesTheSlotAsItWas)
{
    fixtures::TempFolder temp;
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (fixtures::writeAudio (good, channels (2, 48000, 0.5), 48000));
    juce::MemoryBlock wav;
    good.loadFileAsData (wav);

    auto write = [&] (const char* name, const void* data, size_t size) {
        auto f = temp.file (name);
        f.create(); // replaceWithData deletes the file when there is nothing to write
        if (size > 0)
            f.replaceWithData (data, size);
        return f;
    };
    const char text[] = "This is not audio at all, just some words in a file.";
    juce::MemoryBlock corrupt (wav);
    for (size_t i = 12; i < 44; ++i)
        static_cast<char*> (corrupt.getData())[i] = (char) (i * 37);

    const auto pipe = temp.file ("pipe.wav"); // opening a named pipe would block until a writer came
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::File file;
        const char* message;
    };
    const Case cases[] = {
        { temp.file ("missing.wav"), "Missing file. Click Relink." },
        { write ("words.wav", text, sizeof (text)), "Unsupported audio. Choose another file." },
        { write ("header.wav", wav.getData(), 30), "Unsupported audio. Choose another file." },
        { write ("corrupt.wav", corrupt.getData(), corrupt.getSize()), "Unsupported audio. Choose another file." },
        { write ("empty.wav", "", 0), "Unsupported audio. Choose another file." },
        { write ("song.m4a", wav.getData(), wav.getSize()),
          "Unsupported audio. Choose another file. FFmpeg: Invalid data found when processing input." },
        { pipe, "Unsupported audio. Choose another file." },
        { temp.path(), "Unsupported audio. Choose another file." },
    };

    Prepared host (48000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        host.processor.loadReference (0, good, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
        ASSERT_NE (host.processor.stream (0), nullptr);

        const auto playing = host.processor.stream (0);
        host.processor.loadReference (0, c.file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
        // The good reference plays on, and the slot says why the new one failed.
        EXPECT_EQ (host.processor.stream (0), playing);
        EXPECT_EQ (host.processor.model (0).file, good);
        EXPECT_EQ (host.processor.model (0).message, "");
        EXPECT_EQ (host.processor.model (0).notice, "Could not load " + c.file.getFileName() + ": " + c.message);

        // Into an empty slot, the failed path stays with the reason.
        host.processor.clearReference (1);
        host.processor.loadReference (1, c.file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 1));
        EXPECT_EQ (host.processor.stream (1), nullptr);
        EXPECT_EQ (host.processor.model (1).message, c.message);
        EXPECT_EQ (host.processor.model (1).file, c.file);
    }
}

TEST (StreamLoading, SamplesThatAreNotNumbersPlayAsSilence)
{
    // One NaN and one infinity in a float file, mapped at 48 kHz and decoded at 44.1 kHz.
    fixtures::TempFolder temp;
    auto audio = fixtures::sine (48000, 1.0, 440.0, 0.5f);
    audio.setSample (0, 12000, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (1, 30000, std::numeric_limits<float>::infinity());
    ASSERT_TRUE (fixtures::writeAudio (temp.file ("holes.wav"), audio, 48000, 32));

    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        Host host (rate);
        ASSERT_TRUE (host.load (0, temp.file ("holes.wav"))) << host.processor.model (0).message;
        EXPECT_EQ (host.processor.stream (0)->nonFinite, 2);
        EXPECT_EQ (host.processor.model (0).flaw, "2 samples are not numbers and play as silence.");
        host.setParameter (ParameterIds::ab, 1.0f);

        // What B plays reaches the analyser untouched by the output guard.
        const ReferenceProcessor::AnalysisReader reader (host.processor);
        juce::AudioBuffer<float> fed;
        int frames = 0, notFinite = 0;
        for (int b = 0; b < (int) (rate / 512); ++b)
        {
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            host.process (block);
            while (host.processor.readAnalysis (fed))
            {
                frames += fed.getNumSamples();
                for (int ch = 2; ch < 4; ++ch)
                    for (int i = 0; i < fed.getNumSamples(); ++i)
                        notFinite += std::isfinite (fed.getSample (ch, i)) ? 0 : 1;
            }
        }
        EXPECT_GT (frames, (int) rate * 9 / 10);
        EXPECT_EQ (notFinite, 0);
    }
}

TEST (StreamLoading, TruePeakMatchesAnIndependentMeasurement)
{
    fixtures::TempFolder temp;
    const auto noise = fixtures::pinkNoise (44100, 3.0, 0.7f);
    ASSERT_TRUE (fixtures::writeAudio (temp.file ("noise.wav"), noise, 44100));
    ASSERT_TRUE (fixtures::writeAudio (temp.file ("noise.flac"), noise, 44100));

    Prepared mapped (44100);
    mapped.processor.loadReference (0, temp.file ("noise.wav"), false);
    Prepared decoded (48000);
    decoded.processor.loadReference (0, temp.file ("noise.flac"), false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (mapped.processor, 0));
    ASSERT_TRUE (fixtures::waitUntilLoaded (decoded.processor, 0));

    auto m = mapped.processor.stream (0);
    auto d = decoded.processor.stream (0);
    ASSERT_NE (m, nullptr);
    ASSERT_NE (d, nullptr);
    const auto fileSamples = readWholeFile (temp.file ("noise.wav"));
    // Each stream is measured against the samples it plays: the mapped one against the file, the
    // decoded one against its converted buffer. Conversion to 48000 Hz shifts the peaks, so
    // comparing the decoded stream with the file could not hold to 1e-9.
    EXPECT_NEAR (m->truePeak, truePeakOf (fileSamples, m->length, 44100), 1e-9);
    EXPECT_NEAR (d->truePeak, truePeakOf (d->audio, d->length, 48000), 1e-9);
    // An absolute floor, about -3.22 dB, so that the two measurements cannot agree on a value that
    // is far too low for noise scaled to 0.7.
    EXPECT_GT (m->truePeak, 20.0 * std::log10 (0.69));
}

TEST (StreamLoading, TruePeakCountsTheLastFrames)
{
    // Silence, then a quarter of the rate at 45 degrees in the last 4 frames: the samples are at
    // 0.5, the waveform peaks between them, and the oversampler must be flushed to see it.
    juce::AudioBuffer<float> ending (2, 44100);
    ending.clear();
    // The last four frames are 0.5, 0.5, -0.5, -0.5 on both channels. A steady sine through such
    // points has amplitude 0.5 / sin 45° = 0.707.
    for (int i = 0; i < 4; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ending.setSample (ch, 44100 - 4 + i, (i / 2) % 2 == 0 ? 0.5f : -0.5f);
    fixtures::TempFolder temp;
    ASSERT_TRUE (fixtures::writeAudio (temp.file ("ending.wav"), ending, 44100, 32));

    Prepared mapped (44100);
    mapped.processor.loadReference (0, temp.file ("ending.wav"), false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (mapped.processor, 0));
    auto m = mapped.processor.stream (0);
    ASSERT_NE (m, nullptr);
    EXPECT_NEAR (m->truePeak, truePeakOf (ending, m->length, 44100), 1e-9);
    // 0.55 is about -5.19 dB, whereas the samples alone give -6.02 dB. A measurement that took
    // only sample peaks, or left the final frames inside the oversampler, would stay below this
    // bound.
    EXPECT_GT (m->truePeak, 20.0 * std::log10 (0.55));
}

TEST (StreamLoading, SilentFileHasNoTruePeakAndAFlatOverview)
{
    fixtures::TempFolder temp;
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    ASSERT_TRUE (fixtures::writeAudio (temp.file ("silence.wav"), silence, 48000));

    Prepared host (48000);
    host.processor.loadReference (0, temp.file ("silence.wav"), false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
    auto s = host.processor.stream (0);
    ASSERT_NE (s, nullptr);
    // The level of zero in decibels is negative infinity, so code that computes a gain from
    // truePeak has to expect a value that is not finite.
    EXPECT_TRUE (std::isinf (s->truePeak) && s->truePeak < 0);
    const auto overview = host.processor.model (0).overview;
    ASSERT_EQ (overview.size(), 512u);
    // Silence is raised to the floor of 0.001 at each point, so the overview holds no zeros.
    for (auto v : overview)
        EXPECT_EQ (v, 0.001f);
}

TEST (StreamLoading, OverviewIsThePeakOf256FramesAtEachOf512Points)
{
    fixtures::TempFolder temp;
    // A ramp of peaks: frame i has magnitude i / length on alternating channels.
    const int length = 100000;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        // The other channel is zero at each frame, so an overview taken from one channel alone
        // would miss the peaks that fall on the other.
        audio.setSample (i % 2, i, (float) i / length);
        audio.setSample (1 - i % 2, i, 0.0f);
    }
    const auto file = temp.file ("ramp.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, audio, 48000, 32));

    Prepared host (48000);
    host.processor.loadReference (0, file, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
    const auto overview = host.processor.model (0).overview;
    ASSERT_EQ (overview.size(), 512u);
    for (int p = 0; p < 512; ++p)
    {
        // Points lie about 195 frames apart and look 256 frames ahead, so neighbours overlap. The
        // ramp rises, so the peak is the last frame of the window: point 1 starts at 195 and peaks
        // at 450. Point 511 starts at 99804 and would end at 100059, so it is cut to the last
        // frame, 99999.
        const auto start = (int64_t) length * p / 512;
        const auto last = std::min<int64_t> (start + 255, length - 1);
        EXPECT_FLOAT_EQ (overview[(size_t) p], std::max (0.001f, (float) last / length)) << p;
    }
}

TEST (StreamLoading, ALaterRequestSupersedesAndAClearEmpties)
{
    fixtures::TempFolder temp;
    // 20 s of FLAC at another rate takes real work to decode, so the second request is likely to
    // arrive while the first is still under way.
    ASSERT_TRUE (fixtures::writeAudio (temp.file ("first.flac"), channels (2, 44100, 20.0), 44100));
    ASSERT_TRUE (fixtures::writeAudio (temp.file ("second.wav"), channels (2, 48000, 1.0), 48000));

    Prepared host (48000);
    host.processor.loadReference (0, temp.file ("first.flac"), false);
    host.processor.loadReference (0, temp.file ("second.wav"), false);
    bool firstSeen = false;
    // Polls while the slot is loading to catch a brief appearance of the first file. The two are
    // told apart by length: 960000 frames for the first at the host rate, 48000 for the second.
    while (host.processor.model (0).loading)
        if (auto s = host.processor.stream (0))
            firstSeen |= s->length != 48000;
    auto s = host.processor.stream (0);
    ASSERT_NE (s, nullptr);
    EXPECT_FALSE (firstSeen);
    EXPECT_EQ (s->length, 48000);
    EXPECT_EQ (host.processor.model (0).file, temp.file ("second.wav"));

    // Slot 1 is cleared straight after its request, so its job may still run. Checking only once
    // slot 2 is ready gives a late result from that job time to show up in slot 1, where it must
    // not appear.
    host.processor.loadReference (1, temp.file ("first.flac"), false);
    host.processor.clearReference (1);
    host.processor.loadReference (2, temp.file ("second.wav"), false); // queued behind slot 1's job
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 2));
    const auto cleared = host.processor.model (1);
    EXPECT_EQ (host.processor.stream (1), nullptr);
    EXPECT_EQ (cleared.message, "");
    EXPECT_EQ (cleared.file, juce::File());
    EXPECT_FALSE (cleared.loading);
    EXPECT_TRUE (cleared.overview.empty());
}

TEST (StreamLoading, RelinkKeepsSettingsAndAFreshLoadResetsThem)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("song.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, channels (2, 48000, 10.0), 48000));

    Prepared host (48000);
    auto& p = host.processor;
    p.loadReference (0, file, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (p, 0));
    p.editSection (0, 2, 3.0, 6.0, "Build");
    p.selectSection (0, 2);
    p.setOffset (0, 4.5);
    p.setLoop (0, true);
    p.setTrim (0, -3.0f);
    // mixTrim is set on the stream itself, and each load makes a new stream. It survives the
    // relink only if the loader carries it over.
    p.stream (0)->mixTrim = -2.0f;

    // The last argument chooses between the two behaviours: true keeps the slot's settings, false
    // starts afresh.
    p.loadReference (0, file, true);
    ASSERT_TRUE (fixtures::waitUntilLoaded (p, 0));
    auto relinked = p.model (0);
    auto s = p.stream (0);
    EXPECT_EQ (relinked.section, 2);
    EXPECT_DOUBLE_EQ (relinked.sections[2].start, 3.0);
    EXPECT_DOUBLE_EQ (relinked.sections[2].end, 6.0);
    EXPECT_DOUBLE_EQ (relinked.offset, 4.5);
    EXPECT_TRUE (relinked.loop);
    EXPECT_FLOAT_EQ (s->trim, -3.0f);
    EXPECT_FLOAT_EQ (s->mixTrim, -2.0f);
    // The audio side reads playback, not the model, so both have to agree after a relink. The loop
    // bounds come from the selected section 2, 3 s to 6 s.
    EXPECT_DOUBLE_EQ (s->playback.load().loopStart, 3.0);
    EXPECT_DOUBLE_EQ (s->playback.load().loopEnd, 6.0);
    EXPECT_DOUBLE_EQ (s->playback.load().offset, 4.5);
    EXPECT_TRUE (s->playback.load().loop);

    p.loadReference (0, file, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (p, 0));
    auto fresh = p.model (0);
    s = p.stream (0);
    // -1 means that no section is selected. The loop then covers the whole file, which is why
    // loopEnd is 10 further down.
    EXPECT_EQ (fresh.section, -1);
    EXPECT_EQ (fresh.sections[2].name, "Build");
    EXPECT_DOUBLE_EQ (fresh.sections[2].end, 0.0);
    EXPECT_DOUBLE_EQ (fresh.offset, 0.0);
    EXPECT_FALSE (fresh.loop);
    EXPECT_FLOAT_EQ (s->trim, 0.0f);
    EXPECT_FLOAT_EQ (s->mixTrim, 0.0f);
    EXPECT_DOUBLE_EQ (s->playback.load().loopEnd, 10.0);
}

TEST (StreamLoading, ATruncatedWavLastsAsLongAsTheFramesItHolds)
{
    // The header promises 2 s; only the first 1.25 s of frames are there, as a bounce cut short
    // leaves a file.
    fixtures::TempFolder temp;
    const auto file = temp.file ("cut.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, channels (2, 48000, 2.0), 48000, 16));
    // 0.75 s is 36000 frames of 4 bytes, so 144000 bytes are cut from the end and 60000 frames
    // remain.
    const int64_t missingBytes = (int64_t) (0.75 * 48000) * 4; // 16-bit stereo frames
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), file.getSize() - missingBytes), 0);

    for (const double hostRate : { 48000.0, 44100.0 }) // mapped, then decoded
    {
        SCOPED_TRACE (hostRate);
        Prepared host (hostRate);
        host.processor.loadReference (0, file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
        auto s = host.processor.stream (0);
        ASSERT_NE (s, nullptr) << host.processor.model (0).message;
        EXPECT_EQ (s->mapped != nullptr, hostRate == 48000.0);
        EXPECT_NEAR (s->duration, 1.25, 1e-9);
        // Both ways of loading must count the frames that are present: 60000 when mapped, 55125
        // when decoded at 44100 Hz.
        EXPECT_EQ (s->length, (int64_t) std::ceil (1.25 * hostRate));
        EXPECT_NEAR (host.processor.model (0).duration, 1.25, 1e-9);
        EXPECT_NEAR (s->playback.load().loopEnd, 1.25, 1e-9);       // a whole-file loop turns at the last frame
        // With the promised 2 s as its span, the last point would lie past the real audio and show
        // only the floor.
        EXPECT_GT (host.processor.model (0).overview.back(), 0.1f); // the overview spans the frames
    }
}

TEST (StreamLoading, MappedReferencesPlayFromNamelessCopiesThatGoWithThem)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("song.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, channels (2, 48000, 1.0), 48000));
    const auto cache = PrivateCopy::defaultFolder();
    {
        // The scope ends before the final counts, because the mapping of slot 1 lasts until the
        // processor goes.
        Prepared host (48000);
        host.processor.loadReference (0, file, false);
        host.processor.loadReference (1, file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
        ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 1));
        {
            // This pointer shares ownership of the stream. The inner scope releases it before
            // clearReference, since otherwise it would hold the mapping open and the count would
            // not fall to 1.
            const auto s = host.processor.stream (0);
            ASSERT_NE (s, nullptr);
            ASSERT_NE (s->copy, nullptr);
            EXPECT_EQ (s->copy->size(), file.getSize());
            EXPECT_EQ (s->mapped->getFile(), s->copy->file());
        }
        // The same file in two slots gives two mappings, one for each stream, so clearing one slot
        // leaves the other playing.
        EXPECT_EQ (copyTesting::mappingsUnder (cache), 2);
        EXPECT_EQ (copyTesting::entriesIn (cache), 0); // the copies have no names

        host.processor.clearReference (0);
        EXPECT_EQ (copyTesting::mappingsUnder (cache), 1);
    }
    EXPECT_EQ (copyTesting::mappingsUnder (cache), 0);
    EXPECT_EQ (copyTesting::entriesIn (cache), 0);
}

TEST (StreamLoading, InstancesShareOneCopyOfAnUnchangedFile)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("song.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, channels (2, 48000, 1.0), 48000));
    const auto cache = PrivateCopy::defaultFolder();
    {
        Prepared first (48000), second (48000);
        // One after the other, as a session opens its instances.
        first.processor.loadReference (0, file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (first.processor, 0));
        second.processor.loadReference (2, file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (second.processor, 2));
        const auto a = first.processor.stream (0), b = second.processor.stream (2);
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (a->copy, b->copy);
        EXPECT_EQ (copyTesting::mappingsUnder (cache), 2);
        EXPECT_EQ (copyTesting::copiesMappedUnder (cache), 1);

        // Bounced again: the next load copies the new file; the old copy plays on where it plays.
        ASSERT_TRUE (fixtures::writeAudio (file, channels (2, 48000, 2.0), 48000));
        second.processor.loadReference (1, file, false);
        ASSERT_TRUE (fixtures::waitUntilLoaded (second.processor, 1));
        const auto c = second.processor.stream (1);
        ASSERT_NE (c, nullptr);
        EXPECT_NE (c->copy, a->copy);
        EXPECT_EQ (c->length, 96000);
        EXPECT_EQ (copyTesting::copiesMappedUnder (cache), 2);
    }
    EXPECT_EQ (copyTesting::mappingsUnder (cache), 0);
    EXPECT_EQ (copyTesting::descriptorsUnder (cache), 0);
    EXPECT_EQ (copyTesting::entriesIn (cache), 0);
}

TEST (StreamLoadingConcurrency, InstancesLoadingTheSameFileAtOnceShareOneCopy)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("song.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, channels (2, 48000, 30.0), 48000));
    const auto cache = PrivateCopy::defaultFolder();
    {
        Prepared first (48000), second (48000), third (48000);
        for (auto* p : { &first, &second, &third })
            p->processor.loadReference (0, file, false);
        for (auto* p : { &first, &second, &third })
            ASSERT_TRUE (fixtures::waitUntilLoaded (p->processor, 0));
        const auto a = first.processor.stream (0), b = second.processor.stream (0), c = third.processor.stream (0);
        ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
        ASSERT_NE (a->copy, nullptr);
        EXPECT_EQ (a->copy, b->copy);
        EXPECT_EQ (a->copy, c->copy);
        EXPECT_EQ (copyTesting::copiesMappedUnder (cache), 1);
    }
    EXPECT_EQ (copyTesting::mappingsUnder (cache), 0);
    EXPECT_EQ (copyTesting::descriptorsUnder (cache), 0);
}

TEST (StreamLoading, WithoutRoomForACopyAWavAtTheHostRateIsDecoded)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("song.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, channels (2, 48000, 1.0), 48000));
    const auto blocked = temp.file ("not a folder"); // the cache folder cannot be made under a file
    ASSERT_TRUE (blocked.create().wasOk());
    // The variable must be set before the load, which looks up the cache folder. With no place for
    // a copy, the loader decodes the file into memory and does not map the original.
    const copyTesting::ScopedVariable cache ("XDG_CACHE_HOME", blocked.getFullPathName());

    Prepared host (48000);
    host.processor.loadReference (0, file, false);
    ASSERT_TRUE (fixtures::waitUntilLoaded (host.processor, 0));
    const auto s = host.processor.stream (0);
    ASSERT_NE (s, nullptr) << host.processor.model (0).message;
    EXPECT_EQ (s->mapped, nullptr);
    EXPECT_EQ (s->audio.getNumSamples(), 48000);
    EXPECT_NEAR (s->audio.getMagnitude (1, 0, 48000), 0.4f, 0.001f);
}

// Plays B from a loaded WAV while the original is cut short and then rewritten in place, as a
// DAW bouncing the file again does; returns 0 when every block played what was loaded.
int playWhileTheFileChanges()
{
    constexpr double rate = 48000.0;
    fixtures::TempFolder temp;
    const auto file = temp.file ("bounce.wav");
    const auto loaded = channels (2, rate, 3.0);
    if (! fixtures::writeAudio (file, loaded, rate, 32))
        return 10;

    int wrong = 0;
    {
        Host host (rate);
        if (! host.load (0, file))
            return 11;
        host.setParameter (ParameterIds::ab, 1.0f);

        juce::AudioBuffer<float> block (2, 512);
        auto play = [&] (int blocks) {
            for (int b = 0; b < blocks; ++b)
            {
                // Read before process, so that it names the first frame of this block and the
                // output can be compared frame by frame. The three runs take 180 blocks, 92160
                // frames, which fits within the 144000 frames of the 3 s file.
                const auto start = (int) std::llround (host.head.seconds * rate);
                block.clear();
                host.process (block);
                if (start < 4800)
                    continue; // B still fading in
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        wrong += std::abs (block.getSample (ch, i) - loaded.getSample (ch, start + i)) > 1e-4f ? 1 : 0;
            }
        };
        play (60);

        // Points into the string held by file, so it stays valid only as long as file does.
        const auto path = file.getFullPathName().toRawUTF8();
        // Leaves 100 bytes of the file. Reading a mapped page that now lies beyond the end of its
        // file raises SIGBUS, so playback straight from the original would end the process here.
        if (::truncate (path, 100) != 0)
            return 12;
        play (60);

        const auto other = temp.file ("other.wav");
        juce::MemoryBlock bytes;
        if (! fixtures::writeAudio (other, fixtures::pinkNoise (rate, 5.0, 0.9f), rate, 16)
            || ! other.loadFileAsData (bytes))
            return 13;
        // Opens the same file and empties it, where a replacement by renaming would leave the old
        // content to whoever has it mapped. A mapping of the original would therefore see the
        // noise, which differs from the loaded sines by far more than 1e-4.
        const int fd = ::open (path, O_WRONLY | O_TRUNC);
        const bool written = fd >= 0 && ::write (fd, bytes.getData(), bytes.getSize()) == (ssize_t) bytes.getSize();
        if (fd >= 0)
            ::close (fd);
        if (! written)
            return 14;
        play (60);
    }
    if (wrong > 0)
    {
        std::fprintf (stderr, "%d samples differ from the loaded audio\n", wrong);
        return 1;
    }
    // The exit code tells the cases apart: 1 for wrong samples, 2 for entries left in the copy
    // folder, 10 to 14 for a step of the setup that failed.
    return copyTesting::entriesIn (PrivateCopy::defaultFolder()) == 0 ? 0 : 2;
}

// In a child process: a SIGBUS fails the test rather than ending the test run. The child leaves
// at once, with JUCE's singletons still standing.
TEST (StreamLoadingDeathTest, AFileChangedOnDiskKeepsPlayingWhatWasLoaded)
{
    // In this style the child runs the test program anew and does not continue from a bare fork,
    // which matters when the parent already has other threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (::_exit (playWhileTheFileChanges()), ::testing::ExitedWithCode (0), "");
}

std::atomic<std::thread::id> audioThreadId;
std::atomic<int> destroyedOnAudioThread { 0 };

// Runs on whichever thread destroys a stream and counts only the audio thread. Freeing memory or
// unmapping a file there could stall playback.
void recordDestroyingThread()
{
    if (std::this_thread::get_id() == audioThreadId.load())
        destroyedOnAudioThread.fetch_add (1);
}

TEST (StreamLoadingConcurrency, AudioThreadReadsWhileSlotsAreLoadedAndCleared)
{
    fixtures::TempFolder temp;
    const juce::File files[] = { temp.file ("a.wav"), temp.file ("b.flac"), temp.file ("c.aiff") };
    ASSERT_TRUE (fixtures::writeAudio (files[0], channels (2, 48000, 0.5), 48000));
    ASSERT_TRUE (fixtures::writeAudio (files[1], channels (2, 44100, 0.3), 44100));
    ASSERT_TRUE (fixtures::writeAudio (files[2], channels (1, 48000, 0.4), 48000));

    // Weak pointers record which streams existed without keeping them alive. Shared ones would
    // delay destruction and defeat both the thread count and the final check for expired streams.
    std::vector<std::weak_ptr<Stream>> seen[3];   // by the audio thread, per slot
    std::vector<std::weak_ptr<Stream>> published; // by the message thread
    // Set before the processor exists and reset after it is gone, so that streams released by its
    // destructor are observed too.
    Stream::destructionObserver = recordDestroyingThread;
    destroyedOnAudioThread = 0;
    bool allLoaded = true;
    {
        Prepared host (48000);
        auto& p = host.processor;
        std::atomic<bool> stop { false };
        std::atomic<int64_t> rounds { 0 };
        std::thread audio ([&] {
            audioThreadId = std::this_thread::get_id();
            // Holds the latest stream of each slot until the next round replaces it. When a slot
            // changes, the old reference is dropped on this thread, so the processor has to keep
            // its own reference for longer.
            std::shared_ptr<Stream> held[3];
            float frame[2] = {};
            while (! stop)
            {
                for (int slot = 0; slot < 3; ++slot)
                {
                    held[slot] = p.stream (slot); // the last holder here must never free it
                    if (auto& s = held[slot]; s != nullptr && s->length > 0)
                    {
                        // Notes a stream only when it differs from the last one noted. An expired
                        // entry locks to null, so a new stream at a reused address is still noted.
                        if (seen[slot].empty() || seen[slot].back().lock() != s)
                            seen[slot].push_back (s);
                        // Reads the middle frame so that the sample memory itself is touched, not
                        // just the stream object. A length above 0 keeps the index in range.
                        const auto k = (int64_t) (s->length / 2);
                        if (s->mapped != nullptr)
                            s->mapped->getSample (k, frame);
                        else
                            frame[0] = s->audio.getSample (0, (int) k);
                    }
                }
                rounds.fetch_add (1);
            }
        });

        // Two full rounds after a publication have read the published stream.
        auto waitForAudioThread = [&] {
            // The round in progress may already have passed the changed slot, so one more count
            // proves nothing. From 10, the current round ends at 11 and a round begun after the
            // change ends at 12. The wait gives up after about 30 s.
            const auto target = rounds.load() + 2;
            for (int waited = 0; rounds.load() < target && waited < 30000; ++waited)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        };

        // A fixed number of requests, each waited for; some are superseded by the next at once.
        for (int i = 0; i < 24 && allLoaded; ++i)
        {
            const int slot = i % 3;
            // Clears the slot at i = 3, 7, 11, 15, 19 and 23. The other 18 steps load a file, and
            // each is expected to publish one stream that lasts.
            if (i % 4 == 3)
            {
                p.clearReference (slot);
            }
            else
            {
                // At i = 0, 5, 10 and 20 a request for another file goes first and is superseded
                // at once. Step 15 is a clear, so it does not come here.
                if (i % 5 == 0)
                    p.loadReference (slot, files[(i + 1) % 3], false);
                p.loadReference (slot, files[(i / 3) % 3], (i & 1) != 0);
            }
            allLoaded = fixtures::waitUntilLoaded (p, slot);
            if (auto s = p.stream (slot))
                published.push_back (s);
            waitForAudioThread();
        }
        stop = true;
        // The thread uses p, seen and rounds by reference, so it has to end before they go. After
        // the join, seen can be read without a lock.
        audio.join();
    }
    Stream::destructionObserver = nullptr;

    // Checked only here, because a fatal assertion inside the scope would return with the thread
    // still running, and destroying a joinable std::thread ends the program.
    ASSERT_TRUE (allLoaded);
    EXPECT_EQ (destroyedOnAudioThread.load(), 0);
    EXPECT_EQ (published.size(), 18u);
    // The streams have expired by now and would all lock to null, so lock cannot compare them.
    // owner_before compares the ownership records instead: when neither comes before the other,
    // both pointers refer to the same stream.
    auto wasSeen = [&] (const std::weak_ptr<Stream>& w) {
        for (const auto& list : seen)
            for (const auto& v : list)
                if (! v.owner_before (w) && ! w.owner_before (v))
                    return true;
        return false;
    };
    for (const auto& w : published)
        EXPECT_TRUE (wasSeen (w));
    for (const auto& list : seen)
        for (const auto& w : list)
            EXPECT_TRUE (w.expired()); // nothing outlives the processor
}
} // namespace
