#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the main window: embedded typefaces, image-backed buttons and combo boxes,
// and the component properties ("textOnly", "graphSegment", "mainKey", ...) that pick a
// control's variant.
class PremiumSkin : public juce::LookAndFeel_V4
{
public:
    PremiumSkin();
    ~PremiumSkin() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // The framework's own text, in the embedded faces (see embeddedFont).
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& text) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPosition,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Draws an image nine-sliced into target: corners of sourceCorner image pixels become
    // corners of at most maxCorner points; edges and centre stretch.
    static void slices (juce::Graphics&, const juce::Image&, juce::Rectangle<float> target, int sourceCorner,
                        float maxCorner);

    // The font of a text button's label: small for segments, one step larger on tall keys.
    static juce::Font buttonFont (const juce::Component& button);

    // A rounded three-point stroke: the arrows of combo boxes and steppers.
    static void strokeChevron (juce::Graphics&, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c,
                               float width);

    // A boolean component property, false when absent.
    static bool flag (const juce::Component&, const char* property);

    juce::Component* menuHost = nullptr;    // popup menus open here...
    juce::Component* menuOverlay = nullptr; // ...or here while it is visible
    juce::Image buttonImage;
};
