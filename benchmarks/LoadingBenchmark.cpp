// Loading a reference: a 5-minute 48 kHz 24-bit WAV at a 48 kHz host (mapped) against the bare
// true-peak pass over the same samples, and a 5-minute 44.1 kHz FLAC at a 48 kHz host (decoded
// and converted with libsoxr) against decoding the file alone with the framework's reader and
// against the same load with the framework's resampling source, the converter used before. Then
// 5- and 60-minute WAVs loaded through their private copy against mapping the original in place,
// with the file in the page cache (warm) and read from the disk (cold). With "hostile" as its
// argument: the heap that the 5-minute WAV takes with a label chunk of length 0 (which the
// framework's reader takes for a label as long as the rest of the file) against the plain WAV,
// and the disk that the private copies of two instances of one reference hold against one.

#include "BenchmarkAudio.h"
#include "CpuClock.h"
#include "BenchmarkTiming.h"
#include "metering/TruePeakMeter.h"
#include "processor/PrivateCopy.h"
#include "processor/ReferenceProcessor.h"
#include "processor/Resampler.h"
#include "processor/StreamLoader.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double programmeSeconds = 300.0;

struct LoadFigures
{
    double seconds = 0.0;
    size_t retainedHeap = 0, peakHeap = 0;
};

// Drops the file from the page cache, so that the next read goes to the disk.
void evict (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync (fd);
    ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close (fd);
}

