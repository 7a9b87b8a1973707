#include "editor/ReferenceEditor.h"

#include "look/ControlProperties.h"
#include "look/FontOptions.h"
#include "look/Palette.h"
#include "processor/TrimLimits.h"

#include <cmath>

// The settings pages "References", "Metering" and "Presets": their controls and their layout.
// The "Analyzer" page is the analyzer panel, which lays itself out.

namespace
{
// Colours are ARGB with the alpha first, so a value needs its leading ff to be opaque. The text is
// set without notifying the label's listeners.
void caption (juce::Label& label, const juce::String& text, float size, juce::uint32 colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (uiFont (size));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
}

void items (juce::ComboBox& box, const juce::StringArray& texts)
{
    for (int i = 0; i < texts.size(); ++i)
        box.addItem (texts[i], i + 1);
}

// Every trim a hand or a match sets, -90 to +30 dB, in 0.1 dB steps. The middle half of the
// length holds -12..+12 dB, finer than the old even +-30 dB scale; the deep cuts a safe match
// makes share the left part.
juce::NormalisableRange<double> trimRange()
{
    constexpr double low = TrimLimits::lowest, high = TrimLimits::highest, innerLow = -12.0, innerHigh = 12.0, a = 0.3,
                     b = 0.8;
    auto toValue = [=] (double, double, double p) {
        if (p < a)
            return low + (innerLow - low) * p / a;
        if (p > b)
            return innerHigh + (high - innerHigh) * (p - b) / (1.0 - b);
        return innerLow + (innerHigh - innerLow) * (p - a) / (b - a);
    };
    auto toProportion = [=] (double, double, double v) {
        if (v < innerLow)
            return a * (v - low) / (innerLow - low);
        if (v > innerHigh)
            return b + (1.0 - b) * (v - innerHigh) / (high - innerHigh);
        return a + (b - a) * (v - innerLow) / (innerHigh - innerLow);
    };
    auto snap = [=] (double, double, double v) { return juce::jlimit (low, high, std::round (v * 10.0) / 10.0); };
    return { low, high, toValue, toProportion, snap };
}
} // namespace

void ReferenceEditor::buildPages()
{
    buildReferencePage();
    buildMeteringPage();
    buildPresetsPage();
}

void ReferenceEditor::buildReferencePage()
{
    referencePage.addAndMakeVisible (referenceViewport);
    referenceViewport.setViewedComponent (&referenceContent, false);
    auto add = [this] (juce::Component& c) { referenceContent.addAndMakeVisible (c); };

    caption (libraryTitle, "Reference library", 18.0f, EditorPalette::text);
    add (libraryTitle);
    for (size_t s = 0; s < cards.size(); ++s)
    {
        slotLabels[s].setFont (uiFont (14.0f));
        slotLabels[s].setColour (juce::Label::textColourId, juce::Colour (EditorPalette::text));
        add (slotLabels[s]);
        cards[s].keep.setTooltip (
            "Copy this reference into Music/Pelinquart References and remember that stable link.");
        cards[s].remove.setTooltip ("Remove this slot. The audio file stays on disk.");
        for (auto* key : { &cards[s].load, &cards[s].keep, &cards[s].remove })
            add (*key);
    }

    const char* const headings[] = { "Listening & matching", "Frequency audition", "Reference passages" };
    for (size_t i = 0; i < sectionHeadings.size(); ++i)
    {
        caption (sectionHeadings[i], headings[i], 16.0f, 0xffbacac7);
        add (sectionHeadings[i]);
    }

    items (listenBox, { "Stereo", "Mono / Mid", "Side", "Left", "Right" });
    listenBox.setTooltip ("Listening mode. This changes what you hear, independently of the spectrum view.");
    items (slopeBox, { "12 dB/oct", "48 dB/oct" });

    trimSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    trimSlider.setNormalisableRange (trimRange());
    trimSlider.setNumDecimalPlacesToDisplay (1);
    trimSlider.setTextValueSuffix (" dB ref");
    trimSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 104, 34);
    trimSlider.setColour (juce::Slider::trackColourId, juce::Colour (EditorPalette::bColour));

    for (auto* label : { &lowLabel, &highLabel })
    {
        label->setEditable (false, true);
        label->setColour (juce::Label::backgroundColourId, juce::Colour (EditorPalette::panel));
        label->setColour (juce::Label::textColourId, juce::Colour (EditorPalette::text));
        label->setTooltip ("Double-click and enter the boundary in Hz.");
    }
    sectionButtons[0].setButtonText ("Full track");

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &listenBox, &trimSlider, &pageSafeButton, &pageMatchButton, &clearMatchButton, &slopeBox, &lowLabel,
             &highLabel, &editButton, &setInButton, &setOutButton, &loopButton, &offsetButton, &alignButton })
        add (*c);
    for (auto& key : sectionButtons)
        add (key);
}

