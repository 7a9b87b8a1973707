/*
 * Declares the skin for settings controls as a further layer on PresetSkin. Whatever it does not
 * override, such as popup items, section headers, menu sizes and combo box menu options, comes
 * from PresetSkin or PremiumSkin. Its combo box overrides replace those of PresetSkin completely
 * and do not look at the approvedWell property.
 */
#pragma once

#include "look/PresetSkin.h"

// The settings overlay: flat, darker controls with boxed values and thin scroll thumbs.
class SettingsSkin : public PresetSkin
{
public:
    SettingsSkin();
    ~SettingsSkin() override;

    // The thumb's start and size are measured along the bar, so vertical decides which axis they
    // apply to.
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    // JUCE paints the fill before the text and the outline after it, so these two must agree on
    // the shape.
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    // Also used by the framework when it draws a label without a box.
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
};