LoadFigures load (const juce::File& file, double hostRate, bool cold = false)
{
    if (cold)
        evict (file);
    LoadFigures figures;
    auto processor = std::make_unique<ReferenceProcessor>();
    processor->prepareToPlay (hostRate, 512);
    const auto before = timing::heapInUse();
    const auto start = std::chrono::steady_clock::now();
    processor->loadReference (0, file, false);
    while (processor->model (0).loading)
    {
        // Read once: the loader thread allocates in between, and a second reading could underflow.
        const auto inUse = timing::heapInUse();
        figures.peakHeap = std::max (figures.peakHeap, inUse - std::min (before, inUse));
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    figures.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto inUse = timing::heapInUse();
    figures.retainedHeap = inUse - std::min (before, inUse);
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
    return timing::medianBy (std::move (runs), [] (const LoadFigures& run) { return run.seconds; });
}

// The loader's overview reads: 256 frames at each of 512 points.
void readOverview (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> frames (2, 256);
    for (int i = 0; i < 512; ++i)
        reader.read (&frames, 0, 256, reader.lengthInSamples * i / 512, true, true);
}

// The loader's whole-file true-peak pass, with its meter, over frames that `read` puts into a
// 2-channel chunk.
void truePeakPass (juce::int64 length, double rate,
                   const std::function<void (juce::AudioBuffer<float>&, juce::int64 start, int n)>& read)
{
    TruePeakMeter meters[2];
    for (auto& m : meters)
        m.prepare (rate);
    juce::AudioBuffer<float> chunk (2, 4096);
    for (juce::int64 start = 0; start < length; start += 4096)
    {
        const int n = (int) std::min<juce::int64> (4096, length - start);
        read (chunk, start, n);
        for (int ch = 0; ch < 2; ++ch)
            meters[ch].process (chunk.getReadPointer (ch), n);
    }
    const float silence[32] = {};
    for (auto& m : meters)
        m.process (silence, 32);
}

// The load of a WAV at the host rate before private copies: the original mapped where it lies,
// its overview and its true-peak pass read through that mapping.
void mapInPlace (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    readOverview (*reader);

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (
        juce::WavAudioFormat().createMemoryMappedReader (file));
    mapped->mapEntireFile();
    truePeakPass (mapped->lengthInSamples, mapped->sampleRate,
                  [&] (auto& chunk, juce::int64 start, int n) { mapped->read (&chunk, 0, n, start, true, true); });
}

// The baseline only: the converter that decoded loads used before libsoxr, the framework's
// resampling source (a two-pole filter and linear interpolation), filled 4096 frames at a time.
void resampleAsBefore (juce::AudioSource& input, double ratio, double hostRate, juce::AudioBuffer<float>& out)
{
    juce::ResamplingAudioSource resampler (&input, false, 2);
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (4096, hostRate);
    for (int start = 0; start < out.getNumSamples(); start += 4096)
        resampler.getNextAudioBlock (
            juce::AudioSourceChannelInfo (&out, start, std::min (4096, out.getNumSamples() - start)));
    resampler.releaseResources();
}

// A whole decoded load as it was with that converter: overview, conversion, true-peak pass.
void loadAsBefore (const juce::File& file, double hostRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    readOverview (*reader);
    const double ratio = reader->sampleRate / hostRate;
    juce::AudioBuffer<float> audio (2,
                                    (int) std::ceil ((double) reader->lengthInSamples * hostRate / reader->sampleRate));
    juce::AudioFormatReaderSource source (reader.release(), true);
    resampleAsBefore (source, ratio, hostRate, audio);
    truePeakPass (audio.getNumSamples(), hostRate, [&] (auto& chunk, juce::int64 start, int n) {
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom (ch, 0, audio, ch, (int) start, n);
    });
}

// Each converter alone, over decoded samples already in memory.
void convertInMemory (juce::AudioBuffer<float>& input, double fileRate, double hostRate, bool before)
{
    juce::AudioBuffer<float> out (2, (int) std::ceil (input.getNumSamples() * hostRate / fileRate));
    if (before)
    {
        juce::MemoryAudioSource source (input, false);
        resampleAsBefore (source, fileRate / hostRate, hostRate, out);
        return;
    }
    Resampler resampler (fileRate, hostRate, 2);
    juce::AudioBuffer<float> chunk (2, 4096);
    int written = 0;
    for (int start = 0; start < input.getNumSamples(); start += 4096)
    {
        const int n = std::min (4096, input.getNumSamples() - start);
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom (ch, 0, input, ch, start, n);
        resampler.process (chunk, n, out, written);
    }
    resampler.finish (out, written);
}

// Wall time into `times`; with `cpu`, also the processor time of this thread, which a busy
// machine does not stretch as it stretches the wall time.
void timeInto (std::vector<double>& times, const std::function<void()>& work, std::vector<double>* cpu = nullptr)
{
    const auto cpuStart = cpuClock::thisThread();
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    if (cpu != nullptr)
        cpu->push_back (cpuClock::thisThread() - cpuStart);
}

// Decoding alone, then the load of the 44.1 kHz FLAC at a 48 kHz host with the converter used
// before and with libsoxr, taking turns so that a change in the machine's load touches both.
void compareConversions (const juce::File& flacFile, double truePeakOnly)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto decodeAlone = [&] {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (flacFile));
        juce::AudioBuffer<float> chunk (2, 4096);
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += 4096)
            reader->read (&chunk, 0, 4096, start, true, true);
    };
    juce::AudioBuffer<float> decoded;
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (flacFile));
        decoded.setSize (2, (int) reader->lengthInSamples);
        reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);
    }

    // Both conversions on this thread, through the same loading steps; then the whole load
    // through a processor, on its loader thread.
    std::vector<double> decodeOnly, before, now, whole, decodeCpu, beforeCpu, nowCpu;
    LoadFigures heap;
    load (flacFile, 48000.0); // warm the page cache
    for (int i = 0; i < 5; ++i)
    {
        timeInto (decodeOnly, decodeAlone, &decodeCpu);
        timeInto (
            before, [&] { loadAsBefore (flacFile, 48000.0); }, &beforeCpu);
        timeInto (
            now,
            [&] { StreamLoader::load (formats, flacFile, 48000.0, PrivateCopy::defaultFolder(), [] { return true; }); },
            &nowCpu);
        const auto figures = load (flacFile, 48000.0);
        whole.push_back (figures.seconds);
        heap.peakHeap = std::max (heap.peakHeap, figures.peakHeap);
        heap.retainedHeap = std::max (heap.retainedHeap, figures.retainedHeap);
    }
    const double oldConverter = timing::medianSeconds ([&] { convertInMemory (decoded, 44100.0, 48000.0, true); }, 5);
    const double newConverter = timing::medianSeconds ([&] { convertInMemory (decoded, 44100.0, 48000.0, false); }, 5);

    const double decodeWall = timing::median (decodeOnly), decodeProcessor = timing::median (decodeCpu);
    std::printf ("\nLoading a 5-minute 44.1 kHz stereo FLAC at a 48 kHz host, median of 5 runs\n");
    timing::row ("baseline: decode the 44.1 kHz FLAC alone", decodeWall, decodeWall);
    timing::row ("load with the resampling source used before", timing::median (before), decodeWall);
    char note[128];
    std::snprintf (note, sizeof note, "x%.2f of before", timing::median (now) / timing::median (before));
    timing::row ("load with libsoxr (decode, convert, true peak)", timing::median (now), decodeWall, note);
    std::snprintf (note, sizeof note, "heap kept %.1f MB, peak %.1f MB", heap.retainedHeap / 1e6, heap.peakHeap / 1e6);
    timing::row ("  the same through a processor's loader thread", timing::median (whole), decodeWall, note);
    timing::row ("  the resampling source alone, samples in memory", oldConverter, decodeWall);
    timing::row ("  libsoxr alone, samples in memory", newConverter, decodeWall);
    timing::row ("  libebur128's true-peak pass alone (5 min, 48 kHz)", truePeakOnly, decodeWall);

    std::printf ("The same loads in processor time of the loading thread, median of 5 runs\n");
    timing::row ("baseline: decode the 44.1 kHz FLAC alone", decodeProcessor, decodeProcessor);
    timing::row ("load with the resampling source used before", timing::median (beforeCpu), decodeProcessor);
    std::snprintf (note, sizeof note, "x%.2f of before", timing::median (nowCpu) / timing::median (beforeCpu));
    timing::row ("load with libsoxr (decode, convert, true peak)", timing::median (nowCpu), decodeProcessor, note);
}

