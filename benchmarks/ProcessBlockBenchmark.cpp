// Cost of the processing block per sample, 512-sample blocks at 48 kHz, against a loop that
// only copies the block, and the real-time factor of the heaviest case on one core.

#include "BenchmarkAudio.h"
#include "BenchmarkTiming.h"
#include "common/FakePlayHead.h"
#include "processor/ReferenceProcessor.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int blocks = 400; // about 4.3 s of audio per run, inside the meter queue

juce::AudioBuffer<float> noise (int frames, juce::int64 seed)
{
    juce::AudioBuffer<float> out (2, frames);
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            out.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
    return out;
}

struct Case
{
    const char* name;
    bool b = false, solo = false, matching = false;
};

double run (const Case& c, const juce::File& reference, const juce::AudioBuffer<float>& mix)
{
    ReferenceProcessor p;
    FakePlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (rate, block);
    p.loadReference (0, reference, false);
    while (p.model (0).loading)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    p.set (ParameterIds::ab, c.b ? 1.0f : 0.0f);
    p.set (ParameterIds::filter, c.solo ? 1.0f : 0.0f);
    p.set (ParameterIds::monitor, (float) (c.solo ? MonitorMode::side : MonitorMode::stereo));
    p.safeComparison = c.matching;

    juce::AudioBuffer<float> io (2, block);
    juce::MidiBuffer midi;
    int next = 0;
    const double seconds = timing::medianSeconds (
        [&] {
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    io.copyFrom (ch, 0, mix, ch, (next * block) % (mix.getNumSamples() - block), block);
                ++next;
                head.seconds = next * block / rate;
                if (c.matching && next % 200 == 0)
                    p.matchRequested = true;
                p.processBlock (io, midi);
            }
        },
        5, [&] { p.meters.waitUntilCaughtUp (30000); });
    p.setPlayHead (nullptr);
    return seconds;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto mix = noise (block * 256, 1);

    // A reference the processor maps, as a WAV at the host rate is.
    juce::TemporaryFile temp (".wav");
    {
        juce::WavAudioFormat wav;
        auto stream = temp.getFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        stream.release();
        const auto audio = noise ((int) rate * 30, 2);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::AudioBuffer<float> io (2, block);
    const double baseline = timing::medianSeconds (
        [&] {
            for (int b = 0; b < blocks; ++b)
                for (int ch = 0; ch < 2; ++ch)
                    io.copyFrom (ch, 0, mix, ch, (b * block) % (mix.getNumSamples() - block), block);
        },
        5);

    const Case cases[] = {
        { "A, neutral (pass-through)" },
        { "B audible", true },
        { "B audible, 48 dB/oct solo, Side listening", true, true },
        { "B audible, solo, Side, safe match every 200 blocks", true, true, true },
    };

    const double audioSeconds = blocks * block / rate;
    std::printf ("processBlock, %d blocks of %d samples at 48 kHz (%.1f s of audio), median of 5 runs\n", blocks, block,
                 audioSeconds);
    timing::row ("baseline: copy the block", baseline, baseline);
    double heaviest = 0.0;
    for (const auto& c : cases)
    {
        const double seconds = run (c, temp.getFile(), mix);
        heaviest = std::max (heaviest, seconds);
        char note[64];
        std::snprintf (note, sizeof note, "%.1f ns/sample", seconds / (blocks * block) * 1e9);
        timing::row (c.name, seconds, baseline, note);
    }
    std::printf ("real-time factor of the heaviest case on one core: %.0fx (goal: at least 200x)\n",
                 audioSeconds / heaviest);
    return 0;
}
