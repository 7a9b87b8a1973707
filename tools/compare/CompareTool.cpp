// compare: measures a mix against a reference with the plug-in's own processor, driven like
// a host drives it (a playing play head, 512-frame blocks, as fast as the machine allows).
//
//   compare [MIX REFERENCE] [--section START:END] [--safe] [--out monitored.wav]
//   compare MIX --preset COLLECTION.xml [...]      the collection's current reference
//   ... [--save-preset COLLECTION.xml]            saves the set-up, matched trims included
//   ... [--report FILE.png]                        a picture: spectra, loudness history, readings
//   ... [--precise]                                readings to two decimals
//   ... [--as-plugin]                              meters as in the plug-in: slower, same readings
//
// Without files it generates a demo pair: a mix and a quieter, brighter reference.
//
// The meters run offline (each channel on a thread of its own, no readings published for a
// display nobody watches) and A and B alternate only when the output is written: the readings
// are those of the plug-in, which --as-plugin measures the plug-in's own way to show it.

#include "Report.h"
#include "common/FakePlayHead.h"
#include "processor/Decibels.h"
#include "processor/ReferenceProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int blockSize = 512;
constexpr double matchAfterSeconds = 3.2; // the match needs 2.9 s of uninterrupted playback
constexpr juce::int64 catchUpEveryFrames = MeterEngine::fifoFrames / 2; // the queue is 1.4 s at 192 kHz
constexpr double abSwitchSeconds = 4.0; // the monitored file alternates A and B after the match

struct Options
{
    juce::File mix, reference, out, preset, savePreset, report;
    std::optional<juce::Range<double>> section;
    bool safe = false;
    bool demo = false;
    bool asPlugin = false;
    bool precise = false;
};

int usage (const char* why)
{
    std::fprintf (stderr,
                  "compare: %s\nusage: compare [MIX REFERENCE | MIX --preset FILE] [--section START:END] [--safe]"
                  " [--out monitored.wav] [--save-preset FILE] [--report FILE.png] [--precise] [--as-plugin]\n",
                  why);
    return 1;
}

std::optional<juce::Range<double>> parseSection (const juce::String& text)
{
    if (! text.containsChar (':'))
        return {};
    const auto start = text.upToFirstOccurrenceOf (":", false, false).trim();
    const auto end = text.fromFirstOccurrenceOf (":", false, false).trim();
    if (! start.containsOnly ("0123456789.") || ! end.containsOnly ("0123456789.") || start.isEmpty() || end.isEmpty())
        return {};
    const double s = start.getDoubleValue(), e = end.getDoubleValue();
    if (! (e > s))
        return {};
    return juce::Range<double> (s, e);
}

std::optional<Options> parse (int argc, char** argv, int& error)
{
    Options o;
    juce::StringArray files;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--safe")
            o.safe = true;
        else if (arg == "--as-plugin")
            o.asPlugin = true;
        else if (arg == "--precise")
            o.precise = true;
        else if ((arg == "--section" || arg == "--out" || arg == "--preset" || arg == "--save-preset"
                  || arg == "--report")
                 && i + 1 < argc)
        {
            const juce::String value (argv[++i]);
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            if (arg == "--out")
                o.out = file;
            else if (arg == "--preset")
                o.preset = file;
            else if (arg == "--save-preset")
                o.savePreset = file;
            else if (arg == "--report")
                o.report = file;
            else if (! (o.section = parseSection (value)))
            {
                error = usage ("--section takes START:END in seconds, END after START");
                return {};
            }
        }
        else if (arg.startsWith ("--"))
        {
            error = usage (("unknown option " + arg).toRawUTF8());
            return {};
        }
        else
            files.add (arg);
    }
    const int wanted = o.preset == juce::File() ? 2 : 1;
    if (files.size() != wanted && ! (files.isEmpty() && wanted == 2))
    {
        error = usage (wanted == 2 ? "give both a mix and a reference, or neither for the demo"
                                   : "with --preset, give the mix only");
        return {};
    }
    o.demo = files.isEmpty();
    if (! o.demo)
        o.mix = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    if (files.size() == 2)
        o.reference = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);
    return o;
}

//==============================================================================
// The demo pair: a mix of drums-like noise bursts, bass and a chord, and a reference that is
// 5 dB quieter with 4 dB more top end.