void ReferenceEditor::buildMeteringPage()
{
    auto& page = meteringPage.content;
    caption (meteringNote, "Meters read the original audio before Match and listening filters.", 16.0f,
             EditorPalette::text);
    items (meterSourceBox, { "Mix A", "Reference B", "Follow A/B" });
    resetOnSeekOption.setColour (juce::ToggleButton::textColourId, juce::Colour (EditorPalette::text));
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &meteringNote, &meterSourceBox, &resetOnSeekOption, &pageResetMetersButton, &detailedButton })
        page.addAndMakeVisible (c);
}

void ReferenceEditor::buildPresetsPage()
{
    auto& page = presetsPage.content;
    caption (collectionsTitle, "Reference collections", 22.0f, EditorPalette::text);
    caption (collectionsNote, "Save up to 3 linked references with your comparison settings.", 14.0f, 0xff9eafb0);
    caption (savedCollectionCaption, "SAVED COLLECTION", 11.0f, 0xff9eafb0);
    caption (presetNameCaption, "PRESET NAME", 11.0f, 0xff9eafb0);
    // Starts empty; savePresetClicked and presetSaved fill it, and presetNameEdited empties it
    // again.
    caption (presetStatus, {}, 14.0f, 0xffa4d5e5);

    savedCollectionBox.setName ("Saved reference collections");
    // The entries come from refreshPresets. This text shows when that function finds no matching
    // name and selects id 0.
    savedCollectionBox.setTextWhenNothingSelected ("Choose a saved collection");
    presetName.setFont (controlFont (14.0f));
    presetName.setTextToShowWhenEmpty ("Preset name", juce::Colour (0xff809496));
    presetName.setIndents (12, 8);
    // Typing after a click into the field replaces a prefilled name as a whole.
    presetName.setSelectAllWhenFocused (true);
    savePresetButton.getProperties().set (ControlProperty::settingsPrimary, true);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &collectionsTitle, &collectionsNote, &savedCollectionCaption, &savedCollectionBox, &presetNameCaption,
             &presetName, &savePresetButton, &presetStatus })
        page.addAndMakeVisible (c);
}

// Expects the overlay to exist. It is made visible before toFront (true), because a hidden
// component cannot take the keyboard focus, and the controls are laid out at the end, once the
// chosen page is up.
void ReferenceEditor::openSettings (int page)
{
    // While the overlay shows, the main skins open their menus inside it too.
    skin.menuOverlay = overlay.get();
    presetSkin.menuOverlay = overlay.get();
    overlay->select (page);
    overlay->setVisible (true);
    overlay->toFront (true);
    layoutReferenceControls();
}

void ReferenceEditor::layoutReferenceControls()
{
    layoutReferencePage();
    layoutMeteringPage();
    layoutPresetsPage();
}

