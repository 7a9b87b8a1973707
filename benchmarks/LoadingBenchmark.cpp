// Loading a reference: a 5-minute 48 kHz 24-bit WAV at a 48 kHz host (mapped) against the bare
// true-peak pass over the same samples, and a 5-minute 44.1 kHz FLAC at a 48 kHz host (decoded
// and resampled) against decoding the file alone with the framework's reader.

#include "BenchmarkAudio.h"
#include "BenchmarkTiming.h"
#include "processor/ReferenceProcessor.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace
{
constexpr double programmeSeconds = 300.0;

struct LoadFigures
{
    double seconds = 0.0;
    size_t retainedHeap = 0, peakHeap = 0;
};

LoadFigures load (const juce::File& file, double hostRate)
{
    LoadFigures figures;
    auto processor = std::make_unique<ReferenceProcessor>();
    processor->prepareToPlay (hostRate, 512);
    const auto before = timing::heapInUse();
    const auto start = std::chrono::steady_clock::now();
    processor->loadReference (0, file, false);
    while (processor->model (0).loading)
    {
        figures.peakHeap = std::max (figures.peakHeap, timing::heapInUse() - std::min (before, timing::heapInUse()));
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    figures.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    figures.retainedHeap = timing::heapInUse() - std::min (before, timing::heapInUse());
    if (processor->stream (0) == nullptr)
        std::printf ("load failed: %s\n", processor->model (0).message.toRawUTF8());
    return figures;
}

LoadFigures medianLoad (const juce::File& file, double hostRate)
{
    std::vector<LoadFigures> runs;
    load (file, hostRate); // warm the page cache
    for (int i = 0; i < 5; ++i)
        runs.push_back (load (file, hostRate));
    std::sort (runs.begin(), runs.end(), [] (auto& a, auto& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelinquart-bench", "");
    folder.createDirectory();
    const auto wavFile = folder.getChildFile ("five minutes.wav");
    const auto flacFile = folder.getChildFile ("five minutes.flac");

    std::printf ("Writing 5-minute test files...\n");
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    bench::write (wav, wavFile, bench::music (48000.0, programmeSeconds, 1.0f, 5), 48000.0);
    bench::write (flac, flacFile, bench::music (44100.0, programmeSeconds, 1.0f, 5), 44100.0);

    // Baseline 1: the true-peak pass alone over the samples of the WAV, already in memory.
    std::vector<float> interleaved;
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavFile));
        juce::AudioBuffer<float> all (2, (int) reader->lengthInSamples);
        reader->read (&all, 0, all.getNumSamples(), 0, true, true);
        interleaved = bench::interleave (all);
    }
    const double truePeakOnly = timing::medianSeconds ([&] { bench::pass (interleaved, 48000.0, EBUR128_MODE_TRUE_PEAK); }, 5);
    interleaved = {};

    // Baseline 2: decoding the FLAC alone with the framework's reader.
    const double decodeOnly = timing::medianSeconds ([&]
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (flacFile));
        juce::AudioBuffer<float> chunk (2, 4096);
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += 4096)
            reader->read (&chunk, 0, 4096, start, true, true);
    }, 5);

    const auto mapped = medianLoad (wavFile, 48000.0);
    const auto decoded = medianLoad (flacFile, 48000.0);

    std::printf ("\nLoading a 5-minute stereo reference, median of 5 runs\n");
    timing::row ("baseline: true-peak pass over the WAV's samples", truePeakOnly, truePeakOnly);
    char note[128];
    std::snprintf (note, sizeof note, "goal x1.15; heap kept %.1f MB", mapped.retainedHeap / 1e6);
    timing::row ("load 48 kHz WAV at 48 kHz (mapped)", mapped.seconds, truePeakOnly, note);
    std::printf ("\n");
    timing::row ("baseline: decode the 44.1 kHz FLAC alone", decodeOnly, decodeOnly);
    std::snprintf (note, sizeof note, "heap kept %.1f MB, peak %.1f MB", decoded.retainedHeap / 1e6, decoded.peakHeap / 1e6);
    timing::row ("load 44.1 kHz FLAC at 48 kHz (decode, resample, true peak)", decoded.seconds, decodeOnly, note);

    folder.deleteRecursively();
    return 0;
}