juce::AudioBuffer<float> demoMix (double rate, double seconds)
{
    const int n = (int) (rate * seconds);
    juce::AudioBuffer<float> out (2, n);
    juce::Random random (2024);
    const double twoPi = juce::MathConstants<double>::twoPi;
    double pink[2][3] = {};
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double beat = std::fmod (t, 0.5);
        const double hit = std::exp (-beat * 18.0);
        const double bass = 0.30 * std::sin (twoPi * 55.0 * t) * (0.6 + 0.4 * hit);
        const double chord =
            0.08 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
        for (int ch = 0; ch < 2; ++ch)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            auto& b = pink[ch];
            b[0] = 0.99765 * b[0] + white * 0.0990460;
            b[1] = 0.96300 * b[1] + white * 0.2965164;
            b[2] = 0.57000 * b[2] + white * 1.0526913;
            const double noise = 0.12 * (b[0] + b[1] + b[2] + white * 0.1848) * hit;
            const double pan = ch == 0 ? 0.9 : 1.1;
            out.setSample (ch, i, (float) (0.55 * (bass + chord * pan + noise)));
        }
    }
    return out;
}

juce::AudioBuffer<float> brighterAndQuieter (const juce::AudioBuffer<float>& mix, double rate)
{
    juce::AudioBuffer<float> out (mix);
    auto shelf = juce::dsp::IIR::Coefficients<float>::makeHighShelf (rate, 3000.0, 0.7f, decibels::toGain (4.0f));
    for (int ch = 0; ch < 2; ++ch)
    {
        juce::dsp::IIR::Filter<float> filter (shelf);
        auto* data = out.getWritePointer (ch);
        for (int i = 0; i < out.getNumSamples(); ++i)
            data[i] = filter.processSample (data[i]);
    }
    out.applyGain (decibels::toGain (-5.0f));
    return out;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

//==============================================================================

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

juce::String level (double v, const char* unit, int decimals)
{
    return std::isfinite (v) ? juce::String (v, decimals) + " " + unit : juce::String ("-inf ") + unit;
}

void printReadings (const MeterEngine::Snapshot& s, int decimals)
{
    std::printf ("  %-18s %14s %14s\n", "", "Mix", "Reference");
    for (const auto& r : readingRows (s))
        std::printf ("  %-18s %14s %14s\n", r.name, level (r.mix, r.unit, decimals).toRawUTF8(),
                     level (r.reference, r.unit, decimals).toRawUTF8());
}

juce::String matchMessage (int status, ReferenceProcessor& p, int slot)
{
    switch ((MatchStatus) status)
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

struct Session
{
    ReferenceProcessor processor;
    FakePlayHead head;
    std::unique_ptr<juce::AudioFormatReader> mix;
    juce::AudioBuffer<float> monitored;
    std::unique_ptr<ComparisonReport> report;
    int matchStatus = 0;
    int slot = 0;
    juce::int64 framesPlayed = 0;
};

void waitForLoads (ReferenceProcessor& p)
{
    for (int slot = 0; slot < ReferenceProcessor::numSlots; ++slot)
        while (p.model (slot).loading)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

// The reference of the current slot: the given file in slot 1, or the collection's choice.
int loadReference (Session& s, const Options& options, const juce::File& file)
{
    if (options.preset != juce::File())
    {
        juce::String error;
        if (! s.processor.loadPreset (options.preset, error))
        {
            std::fprintf (stderr, "compare: %s: %s\n", options.preset.getFullPathName().toRawUTF8(), error.toRawUTF8());
            return 2;
        }
        s.processor.safeComparison = s.processor.safeComparison.load() || options.safe;
        s.slot = juce::jlimit (0, 2, (int) s.processor.parameters.getRawParameterValue (ParameterIds::slot)->load());
    }
    else
    {
        s.processor.loadReference (0, file, false);
    }

    waitForLoads (s.processor);
    if (s.processor.stream (s.slot) == nullptr)
    {
        const auto model = s.processor.model (s.slot);
        const auto name = model.file == juce::File() ? juce::String ("slot ") + juce::String (s.slot + 1)
                                                     : model.file.getFullPathName();
        std::fprintf (stderr, "compare: %s: %s\n", name.toRawUTF8(),
                      model.message.isNotEmpty() ? model.message.toRawUTF8() : "no reference in this slot");
        return 2;
    }
    return 0;
}

// Plays the window through the processor, requesting a Match once 3.2 s have played.
void play (Session& s, juce::Range<double> window, const Options& options)
{
    const double rate = s.mix->sampleRate;
    const auto first = (juce::int64) (window.getStart() * rate);
    const auto frames = juce::jmin ((juce::int64) (window.getLength() * rate), s.mix->lengthInSamples - first);
    const bool keepOutput = options.out != juce::File();
    if (keepOutput)
        s.monitored.setSize (2, (int) juce::jmax ((juce::int64) 0, frames));
    // Only the monitored file needs A and B in turn; the readings and the match never depend on it.
    const bool alternate = keepOutput || options.asPlugin;
    // The plug-in's meters drop audio when their queue is full; offline ones make push() wait.
    const bool catchUp = options.asPlugin;

    Progress progress (window.getLength());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    bool matchRequested = false;
    juce::int64 sinceCatchUp = 0;
    s.processor.set (ParameterIds::ab, 0.0f); // A until the match
    for (juce::int64 done = 0; done < frames; done += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, frames - done);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
        s.mix->read (&view, 0, n, first + done, true, true);

        const double elapsed = (double) done / rate;
        s.head.seconds = window.getStart() + elapsed;
        if (! matchRequested && elapsed >= matchAfterSeconds)
        {
            // A safe comparison reads the metered mix true peak: of all the audio before the match.
            s.processor.meters.waitUntilCaughtUp (60000);
            s.processor.matchRequested = true;
            matchRequested = true;
        }
        if (matchRequested && s.matchStatus == 0)
            s.matchStatus = s.processor.matchStatus.exchange (0);
        if (alternate)
        {
            const bool matched =
                s.matchStatus == (int) MatchStatus::matched || s.matchStatus == (int) MatchStatus::headroomLimited;
            const bool listenToB = matched && ((int) ((elapsed - matchAfterSeconds) / abSwitchSeconds) % 2) == 0;
            s.processor.set (ParameterIds::ab, listenToB ? 1.0f : 0.0f);
        }

        s.processor.processBlock (view, midi);
        if (s.report != nullptr)
            s.report->collect (s.processor, s.slot);
        if (keepOutput)
            for (int ch = 0; ch < 2; ++ch)
                s.monitored.copyFrom (ch, (int) done, view, ch, 0, n);

        if (catchUp && (sinceCatchUp += n) >= catchUpEveryFrames)
        {
            s.processor.meters.waitUntilCaughtUp (60000);
            sinceCatchUp = 0;
        }
        progress.show ((double) (done + n) / (double) frames);
        s.framesPlayed += n;
    }
    s.processor.set (ParameterIds::ab, 0.0f); // a saved collection opens on the mix
    if (! matchRequested)
        s.processor.matchRequested = true; // a window under 3 s: the match is refused, as in the editor
    if (s.matchStatus == 0)
        s.matchStatus = s.processor.matchStatus.exchange (0);
    s.processor.meters.waitUntilCaughtUp (60000);
}

int run (const Options& options)
{
    Session s;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::File mixFile = options.mix, referenceFile = options.reference;
    struct DemoFolder
    {
        juce::File folder;
        ~DemoFolder() { folder.deleteRecursively(); }
    } demoFolder;
    if (options.demo)
    {
        constexpr double rate = 48000.0;
        demoFolder.folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("pelinquart-demo-" + juce::String ((int) getpid()), "");
        demoFolder.folder.createDirectory();
        mixFile = demoFolder.folder.getChildFile ("demo mix.wav");
        referenceFile = demoFolder.folder.getChildFile ("demo reference.wav");
        const auto mix = demoMix (rate, 12.0);
        if (! writeWav (mixFile, mix, rate) || ! writeWav (referenceFile, brighterAndQuieter (mix, rate), rate))
            return usage ("could not write the demo files to the temporary folder");
        std::printf (
            "Demo: a generated 12 s mix, and the same mix 5 dB quieter with +4 dB above 3 kHz as the reference.\n\n");
    }

    s.mix.reset (formats.createReaderFor (mixFile));
    if (s.mix == nullptr || s.mix->lengthInSamples <= 0 || s.mix->sampleRate <= 0.0)
    {
        std::fprintf (stderr, "compare: %s: %s\n", mixFile.getFullPathName().toRawUTF8(),
                      mixFile.existsAsFile() ? "not a readable audio file" : "no such file");
        return 2;
    }

    const double rate = s.mix->sampleRate;
    s.processor.meters.setOffline (! options.asPlugin, options.report != juce::File());
    s.processor.setPlayHead (&s.head);
    s.processor.setRateAndBufferSizeDetails (rate, blockSize);
    s.processor.prepareToPlay (rate, blockSize);
    s.processor.safeComparison = options.safe;
    if (const int failed = loadReference (s, options, referenceFile))
        return failed;
    referenceFile = s.processor.model (s.slot).file;

    const double mixSeconds = (double) s.mix->lengthInSamples / rate;
    auto window =
        options.section.value_or (juce::Range<double> (0.0, mixSeconds)).getIntersectionWith ({ 0.0, mixSeconds });
    if (window.isEmpty())
        return usage ("the section lies outside the mix");

    if (options.report != juce::File())
        s.report = std::make_unique<ComparisonReport> (rate);
    play (s, window, options);
    s.processor.setPlayHead (nullptr);

    const auto snapshot = s.processor.meters.read();
    std::printf ("Mix:       %s\nReference: %s\nCompared:  %.1f s to %.1f s at %.0f Hz%s\n\n",
                 mixFile.getFileName().toRawUTF8(), referenceFile.getFileName().toRawUTF8(), window.getStart(),
                 window.getStart() + (double) s.framesPlayed / rate, rate, options.safe ? ", safe comparison" : "");
    printReadings (snapshot, options.precise ? 2 : 1);
    std::printf ("\n  Match: %s\n", matchMessage (s.matchStatus, s.processor, s.slot).toRawUTF8());
    std::printf ("  Trims: reference %s dB, mix %s dB\n", juce::String (s.processor.trim (s.slot), 1).toRawUTF8(),
                 juce::String (s.processor.mixTrim (s.slot), 1).toRawUTF8());
    std::printf ("  %s\n",
                 snapshot.continuous ? "Every meter block was measured."
                                     : "Some meter blocks were dropped: the readings have gaps.");

    if (options.savePreset != juce::File())
    {
        juce::String error; // the collection keeps the matched trims of the slot's stream
        if (! s.processor.savePreset (options.savePreset, error))
        {
            std::fprintf (stderr, "compare: %s: %s\n", options.savePreset.getFullPathName().toRawUTF8(),
                          error.toRawUTF8());
            return 2;
        }
        std::printf ("  Reference collection saved to %s\n", options.savePreset.getFullPathName().toRawUTF8());
    }

    if (options.out != juce::File())
    {
        if (! writeWav (options.out, s.monitored, rate))
        {
            std::fprintf (stderr, "compare: could not write %s\n", options.out.getFullPathName().toRawUTF8());
            return 2;
        }
        std::printf ("  Monitored output written to %s (A until the match, then B and A every %.0f s).\n",
                     options.out.getFullPathName().toRawUTF8(), abSwitchSeconds);
    }

    if (s.report != nullptr)
    {
        const auto span = juce::String (window.getStart(), 1) + " s to "
            + juce::String (window.getStart() + (double) s.framesPlayed / rate, 1) + " s at "
            + juce::String ((int) rate) + " Hz" + (options.safe ? ", safe comparison" : "");
        if (! s.report->write (options.report, s.processor, s.slot,
                               { mixFile.getFileName(), referenceFile.getFileName(), span,
                                 matchMessage (s.matchStatus, s.processor, s.slot) }))
        {
            std::fprintf (stderr, "compare: could not write %s\n", options.report.getFullPathName().toRawUTF8());
            return 2;
        }
        std::printf ("  Report written to %s\n  Spectrum, reference against mix at the trims: %s\n",
                     options.report.getFullPathName().toRawUTF8(), s.report->bandDifferences().toRawUTF8());
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    int error = 0;
    const auto options = parse (argc, argv, error);
    if (! options)
        return error;
    return run (*options);
}
