#pragma once

#include "CommandLine.h"
#include "Report.h"
#include "common/FakePlayHead.h"
#include "processor/ReferenceProcessor.h"

#include <memory>
#include <vector>

// One reference measured against the mix: a processor of its own, as if the mix bus held one
// plug-in per reference, each matching its reference after 3.2 s.
struct ReferenceRun
{
    juce::File file; // as given, or the collection's reference once loaded
    ReferenceProcessor processor;
    FakePlayHead head;
    std::unique_ptr<ComparisonReport> report;
    std::unique_ptr<ReferenceProcessor::AnalysisReader> reportFeed; // the analysis feed, for the report only
    juce::AudioBuffer<float> block;
    int slot = 0;
    int matchStatus = 0;
    bool matchRequested = false;
    juce::int64 sinceCatchUp = 0;
    double fileRate = 0.0, fileSeconds = 0.0; // of the file itself, before any conversion
    juce::String error;                       // why it could not be measured, in the tool's words; "" when it was
    juce::String notice; // what is wrong with a reference that plays (cut short, damaged), as the plug-in says it

    bool measured() const { return error.isEmpty(); }
    juce::String matchMessage() const;
};

// The mix played once, block by block, through the processor of every reference.
class Comparison
{
public:
    Comparison (const CompareOptions& options, juce::AudioFormatReader& mix, juce::AudioFormatManager& formats);

    // Loads every reference (or the collection) the way the plug-in does, all at once. Those that
    // fail keep their reason and are left out of the play.
    void load();
    void play (juce::Range<double> window);

    bool anyMeasured() const;

    std::vector<std::unique_ptr<ReferenceRun>> runs;
    juce::AudioBuffer<float> monitored; // what the first reference's plug-in output, for --out
    juce::int64 framesPlayed = 0;

private:
    void startLoad (ReferenceRun& run);
    void finishLoad (ReferenceRun& run);
    void playBlock (ReferenceRun& run, const juce::AudioBuffer<float>& mix, int n, double elapsed, bool first);
    void finish (ReferenceRun& run);

    const CompareOptions& options;
    juce::AudioFormatReader& mix;
    juce::AudioFormatManager& formats;
    juce::MidiBuffer midi;
    double rate;
    double windowStart = 0.0;
};

// "not a readable audio file", with the reason when there is one.
juce::String unreadable (const juce::String& why);

// A loader's message for a reference, said as the tool says it of the mix.
juce::String inToolWords (const juce::String& loaderMessage);
