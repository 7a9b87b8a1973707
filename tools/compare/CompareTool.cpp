// compare: measures a mix against up to three references with the plug-in's own processor,
// driven like a host drives it (a playing play head, 512-frame blocks, as fast as the machine
// allows). `compare --help` lists the options; CommandLine.cpp reads them.
//
// The meters run offline (each channel on a thread of its own, no readings published for a
// display nobody watches) and A and B alternate only when the output is written: the readings
// are those of the plug-in, which --as-plugin measures the plug-in's own way to show it.

#include "CommandLine.h"
#include "Comparison.h"
#include "DemoPair.h"
#include "JsonReadings.h"
#include "Report.h"
#include "processor/FfmpegAudioFormat.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace
{
juce::String program = "compare";

void say (const juce::String& text)
{
    std::fprintf (stderr, "%s: %s\n", program.toRawUTF8(), text.toRawUTF8());
}

int failWith (const juce::File& file, const juce::String& why)
{
    say (file.getFullPathName() + ": " + why);
    return ExitCode::failed;
}

// Notes about written files go where they do not spoil a JSON document.
void note (const CompareOptions& options, const juce::String& text)
{
    std::fprintf (options.json ? stderr : stdout, "  %s\n", text.toRawUTF8());
}

// Silence has no finite level in decibels, so any value that isn't finite prints as "-inf" with
// its unit.
juce::String level (double v, const char* unit, int decimals)
{
    return std::isfinite (v) ? juce::String (v, decimals) + " " + unit : juce::String ("-inf ") + unit;
}

std::vector<ReferenceRun*> measuredRuns (const Comparison& c)
{
    std::vector<ReferenceRun*> runs;
    for (const auto& run : c.runs)
        if (run->measured())
            runs.push_back (run.get());
    return runs;
}

// "Reference" alone; with several, numbered by their place on the command line.
juce::String referenceName (const Comparison& c, const ReferenceRun& run)
{
    if (c.runs.size() == 1)
        return "Reference";
    for (size_t i = 0; i < c.runs.size(); ++i)
        if (c.runs[i].get() == &run)
            return "Reference " + juce::String ((int) i + 1);
    return "Reference";
}

void printHeader (const Comparison& c, const juce::File& mix, const juce::String& span)
{
    const auto runs = measuredRuns (c);
    const int width = runs.size() > 1 || c.runs.size() > 1 ? 13 : 11;
    std::printf ("%-*s%s\n", width, "Mix:", mix.getFileName().toRawUTF8());
    for (const auto* run : runs)
    {
        std::printf ("%-*s%s\n", width, (referenceName (c, *run) + ":").toRawUTF8(),
                     run->file.getFileName().toRawUTF8());
        if (run->notice.isNotEmpty())
            std::printf ("%-*s%s\n", width, "", run->notice.toRawUTF8());
    }
    std::printf ("%-*s%s\n\n", width, "Compared:", span.toRawUTF8());
}

void printTable (const Comparison& c, int decimals)
{
    const auto runs = measuredRuns (c);
    std::printf ("  %-18s %14s", "", "Mix");
    for (const auto* run : runs)
        std::printf (" %14s", referenceName (c, *run).toRawUTF8());
    std::printf ("\n");
    const auto first = runs.front()->processor.meters.read();
    for (size_t row = 0; row < readingRows (first).size(); ++row)
    {
        const auto r = readingRows (first)[row];
        std::printf ("  %-18s %14s", r.name, level (r.mix, r.unit, decimals).toRawUTF8());
        for (const auto* run : runs)
            std::printf (
                " %14s",
                level (readingRows (run->processor.meters.read())[row].reference, r.unit, decimals).toRawUTF8());
        std::printf ("\n");
    }
    if (runs.size() == 1)
        return;
    // Several references: the trims each match set, as rows of the same table.
    for (const bool mixSide : { false, true })
    {
        std::printf ("  %-18s %14s", mixSide ? "Match trim, mix" : "Match trim, ref", "");
        for (const auto* run : runs)
        {
            const auto dB = mixSide ? run->processor.mixTrim (run->slot) : run->processor.trim (run->slot);
            std::printf (" %14s", (juce::String (dB, 1) + " dB").toRawUTF8());
        }
        std::printf ("\n");
    }
}

void printMatches (const Comparison& c)
{
    const auto runs = measuredRuns (c);
    std::printf ("\n");
    for (const auto* run : runs)
    {
        const auto label = runs.size() == 1 && c.runs.size() == 1 ? juce::String ("Match")
                                                                  : "Match, " + referenceName (c, *run).toLowerCase();
        std::printf ("  %s: %s\n", label.toRawUTF8(), run->matchMessage().toRawUTF8());
        if (runs.size() == 1 && c.runs.size() == 1)
            std::printf ("  Trims: reference %s dB, mix %s dB\n",
                         juce::String (run->processor.trim (run->slot), 1).toRawUTF8(),
                         juce::String (run->processor.mixTrim (run->slot), 1).toRawUTF8());
    }
    bool continuous = true;
    for (const auto* run : runs)
        continuous = continuous && run->processor.meters.read().continuous;
    std::printf ("  %s\n",
                 continuous ? "Every meter block was measured."
                            : "Some meter blocks were dropped: the readings have gaps.");
}

// The compared stretch of the mix: the whole of it, or the section, which must start inside it.
std::optional<juce::Range<double>> compareWindow (const CompareOptions& options, double mixSeconds)
{
    const auto wanted = options.section.value_or (juce::Range<double> (0.0, mixSeconds));
    if (wanted.getStart() >= mixSeconds)
    {
        say ("--section starts at " + juce::String (wanted.getStart(), 1) + " s, after the end of the mix ("
             + juce::String (mixSeconds, 1) + " s)");
        return {};
    }
    if (wanted.getEnd() > mixSeconds + 0.0005)
        say ("--section ends at " + juce::String (wanted.getEnd(), 1) + " s, after the end of the mix: compared to "
             + juce::String (mixSeconds, 1) + " s");
    return wanted.getIntersectionWith ({ 0.0, mixSeconds });
}

int writeOutputs (const CompareOptions& options, Comparison& c, const juce::File& mix, const juce::String& span,
                  double rate)
{
    auto& first = *measuredRuns (c).front();
    if (options.savePreset != juce::File())
    {
        juce::String error; // the collection keeps the matched trims of the slot's stream
        if (! first.processor.savePreset (options.savePreset, error))
            return failWith (options.savePreset, "could not be written");
        note (options, "Reference collection saved to " + options.savePreset.getFullPathName());
    }
    if (options.out != juce::File())
    {
        if (! writeWav (options.out, c.monitored, rate))
            return failWith (options.out, "could not be written");
        note (options,
              "Monitored output written to " + options.out.getFullPathName()
                  + " (A until the match, then B and A every 4 s).");
    }
    if (options.report != juce::File())
    {
        std::vector<juce::Image> pages;
        for (auto* run : measuredRuns (c))
            pages.push_back (run->report->paint (
                run->processor, run->slot, { mix.getFileName(), run->file.getFileName(), span, run->matchMessage() }));
        if (! ComparisonReport::write (options.report, pages))
            return failWith (options.report, "could not be written");
        note (options, "Report written to " + options.report.getFullPathName());
        for (auto* run : measuredRuns (c))
        {
            note (options,
                  "Spectrum, " + referenceName (c, *run).toLowerCase()
                      + " against mix at the trims: " + run->report->bandDifferences());
            note (options,
                  "Difference by third octave (" + referenceName (c, *run).toLowerCase() + " minus mix):\n"
                      + run->report->thirdOctaveTable().trimEnd());
        }
    }
    return ExitCode::ok;
}

int compare (CompareOptions options, juce::AudioFormatManager& formats)
{
    if (const auto wrong = Checks::outputs (options); wrong.isNotEmpty())
    {
        say (wrong);
        return ExitCode::failed;
    }
    if (options.preset != juce::File())
        if (const auto why = Checks::presetInput (options.preset); why.isNotEmpty())
            return failWith (options.preset, why);
    if (const auto why = Checks::audioInput (options.mix); why.isNotEmpty())
        return failWith (options.mix, why);
    std::unique_ptr<juce::AudioFormatReader> mix (formats.createReaderFor (options.mix));
    if (mix == nullptr || mix->sampleRate <= 0.0)
        return failWith (options.mix, unreadable (FfmpegAudioFormat::whyUnreadable (options.mix)));
    if (mix->lengthInSamples <= 0)
        return failWith (options.mix, "holds no audio");

    const double rate = mix->sampleRate;
    const auto window = compareWindow (options, (double) mix->lengthInSamples / rate);
    if (! window)
        return ExitCode::failed;

    Comparison comparison (options, *mix, formats);
    comparison.load();
    for (const auto& run : comparison.runs)
        if (! run->measured())
            failWith (run->file != juce::File() ? run->file : options.preset, run->error);
    if (! comparison.anyMeasured())
        return ExitCode::failed;

    comparison.play (*window);
    const auto span = juce::String (window->getStart(), 1) + " s to "
        + juce::String (window->getStart() + (double) comparison.framesPlayed / rate, 1) + " s at "
        + juce::String ((int) rate) + " Hz" + (options.safe ? ", safe comparison" : "");
    if (options.json)
        std::printf ("%s\n", JsonReadings::document (comparison, options.mix, *mix, *window, options.safe).c_str());
    else
    {
        printHeader (comparison, options.mix, span);
        printTable (comparison, options.precise ? 2 : 1);
        printMatches (comparison);
    }
    if (const int failed = writeOutputs (options, comparison, options.mix, span, rate))
        return failed;
    return comparison.runs.size() == measuredRuns (comparison).size() ? ExitCode::ok : ExitCode::someReferenceFailed;
}

// --demo: the generated pair in a temporary folder that goes with the run.
int demo (CompareOptions options, juce::AudioFormatManager& formats)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pelinquart-demo-" + juce::String ((int) getpid()), "");
    folder.createDirectory();
    options.mix = folder.getChildFile ("demo mix.wav");
    options.references = { folder.getChildFile ("demo reference.wav") };
    int result = ExitCode::failed;
    if (! DemoPair::write (options.mix, options.references[0]))
        say ("could not write the demo files to the temporary folder");
    else
    {
        std::fprintf (options.json ? stderr : stdout,
                      "Demo: a generated 12 s mix, and the same mix 5 dB quieter "
                      "with +4 dB above 3 kHz as the reference.\n\n");
        result = compare (options, formats);
    }
    folder.deleteRecursively();
    return result;
}

