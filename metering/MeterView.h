#pragma once

#include "metering/MeterEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ReferenceProcessor;

// The loudness panel: one source's readings (the mix or the reference, before match, trims
// and listening filters) as three bars, a column of readings, a correlation bar, a status
// line and, in the detailed layout, the short-term history. It measures nothing itself: each
// refresh copies the engine's snapshot (and history, when shown) and paints the copy.
class MeterView : public juce::Component
{
public:
    explicit MeterView (ReferenceProcessor&);
    ~MeterView() override;

    // Message thread, on every editor tick and after any change of source or layout.
    void refresh();

    // Shows source 0 (the mix) or 1 (the reference) and names it on the source button: the
    // user's pick, which the meters keep until they are set to follow the heard side again.
    void showSource (int newSource);
    // The meters show the side being heard, A or B, and follow each switch.
    void followHeardSide();
    bool followsHeardSide() const noexcept { return follows; }

    // The reference minus the mix for one reading, as the difference line prints it: one
    // decimal with its sign, "--" where either side has no reading.
    static juce::String differenceText (double mix, double reference);
    // Within 1 LU (or dB) either way the difference reads neutral, beyond it in the accent.
    static bool differenceStandsOut (double mix, double reference);

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The editor sets these, then calls resized() (layout) or refresh().
    int source = 0;
    bool detailed = false;

    juce::TextButton sourceButton { "Meters: Mix A" };
    juce::Label caption;
    juce::ToggleButton resetOnSeekToggle { "Reset on seek" };

private:
    struct Layout;
    struct Row;

    Layout layout() const;
    void paintBackground (juce::Graphics&) const;
    void paintStatus (juce::Graphics&, juce::Rectangle<int> strip) const;
    void paintCorrelation (juce::Graphics&, juce::Rectangle<int> strip) const;
    void paintHistory (juce::Graphics&, juce::Rectangle<int> strip) const;
    void paintRows (juce::Graphics&, juce::Rectangle<int> column) const;
    void paintRow (juce::Graphics&, const Row&, juce::Rectangle<int> column, int index, float rowHeight,
                   bool last) const;
    void paintBars (juce::Graphics&, const Layout&) const;
    void paintDifference (juce::Graphics&, juce::Rectangle<int> strip) const;
    void showSide (int side);
    const MeterEngine::Readings& shown() const;
    bool showsResetOnSeek() const;
    bool showsHistory() const;

    // What the last repaint showed, so that readings that stand still are not painted again.
    struct Painted
    {
        int source = -1;
        bool detailed = false, history = false, continuous = false;
        MeterEngine::Readings shown;
        size_t historySize = 0;
        MeterEngine::Point newest;
        bool operator== (const Painted&) const noexcept;
    };

    ReferenceProcessor& processor;
    bool follows = true; // the source is the side being heard
    MeterEngine::Snapshot readings;
    Painted painted;
    std::vector<MeterEngine::Point> historyPoints;
    mutable std::vector<juce::Range<float>> historyColumns; // the history line's extent per pixel column

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterView)
};
