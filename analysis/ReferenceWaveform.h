#pragma once

#include "processor/ReferenceProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The strip that shows the selected slot's reference: its name, the play time, the overview
// coloured by how much has played, the playhead and the selected section. It only draws;
// clicks pass through to the editor beneath.
class ReferenceWaveform : public juce::Component
{
public:
    explicit ReferenceWaveform (ReferenceProcessor&);
    ~ReferenceWaveform() override;

    // Message thread, on every editor tick. The overview is copied only when a load is published
    // (or starts, or the slot changes); other ticks copy the small fields.
    void refresh();

    void paint (juce::Graphics&) override;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceWaveform)
};