int runCommand (const juce::StringArray& arguments)
{
    const auto command = CommandLine::parse (arguments);
    switch (command.action)
    {
        case CommandLine::Action::help:
            std::printf ("%s", CommandLine::help (program).toRawUTF8());
            return ExitCode::ok;
        case CommandLine::Action::version:
            std::printf ("%s (%s) %s\n", program.toRawUTF8(), PELINQUART_PRODUCT, PELINQUART_VERSION);
            return ExitCode::ok;
        case CommandLine::Action::error:
            say (command.error);
            std::fprintf (stderr, "Try '%s --help' for more.\n", program.toRawUTF8());
            return ExitCode::failed;
        case CommandLine::Action::run: break;
    }
    juce::AudioFormatManager formats;
    registerReferenceFormats (formats);
    return command.options.demo ? demo (command.options, formats) : compare (command.options, formats);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    FfmpegAudioFormat::silenceLibraryLog(); // the tool says what is wrong in its own words
    program = juce::String::fromUTF8 (argv[0]).fromLastOccurrenceOf ("/", false, false);
    if (argc < 2)
    {
        std::fprintf (stderr, "%s", CommandLine::usage (program).toRawUTF8());
        std::fprintf (stderr, "Try '%s --help' for more.\n", program.toRawUTF8());
        return ExitCode::failed;
    }
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return runCommand (arguments);
}
