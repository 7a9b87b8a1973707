#pragma once

// TEMPORARY: stand-ins with the views' public interface, so that the window can be built and
// laid out before the spectrum, meter, analyzer and waveform views exist. Removed when they do.

#include <juce_gui_basics/juce_gui_basics.h>

class ReferenceProcessor;

namespace ViewStandIns
{
struct View : juce::Component
{
    explicit View (ReferenceProcessor&) {}
    void refresh() {}
    void reset() {}
};

struct Meters : View
{
    using View::View;
    int source = 0;
    bool detailed = false;
    juce::TextButton sourceButton { "MIX A" };
};

struct Analyzer : View
{
    explicit Analyzer (ReferenceProcessor& p) : View (p) { addAndMakeVisible (panelContent); }
    juce::Component panelContent;
    juce::Component* freezeSlot = nullptr;
    juce::Component* holdSlot = nullptr;
    juce::Component* resetSlot = nullptr;
};
} // namespace ViewStandIns

using SpectrumView = ViewStandIns::View;
using MeterView = ViewStandIns::Meters;
using AnalyzerPanel = ViewStandIns::Analyzer;
using ReferenceWaveform = ViewStandIns::View;
