#pragma once

#include "processor/ReferenceProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The strip that shows the selected slot's reference: its name, the play time, the overview
// coloured by how much has played, the playhead and the selected section. A drag across the
// overview sets the selected section's start and end, a drag that starts inside the section
// moves it, and a click with Alt or Ctrl (Cmd) aligns the reference: the clicked point then
// plays at the host's playhead.
class ReferenceWaveform : public juce::Component
{
public:
    explicit ReferenceWaveform (ReferenceProcessor&);
    ~ReferenceWaveform() override;

    // Message thread, on every editor tick. The overview is copied only when a load is published
    // (or starts, or the slot changes); other ticks copy the small fields.
    void refresh();

    void paint (juce::Graphics&) override;
    // Only the overview of a loaded reference takes the mouse; elsewhere, and while the slot is
    // empty or loading, clicks and drops pass through to the editor beneath.
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // What the user did, for the status line and the host: a section set or moved (slot,
    // section index), an offset set by aligning (slot), or why nothing could be done.
    std::function<void (int slot, int section)> onSectionSet;
    std::function<void (int slot)> onAligned;
    std::function<void (const juce::String&)> onRefused;

    // The editor's slot keys sit over the caption: the overview starts right of this x.
    void setCaptionMinimum (float x);

    // Where the overview lies in the strip, and the reference time at an x in it.
    juce::Rectangle<float> overviewArea() const;
    double timeAt (float x) const;

    // Minutes, seconds and hundredths, as the status line gives times: 1:02.40.
    static juce::String preciseTime (double seconds);

private:
    bool isSmall() const { return getHeight() < 70; }
    float captionWidth() const;
    juce::Rectangle<float> waveArea() const;
    struct PlayedLook
    {
        int playedColumns = -1, cursorX = -1;
        juce::int64 clockSeconds = -1;
        bool operator== (const PlayedLook& o) const noexcept
        {
            return playedColumns == o.playedColumns && cursorX == o.cursorX && clockSeconds == o.clockSeconds;
        }
    };
    PlayedLook playedLook() const;
    void paintArtwork (juce::Graphics&, juce::Rectangle<float> bounds);
    void paintCaption (juce::Graphics&, juce::Rectangle<float> bounds, float captionWidth, bool small) const;
    void paintOverview (juce::Graphics&, juce::Rectangle<float> wave, double progress) const;
    void paintMarks (juce::Graphics&, juce::Rectangle<float> wave, double progress) const;
    static bool sameSections (const std::array<ReferenceProcessor::Section, ReferenceProcessor::numSections>&,
                              const std::array<ReferenceProcessor::Section, ReferenceProcessor::numSections>&);

    juce::Image artwork;
    ReferenceProcessor& processor;
    ReferenceProcessor::Model shown;
    std::atomic<float>* slotParameter = nullptr;
    juce::Image backdrop;   // the artwork at the view's size, made on the first paint at that size
    PlayedLook paintedLook; // at the last repaint

    // A drag in progress: what it does, where it started, and the span it shows until release.
    enum class Drag
    {
        none,
        set,
        move
    };
    Drag drag = Drag::none;
    double anchor = 0.0, grab = 0.0;
    juce::Range<double> dragged;
    bool moved = false;
    float captionMinimum = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceWaveform)
};