// A 24-bit stereo WAV written ten seconds at a time, so an hour needs no hour of samples in memory.
void writeLongWav (const juce::File& file, double minutes)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
    stream.release();
    for (int piece = 0; piece < (int) (minutes * 6.0); ++piece)
    {
        const auto audio = bench::music (48000.0, 10.0, 1.0f, 100 + piece);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
}

void compareWithMappingInPlace (const juce::File& file, const char* length, int runs)
{
    for (const bool cold : { false, true })
    {
        // The three take turns, so that a change in the machine's load touches all of them.
        std::vector<double> copyOnly, before, now;
        int64_t held = 0;
        bool reflink = false;
        auto timed = [&] (std::vector<double>& times, const std::function<void()>& work) {
            if (cold)
                evict (file);
            timeInto (times, work);
        };
        mapInPlace (file); // warm the page cache
        for (int i = 0; i < runs; ++i)
        {
            // The copy alone, and what it holds on disk while the reference is loaded.
            timed (copyOnly, [&] {
                auto copy = PrivateCopy::make (file, PrivateCopy::defaultFolder(), [] { return true; });
                held = copy != nullptr ? copy->size() : 0;
                reflink = copy != nullptr && copy->isReflink();
            });
            timed (before, [&] { mapInPlace (file); });
            now.push_back (load (file, 48000.0, cold).seconds);
        }

        char name[96], note[160];
        std::printf ("\n");
        std::snprintf (name, sizeof name, "baseline: %s WAV mapped in place (%s)", length, cold ? "cold" : "warm");
        timing::row (name, timing::median (before), timing::median (before));
        std::snprintf (name, sizeof name, "load %s WAV through its private copy (%s)", length, cold ? "cold" : "warm");
        std::snprintf (note, sizeof note, "disk held while loaded %.0f MB (%s)", (double) held / 1e6,
                       reflink ? "reflink" : "full copy");
        timing::row (name, timing::median (now), timing::median (before), note);
        std::snprintf (name, sizeof name, "  the private copy alone (%s)", cold ? "cold" : "warm");
        timing::row (name, timing::median (copyOnly), timing::median (before));
    }
}
// The same WAV with a LIST chunk before its data that holds a label of length 0.
void writeWithEmptyLabel (const juce::File& from, const juce::File& to)
{
    juce::MemoryBlock wav;
    from.loadFileAsData (wav);
    auto* b = static_cast<const char*> (wav.getData());
    size_t data = 12;
    while (data + 8 < wav.getSize() && std::memcmp (b + data, "data", 4) != 0)
        data += 8 + (size_t) juce::ByteOrder::littleEndianInt (b + data + 4);
    juce::MemoryOutputStream out;
    out.write (b, data);
    out.write ("LIST", 4);
    out.writeInt (12);
    out.write ("adtllabl", 8);
    out.writeInt (0);
    out.write (b + data, wav.getSize() - data);
    auto bytes = out.getMemoryBlock();
    const auto riff = (juce::uint32) (bytes.getSize() - 8);
    bytes.copyFrom (&riff, 4, 4);
    to.replaceWithData (bytes.getData(), bytes.getSize());
}

