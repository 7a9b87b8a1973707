#include "Comparison.h"
#include "processor/StreamLoader.h"

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int blockSize = 512;
constexpr double matchAfterSeconds = 3.2; // the match needs 2.9 s of uninterrupted playback
constexpr juce::int64 catchUpEveryFrames = MeterEngine::fifoFrames / 2; // the queue is 1.4 s at 192 kHz
constexpr double abSwitchSeconds = 4.0; // the monitored file alternates A and B after the match

struct Progress
{
    explicit Progress (double totalSeconds) : enabled (totalSeconds > 5.0 && isatty (2)) {}

    void show (double fraction)
    {
        const int filled = (int) (fraction * 40.0);
        if (! enabled || filled == last)
            return;
        last = filled;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (40 - filled), '.').c_str(), (int) (fraction * 100.0));
        std::fflush (stderr);
    }

    ~Progress()
    {
        if (enabled && last >= 0)
            std::fprintf (stderr, "\r%60s\r", "");
    }

    bool enabled;
    int last = -1;
};
} // namespace

juce::String unreadable (const juce::String& why)
{
    return why.isEmpty() ? juce::String ("not a readable audio file") : "not a readable audio file (" + why + ")";
}

juce::String inToolWords (const juce::String& message)
{
    if (message.startsWith ("Unsupported audio"))
        return unreadable (message.fromFirstOccurrenceOf ("Choose another file.", false, false)
                               .trim()
                               .upToLastOccurrenceOf (".", false, false));
    if (message.startsWith ("Missing file"))
        return "no such file";
    if (message.startsWith ("Compressed references are limited to 12 minutes"))
        return "longer than 12 minutes; only a WAV or AIFF at the mix's rate is read beyond that";
    if (message.startsWith ("Could not analyse reference headroom"))
        return "could not be read through (a read error, or samples that are not numbers)";
    return message;
}

juce::String ReferenceRun::matchMessage() const
{
    const auto& p = processor;
    switch ((MatchStatus) matchStatus)
    {
        case MatchStatus::matched:
            return "Matched for listening: Mix " + juce::String (p.mixTrim (slot), 1) + " dB / Ref "
                + juce::String (p.trim (slot), 1) + " dB";
        case MatchStatus::headroomLimited:
            return "Reference headroom limit: Ref " + juce::String (p.trim (slot), 1)
                + " dB. Enable Safe comparison and Match for equal loudness.";
        default: return "Play both sources for 3 seconds, then Match. Silent audio cannot be matched.";
    }
}

Comparison::Comparison (const CompareOptions& o, juce::AudioFormatReader& m, juce::AudioFormatManager& f)
    : options (o), mix (m), formats (f), rate (m.sampleRate)
{
    const auto add = [this] (const juce::File& file) {
        auto run = std::make_unique<ReferenceRun>();
        run->file = file;
        runs.push_back (std::move (run));
    };
    if (options.preset != juce::File())
        add (juce::File());
    for (const auto& file : options.references)
        add (file);
}

void Comparison::load()
{
    for (auto& run : runs)
        startLoad (*run);
    for (auto& run : runs)
        finishLoad (*run);
}

void Comparison::startLoad (ReferenceRun& run)
{
    if (run.file != juce::File())
        run.error = Checks::audioInput (run.file); // said as of the mix, before any loader sees it
    if (! run.measured())
        return;
    auto& p = run.processor;
    p.meters.setOffline (! options.asPlugin, options.report != juce::File() || options.json);
    p.setPlayHead (&run.head);
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    p.safeComparison = options.safe;
    run.block.setSize (2, blockSize);
    if (options.preset == juce::File())
    {
        p.loadReference (0, run.file, false);
        return;
    }
    juce::String error;
    if (! p.loadPreset (options.preset, error))
    {
        run.error = "not a reference collection";
        return;
    }
    p.safeComparison = p.safeComparison.load() || options.safe;
    run.slot = juce::jlimit (0, 2, (int) p.parameters.getRawParameterValue (ParameterIds::slot)->load());
}

