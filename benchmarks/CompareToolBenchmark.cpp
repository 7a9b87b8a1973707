// The comparison tool on a 5-minute mix and reference, as a whole process, against the bare
// libebur128 passes that its work implies: the full meter measurement of both sides and the
// whole-file true peak of the reference.

#include "BenchmarkTiming.h"

#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int meterMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                        | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;

juce::AudioBuffer<float> music (float gain, juce::int64 seed)
{
    juce::AudioBuffer<float> out (2, (int) (rate * 300.0));
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
    {
        float smooth = 0.0f;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            smooth = 0.9f * smooth + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
            out.setSample (ch, i, gain * (0.5f * smooth + 0.2f * std::sin (0.01f * (float) (i % 100000))));
        }
    }
    return out;
}

std::vector<float> interleave (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> out ((size_t) audio.getNumSamples() * 2);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            out[(size_t) (2 * i + ch)] = audio.getSample (ch, i);
    return out;
}

void pass (const std::vector<float>& frames, int mode)
{
    auto* st = ebur128_init (2, (unsigned long) rate, mode);
    const size_t n = frames.size() / 2;
    for (size_t start = 0; start < n; start += 4096)
        ebur128_add_frames_float (st, frames.data() + 2 * start, std::min<size_t> (4096, n - start));
    double value = 0.0;
    ebur128_loudness_global (st, &value);
    ebur128_destroy (&st);
}

void write (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

double runTool (const juce::File& mix, const juce::File& reference)
{
    return timing::medianSeconds ([&]
    {
        juce::ChildProcess tool;
        tool.start (juce::StringArray { PELINQUART_COMPARE_TOOL, mix.getFullPathName(), reference.getFullPathName() });
        tool.readAllProcessOutput();
        tool.waitForProcessToFinish (600000);
    }, 3);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelinquart-bench", "");
    folder.createDirectory();
    const auto mixFile = folder.getChildFile ("mix.wav"), referenceFile = folder.getChildFile ("reference.wav");

    std::printf ("Writing a 5-minute mix and reference...\n");
    const auto mix = music (0.8f, 1), reference = music (0.5f, 2);
    write (mixFile, mix);
    write (referenceFile, reference);
    const auto mixFrames = interleave (mix), referenceFrames = interleave (reference);

    const double bare = timing::medianSeconds ([&]
    {
        pass (mixFrames, meterMode);
        pass (referenceFrames, meterMode);
        pass (referenceFrames, EBUR128_MODE_TRUE_PEAK);
    }, 3);
    const double tool = runTool (mixFile, referenceFile);

    std::printf ("\ncompare on a 5-minute mix at 48 kHz, median of 3 runs\n");
    timing::row ("baseline: bare libebur128 passes (meters x2, true peak)", bare, bare);
    timing::row ("compare MIX REFERENCE (whole process, wall time)", tool, bare);
    folder.deleteRecursively();
    return 0;
}