// Disk held by the private copies that this process has open: each distinct file once.
int64_t copiesOnDisk()
{
    const auto prefix = PrivateCopy::defaultFolder().getFullPathName() + "/";
    std::set<ino_t> seen;
    int64_t bytes = 0;
    for (const auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
    {
        struct stat info
        {};
        if (fd.getLinkedTarget().getFullPathName().startsWith (prefix)
            && ::stat (fd.getFullPathName().toRawUTF8(), &info) == 0 && seen.insert (info.st_ino).second)
            bytes += (int64_t) info.st_blocks * 512;
    }
    return bytes;
}

void hostileFigures (const juce::File& wavFile)
{
    std::printf ("\nHeap while loading the 5-minute 48 kHz WAV at 48 kHz, and kept while it is loaded, MB\n");
    const auto labelled = wavFile.getSiblingFile ("empty label.wav");
    writeWithEmptyLabel (wavFile, labelled);
    for (const auto& [name, file] :
         { std::pair<const char*, juce::File> { "the WAV", wavFile },
           std::pair<const char*, juce::File> { "with a label chunk of length 0", labelled } })
    {
        const auto f = load (file, 48000.0);
        std::printf ("  %-52s peak %8.1f  kept %8.1f\n", name, f.peakHeap / 1e6, f.retainedHeap / 1e6);
    }
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto before = timing::heapInUse();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (labelled));
        const auto after = timing::heapInUse();
        std::printf ("  %-52s held %8.1f\n", "  the framework's own reader of it, open",
                     (double) (after - std::min (before, after)) / 1e6);
    }

    std::printf ("\nDisk held by private copies of the 5-minute WAV, MB (a full copy without reflinks)\n");
    ReferenceProcessor first, second;
    for (auto* p : { &first, &second })
    {
        p->prepareToPlay (48000.0, 512);
        p->loadReference (0, wavFile, false);
        while (p->model (0).loading)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        std::printf ("  %-52s %8.1f\n", p == &first ? "one instance" : "two instances", (double) copiesOnDisk() / 1e6);
    }
}
} // namespace

// With "conversion" as its argument, only the FLAC's load and its baselines run: a minute, where
// the whole benchmark takes several with its hour-long WAV.
int main (int argc, char** argv)
{
    const bool conversionOnly = argc > 1 && juce::String (argv[1]) == "conversion";
    const bool hostileOnly = argc > 1 && juce::String (argv[1]) == "hostile";
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelinquart-bench", "");
    folder.createDirectory();
    setenv ("XDG_CACHE_HOME", folder.getFullPathName().toRawUTF8(), 1); // the private copies go here
    const auto wavFile = folder.getChildFile ("five minutes.wav");
    const auto flacFile = folder.getChildFile ("five minutes.flac");

    std::printf ("Writing 5-minute test files...\n");
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    bench::write (wav, wavFile, bench::music (48000.0, programmeSeconds, 1.0f, 5), 48000.0);
    bench::write (flac, flacFile, bench::music (44100.0, programmeSeconds, 1.0f, 5), 44100.0);

    if (hostileOnly)
    {
        hostileFigures (wavFile);
        folder.deleteRecursively();
        return 0;
    }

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
    const double truePeakOnly =
        timing::medianSeconds ([&] { bench::pass (interleaved, 48000.0, EBUR128_MODE_TRUE_PEAK); }, 5);
    interleaved = {};

    if (conversionOnly)
    {
        compareConversions (flacFile, truePeakOnly);
        folder.deleteRecursively();
        return 0;
    }

    const auto mapped = medianLoad (wavFile, 48000.0);
    std::printf ("\nLoading a 5-minute stereo reference, median of 5 runs\n");
    timing::row ("baseline: true-peak pass over the WAV's samples", truePeakOnly, truePeakOnly);
    char note[128];
    std::snprintf (note, sizeof note, "goal x1.15; heap kept %.1f MB", mapped.retainedHeap / 1e6);
    timing::row ("load 48 kHz WAV at 48 kHz (mapped)", mapped.seconds, truePeakOnly, note);

    compareConversions (flacFile, truePeakOnly);
    std::printf ("\nA 48 kHz 24-bit stereo WAV at a 48 kHz host, before and after private copies, median of runs\n");
    compareWithMappingInPlace (wavFile, "5-minute", 5);
    const auto hourFile = folder.getChildFile ("sixty minutes.wav");
    std::printf ("\nWriting a 60-minute test file...\n");
    writeLongWav (hourFile, 60.0);
    compareWithMappingInPlace (hourFile, "60-minute", 3);

    folder.deleteRecursively();
    return 0;
}