void Comparison::finishLoad (ReferenceRun& run)
{
    auto& p = run.processor;
    for (int slot = 0; slot < ReferenceProcessor::numSlots; ++slot)
        while (p.model (slot).loading)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    if (! run.measured())
        return;
    const auto model = p.model (run.slot);
    if (model.file != juce::File())
        run.file = model.file;
    if (p.stream (run.slot) == nullptr)
    {
        run.error = model.file == juce::File() ? "the collection has no reference in its current slot"
                                               : inToolWords (model.message);
        return;
    }
    run.fileSeconds = model.duration;
    run.notice = model.flaw;
    // As the loader reads it: the framework's own reader would read all the file's metadata too.
    if (const auto reader = StreamLoader::openReader (formats, run.file))
        run.fileRate = reader->sampleRate;
    if (options.report != juce::File() || options.json)
    {
        run.report = std::make_unique<ComparisonReport> (rate);
        run.reportFeed = std::make_unique<ReferenceProcessor::AnalysisReader> (run.processor);
    }
}

bool Comparison::anyMeasured() const
{
    for (const auto& run : runs)
        if (run->measured())
            return true;
    return false;
}

// Plays the window through every processor, requesting a Match once 3.2 s have played.
void Comparison::play (juce::Range<double> window)
{
    windowStart = window.getStart();
    const auto first = (juce::int64) (window.getStart() * rate);
    const auto frames = juce::jmin ((juce::int64) (window.getLength() * rate), mix.lengthInSamples - first);
    if (options.out != juce::File())
        monitored.setSize (2, (int) juce::jmax ((juce::int64) 0, frames));

    for (auto& run : runs)
        run->processor.set (ParameterIds::ab, 0.0f); // A until the match
    Progress progress (window.getLength());
    juce::AudioBuffer<float> block (2, blockSize);
    for (juce::int64 done = 0; done < frames; done += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, frames - done);
        mix.read (&block, 0, n, first + done, true, true);
        bool firstRun = true;
        for (auto& run : runs)
            if (run->measured())
            {
                playBlock (*run, block, n, (double) done / rate, firstRun);
                if (firstRun && options.out != juce::File())
                    for (int ch = 0; ch < 2; ++ch)
                        monitored.copyFrom (ch, (int) done, run->block, ch, 0, n);
                firstRun = false;
            }
        progress.show ((double) (done + n) / (double) frames);
        framesPlayed += n;
    }
    for (auto& run : runs)
        if (run->measured())
            finish (*run);
}

void Comparison::playBlock (ReferenceRun& run, const juce::AudioBuffer<float>& input, int n, double elapsed, bool first)
{
    auto& p = run.processor;
    juce::AudioBuffer<float> view (run.block.getArrayOfWritePointers(), 2, n);
    for (int ch = 0; ch < 2; ++ch)
        view.copyFrom (ch, 0, input, ch, 0, n);

    run.head.seconds = windowStart + elapsed;
    if (! run.matchRequested && elapsed >= matchAfterSeconds)
    {
        // A safe comparison reads the metered mix true peak: of all the audio before the match.
        p.meters.waitUntilCaughtUp (60000);
        p.matchRequested = true;
        run.matchRequested = true;
    }
    if (run.matchRequested && run.matchStatus == 0)
        run.matchStatus = p.matchStatus.exchange (0);
    // Only the monitored file needs A and B in turn; the readings and the match never depend on it.
    if ((first && options.out != juce::File()) || options.asPlugin)
    {
        const bool matched =
            run.matchStatus == (int) MatchStatus::matched || run.matchStatus == (int) MatchStatus::headroomLimited;
        const bool listenToB = matched && ((int) ((elapsed - matchAfterSeconds) / abSwitchSeconds) % 2) == 0;
        p.set (ParameterIds::ab, listenToB ? 1.0f : 0.0f);
    }

    p.processBlock (view, midi);
    if (run.report != nullptr)
        run.report->collect (p, run.slot);

    // The plug-in's meters drop audio when their queue is full; offline ones make push() wait.
    if (options.asPlugin && (run.sinceCatchUp += n) >= catchUpEveryFrames)
    {
        p.meters.waitUntilCaughtUp (60000);
        run.sinceCatchUp = 0;
    }
}

void Comparison::finish (ReferenceRun& run)
{
    auto& p = run.processor;
    p.set (ParameterIds::ab, 0.0f); // a saved collection opens on the mix
    if (! run.matchRequested)
        p.matchRequested = true; // a window under 3 s: the match is refused, as in the editor
    if (run.matchStatus == 0)
        run.matchStatus = p.matchStatus.exchange (0);
    p.meters.waitUntilCaughtUp (60000);
    p.setPlayHead (nullptr);
}
