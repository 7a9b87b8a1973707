// Cost of the processing block per sample, 512-sample blocks at 48 kHz, on the audio thread's
// own processor time (the meter worker and the read-ahead are the instance benchmark's),
// against a loop that copies the block with a gain and against a bare cascade of the biquads the
// heaviest path runs, and the real-time factor of the heaviest case on one core.

#include "BenchmarkAudio.h"
#include "BenchmarkTiming.h"
#include "CpuClock.h"
#include "common/FakePlayHead.h"
#include "processor/ReferenceProcessor.h"

#include <juce_events/juce_events.h>

#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int blocks = 400; // about 4.3 s of audio per run, inside the meter queue

// Uniform noise in [-0.3, 0.3). The fixed seed repeats the same samples on every launch, and one
// generator runs on through both channels, so left and right differ.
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
    double goal = 0.0; // at most this many times the bare biquads
};

// The biquads of the heaviest path, bare, as JUCE runs them: the K-weighting of both sides (two
// sections on each of four channels) and the 48 dB/oct band (eight sections on each of two).
double bareBiquads (const juce::AudioBuffer<float>& mix)
{
    using Filter = juce::dsp::IIR::Filter<float>;
    using Design = juce::dsp::IIR::Coefficients<float>;
    std::vector<Filter> weighting, band;
    for (int ch = 0; ch < 4; ++ch)
    {
        weighting.emplace_back (Design::makeHighShelf (rate, 1500.0, 0.71, 1.58));
        weighting.emplace_back (Design::makeHighPass (rate, 38.0, 0.5));
    }
    for (int k = 0; k < 16; ++k)
        band.emplace_back (k % 2 == 0 ? Design::makeHighPass (rate, 200.0, 0.6)
                                      : Design::makeLowPass (rate, 2000.0, 0.6));

    juce::AudioBuffer<float> io (4, block);
    return timing::medianTime (
        cpuClock::thisThread,
        [&] {
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 4; ++ch)
                    io.copyFrom (ch, 0, mix, ch % 2, (b * block) % (mix.getNumSamples() - block), block);
                juce::dsp::AudioBlock<float> all (io);
                for (size_t f = 0; f < weighting.size(); ++f)
                {
                    auto channel = all.getSingleChannelBlock (f / 2);
                    weighting[f].process (juce::dsp::ProcessContextReplacing<float> (channel));
                }
                for (size_t f = 0; f < band.size(); ++f)
                {
                    auto channel = all.getSingleChannelBlock (f / 8);
                    band[f].process (juce::dsp::ProcessContextReplacing<float> (channel));
                }
            }
        },
        5);
}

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
    const double seconds = timing::medianTime (
        cpuClock::thisThread,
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
    const double baseline = timing::medianTime (
        cpuClock::thisThread,
        [&] {
            for (int b = 0; b < blocks; ++b)
                for (int ch = 0; ch < 2; ++ch)
                    io.copyFrom (ch, 0, mix.getReadPointer (ch, (b * block) % (mix.getNumSamples() - block)), block,
                                 0.9f);
        },
        5);
    const double biquads = bareBiquads (mix);

    // The goals, set where the bare biquads cost 60 ns a sample: 20, 40 and 60 ns.
    const Case cases[] = {
        { "A, neutral (pass-through)", false, false, false, 1.0 / 3.0 },
        { "B audible", true, false, false, 2.0 / 3.0 },
        { "B audible, 48 dB/oct solo, Side listening", true, true, false, 1.0 },
        { "B audible, solo, Side, safe match every 200 blocks", true, true, true, 1.0 },
    };
    const auto perSample = [] (double seconds) { return seconds / (blocks * block) * 1e9; };

    const double audioSeconds = blocks * block / rate;
    std::printf ("processBlock, %d blocks of %d samples at 48 kHz (%.1f s of audio), median of 5 runs of the audio\n"
                 "thread's processor time; ratios against the copy with a gain\n",
                 blocks, block, audioSeconds);
    char note[112];
    std::snprintf (note, sizeof note, "%.1f ns/sample", perSample (baseline));
    timing::row ("baseline: copy the block with a gain", baseline, baseline, note);
    std::snprintf (note, sizeof note, "%.1f ns/sample", perSample (biquads));
    timing::row ("baseline: the heaviest path's 24 biquads, bare", biquads, baseline, note);
    double heaviest = 0.0;
    for (const auto& c : cases)
    {
        const double seconds = run (c, temp.getFile(), mix);
        heaviest = std::max (heaviest, seconds);
        std::snprintf (note, sizeof note, "%.1f ns/sample, %.2fx the bare biquads (goal: at most %.2fx)",
                       perSample (seconds), seconds / biquads, c.goal);
        timing::row (c.name, seconds, baseline, note);
    }
    std::printf ("real-time factor of the heaviest case on one core: %.0fx (goal: at least 330x)\n",
                 audioSeconds / heaviest);
    return 0;
}
