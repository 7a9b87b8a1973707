#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ReferenceProcessor;

// The analyser's settings page: a preset selector, a note, one row per analyser parameter
// (a caption and a combo box or slider attached to the parameter; the tilt also has a row of
// named choices that set it and show "Custom" between them) and a last row for the
// editor's "Freeze", "Hold" and "Reset spectrum" buttons, in a viewport that scrolls the page.
// Every value lives in the processor's parameters; the page only edits them.
class AnalyzerPanel : public juce::Component
{
public:
    explicit AnalyzerPanel (ReferenceProcessor& processor);
    ~AnalyzerPanel() override;

    void resized() override;

    ReferenceProcessor& processor;
    juce::Viewport panelViewport;
    juce::Component panelContent; // the scrolled page

    juce::ComboBox analyzerPresetBox;
    juce::Label noteLabel;

    // The editor's buttons, laid out in the last row once the editor has set them and made them
    // children of panelContent; the panel never calls them.
    juce::Component* freezeSlot = nullptr;
    juce::Component* holdSlot = nullptr;
    juce::Component* resetSlot = nullptr;

private:
    friend struct AnalyzerPanelProbe; // tests: the rows

    // Row i is rowLabels[i] and rowControls[i]. The attachments come after the controls, so
    // that they go first when the panel is destroyed.
    std::vector<std::unique_ptr<juce::Label>> rowLabels;
    std::vector<std::unique_ptr<juce::Component>> rowControls;

    void addChoice (const char* caption, const char* parameterId, juce::StringArray items);
    void addSlider (const char* caption, const char* parameterId, double minimum, double maximum, double step);
    void addTiltChoices();
    void label (const char* text);

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::unique_ptr<juce::ParameterAttachment> tiltAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerPanel)
};
