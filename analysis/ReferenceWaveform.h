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
    void paintArtwork (juce::Graphics&, juce::Rectangle<float> bounds);
    void paintCaption (juce::Graphics&, juce::Rectangle<float> bounds, float captionWidth, bool small) const;
    void paintOverview (juce::Graphics&, juce::Rectangle<float> wave, double progress) const;
    void paintMarks (juce::Graphics&, juce::Rectangle<float> wave, double progress) const;

    juce::Image artwork;
    ReferenceProcessor& processor;
    ReferenceProcessor::Model shown;
    std::atomic<float>* slotParameter = nullptr;
    juce::Image backdrop; // the artwork at the view's size, made on the first paint at that size

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceWaveform)
};