void ReferenceEditor::layoutReferencePage()
{
    referenceViewport.setBounds (referencePage.getLocalBounds());
    const int vw = referenceViewport.getWidth();
    const int Wc = juce::jmax (vw, 378);
    const bool wide = vw >= 698;
    // 18 px stay free for the vertical scroll bar; narrow pages scroll sideways from 378 px.
    referenceContent.setSize (Wc - 18, wide ? 820 : 874);

    libraryTitle.setBounds (12, 8, Wc - 42, 34);
    for (int s = 0; s < ReferenceProcessor::numSlots; ++s)
    {
        slotLabels[(size_t) s].setBounds (12, 58 + 64 * s, Wc - 310, 44);
        cards[(size_t) s].load.setBounds (Wc - 286, 62 + 64 * s, 78, 36);
        cards[(size_t) s].keep.setBounds (Wc - 198, 62 + 64 * s, 86, 36);
        cards[(size_t) s].remove.setBounds (Wc - 102, 62 + 64 * s, 74, 36);
    }

    sectionHeadings[0].setBounds (12, 264, Wc - 42, 28);
    listenBox.setBounds (12, 306, 160, 36);
    trimSlider.setBounds (190, 306, Wc - 220, 36);
    pageSafeButton.setBounds (12, 360, 140, 36);
    pageMatchButton.setBounds (164, 360, 180, 36);
    clearMatchButton.setBounds (356, 360, juce::jmax (vw, 486) - 386, 36);

    sectionHeadings[1].setBounds (12, 420, Wc - 42, 28);
    slopeBox.setBounds (12, 462, 150, 36);
    lowLabel.setBounds (180, 462, 110, 36);
    highLabel.setBounds (308, 462, 110, 36);

    sectionHeadings[2].setBounds (12, 522, Wc - 42, 28);
    const int columns = wide ? 6 : 3;
    const int kw = (Wc - 62 - (wide ? 30 : 0)) / columns;
    for (int i = 0; i < (int) sectionButtons.size(); ++i)
    {
        const int row = i / columns, column = i % columns;
        sectionButtons[(size_t) i].setBounds (12 + column * (kw + 10), 564 + 48 * row, kw, 36);
    }

    const int e = wide ? 620 : 668;
    editButton.setBounds (12, e, 100, 36);
    setInButton.setBounds (124, e, 100, 36);
    setOutButton.setBounds (236, e, 100, 36);
    loopButton.setBounds (12, e + 54, 100, 36);
    offsetButton.setBounds (124, e + 54, 140, 36);
    alignButton.setBounds (276, e + 54, 140, 36);
}

void ReferenceEditor::layoutMeteringPage()
{
    const int cw = meteringPage.content.getWidth();
    meteringNote.setBounds (12, 14, cw - 24, 64);
    meterSourceBox.setBounds (12, 108, juce::jmin (cw - 24, 300), 36);
    resetOnSeekOption.setBounds (12, 168, cw - 24, 40);
    pageResetMetersButton.setBounds (12, 238, 150, 36);
    // Ends 12 px before the page's right edge up to a page width of 400, then stays 210 px wide:
    // at cw = 300 it is 110 wide and ends at 288.
    detailedButton.setBounds (178, 238, juce::jmin (cw, 400) - 190, 36);
}

void ReferenceEditor::layoutPresetsPage()
{
    // A centred column, at most 560 px wide.
    const int cw = presetsPage.content.getWidth();
    // 608 is the 560 px column plus 24 px at each side. A page of 800 gives w = 560 and x0 = 120;
    // a page of 500 gives w = 452 and x0 = 24.
    const int w = juce::jmin (cw, 608) - 48;
    const int x0 = (cw - w) / 2;
    collectionsTitle.setBounds (x0, 18, w, 38);
    collectionsNote.setBounds (x0, 66, w, 48);
    savedCollectionCaption.setBounds (x0, 132, w, 22);
    savedCollectionBox.setBounds (x0, 162, w, 38);
    presetNameCaption.setBounds (x0, 222, w, 22);
    presetName.setBounds (x0, 250, w, 40);
    // Aligned with the right end of the column, under the name field.
    savePresetButton.setBounds (x0 + w - 160, 312, 160, 36);
    presetStatus.setBounds (x0, 365, w, 50);
}
