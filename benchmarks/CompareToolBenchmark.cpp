// The comparison tool on a 5-minute mix and reference, as a whole process, against the bare
// libebur128 passes that its work implies: the full meter measurement of both sides and the
// whole-file true peak of the reference.

#include "BenchmarkAudio.h"
#include "BenchmarkTiming.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int meterMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                        | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;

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
    const auto mix = bench::music (rate, 300.0, 0.8f, 1), reference = bench::music (rate, 300.0, 0.5f, 2);
    juce::WavAudioFormat wav;
    bench::write (wav, mixFile, mix, rate);
    bench::write (wav, referenceFile, reference, rate);
    const auto mixFrames = bench::interleave (mix), referenceFrames = bench::interleave (reference);

    const double bare = timing::medianSeconds ([&]
    {
        bench::pass (mixFrames, rate, meterMode);
        bench::pass (referenceFrames, rate, meterMode);
        bench::pass (referenceFrames, rate, EBUR128_MODE_TRUE_PEAK);
    }, 3);
    const double tool = runTool (mixFile, referenceFile);

    std::printf ("\ncompare on a 5-minute mix at 48 kHz, median of 3 runs\n");
    timing::row ("baseline: bare libebur128 passes (meters x2, true peak)", bare, bare);
    timing::row ("compare MIX REFERENCE (whole process, wall time)", tool, bare);
    folder.deleteRecursively();
    return 0;
}
