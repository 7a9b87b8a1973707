#include "MockEditor.h"

#include "look/ControlProperties.h"
#include "look/FontOptions.h"
#include "look/Palette.h"

#include <BinaryData.h>

namespace
{
juce::Image load (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

void MockEditor::colourKey (juce::TextButton& button)
{
    const auto text = button.getButtonText();
    auto own = [&text]() -> juce::uint32 {
        if (text.startsWith ("A "))
            return KeyPalette::aKey;
        if (text.startsWith ("B "))
            return KeyPalette::bKey;
        if (text == "Mono")
            return KeyPalette::monoKey;
        if (text == "Sides")
            return KeyPalette::sidesKey;
        return 0;
    }();
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (EditorPalette::panel));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (KeyPalette::on));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (own != 0 ? own : KeyPalette::label));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (own != 0 ? own : KeyPalette::lit));
    if (text.startsWith ("REF "))
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (KeyPalette::bKey)); // the slot keys
}

MockEditor::MockEditor (ApprovedKeys& artwork, PremiumSkin& mainSkin, PresetSkin& presetSkin)
    : art (artwork), skin (mainSkin)
{
    panel = load (BinaryData::panelapproved_png, BinaryData::panelapproved_pngSize);
    brand = load (BinaryData::brandapproved_png, BinaryData::brandapproved_pngSize);
    rim = load (BinaryData::glassrimapproved_png, BinaryData::glassrimapproved_pngSize);
    well = load (BinaryData::wellapproved_png, BinaryData::wellapproved_pngSize);
    setSize (1600, 860);

    // The detailed layout of a 1600 x 860 window: margin 46, header row at 46.
    const int y = 46;
    key ("A  MIX", { 315, y, 100, 31 }, true);
    key ("B  REFERENCE", { 420, y, 138, 31 });
    key ("Save", { 924, y, 62, 31 });
    key ("Stereo", { 1017, y, 76, 31 }, true);
    key ("Mono", { 1109, y, 76, 31 });
    key ("Sides", { 1201, y, 76, 31 });
    key ("Simple", { 1322, y, 92, 31 });
    key ("Fit", { 1426, y, 70, 31 });
    key ("Previous preset", { 602, y + 1, 26, 29 }).getProperties().set (ControlProperty::presetStep, -1);
    key ("Next preset", { 882, y + 1, 26, 29 }).getProperties().set (ControlProperty::presetStep, 1);

    content = { 46, 109, 1508, 531 };
    const auto spectrum = content.withTrimmedRight (260);
    key ("STEREO", { spectrum.getRight() - 144, 120, 66, 24 }, true).getProperties().set (ControlProperty::graphSegment, true);
    key ("M/S", { spectrum.getRight() - 78, 120, 62, 24 }).getProperties().set (ControlProperty::graphSegment, true);

    const int bandY = content.getBottom() + 17, bandWidth = 155, sw = spectrum.getWidth();
    key ("FULL", { 46, bandY, bandWidth, 31 }, true);
    const char* bands[] = { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR" };
    for (int k = 0; k < 6; ++k)
        key (bands[k], { 46 + (int) std::floor ((k + 1) * (sw - bandWidth) / 6.0 + 0.5), bandY, bandWidth, 31 });
    key ("Reset meters", { spectrum.getRight() + 130 - 70, bandY, 140, 31 });

    waveform = { 46, content.getBottom() + 69, 965, 104 };
    for (int k = 0; k < 3; ++k)
        key ("REF " + juce::String (k + 1), { 62 + k * 76, content.getBottom() + 85, 64, 31 }, k == 0);
    const int rowY = waveform.getY() + 52 - 15;
    key ("Load", { 1031, rowY, 70, 31 });
    key ("Match ref to mix", { 1154, rowY, 209, 31 });
    key ("Safe compare", { 1417, rowY, 137, 31 });

    presetBox.setBounds (632, y, 246, 31);
    presetBox.addItem ("Mastering references", 1);
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.getProperties().set (ControlProperty::approvedWell, true);
    presetBox.getProperties().set (ControlProperty::presetWell, true);
    addAndMakeVisible (presetBox);

    for (auto& button : buttons)
        ApprovedKeys::attach (*button);
    layer.setBounds (getLocalBounds());
    layer.painter = [this] (juce::Graphics& g) {
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                art.paint (g, *button);
    };
    addAndMakeVisible (layer);

    setLookAndFeel (&skin);
    presetBox.setLookAndFeel (&presetSkin);
}

MockEditor::~MockEditor()
{
    presetBox.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

juce::TextButton& MockEditor::key (const juce::String& text, juce::Rectangle<int> bounds, bool on)
{
    auto& button = *buttons.emplace_back (std::make_unique<juce::TextButton> (text));
    colourKey (button);
    button.setClickingTogglesState (true);
    button.setToggleState (on, juce::dontSendNotification);
    button.getProperties().set (ControlProperty::mainKey, true);
    button.setBounds (bounds);
    addAndMakeVisible (button);
    return button;
}

void MockEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (EditorPalette::ground));
    PremiumSkin::slices (g, panel, getLocalBounds().toFloat(), 56, 28.0f);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (brand, { 54.0f, 31.5f, (float) brand.getWidth() * 0.5f, (float) brand.getHeight() * 0.5f });

    PremiumSkin::slices (g, rim, content.toFloat().expanded (4.5f), 24, 12.0f);
    paintDisplays (g, content.withTrimmedRight (260), content.withTrimmedLeft (content.getWidth() - 260));
    PremiumSkin::slices (g, well, waveform.toFloat(), 20, 10.0f);
    art.paintWell (g, presetBox);

    // The readout row under the waveform.
    const int readoutY = waveform.getBottom() + 4;
    g.setFont (uiFont (12.0f));
    g.setColour (juce::Colour (EditorPalette::referenceReadout));
    g.drawText ("REFERENCE  -2.4 dB", 80, readoutY, 180, 24, juce::Justification::centred);
    g.setColour (juce::Colour (EditorPalette::mixReadout));
    g.drawText ("MIX UNCHANGED", 286, readoutY, 180, 24, juce::Justification::centred);
    g.setColour (juce::Colour (EditorPalette::syncReadout));
    g.drawText ("HOST SYNC  /  48 kHz", 550, readoutY, 220, 24, juce::Justification::centred);
}

void MockEditor::paintDisplays (juce::Graphics& g, juce::Rectangle<int> spectrum, juce::Rectangle<int> meters)
{
    // Only the empty frames of the views, so that the glass and its proportions show.
    g.setColour (juce::Colour (EditorPalette::line).withAlpha (0.35f));
    for (const float hz : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        const float x = (float) spectrum.getX() + (float) spectrum.getWidth() * std::log10 (hz / 20.0f) / 3.0f;
        g.drawVerticalLine ((int) x, (float) spectrum.getY() + 12.0f, (float) spectrum.getBottom() - 12.0f);
    }
    for (int i = 1; i < 6; ++i)
        g.drawHorizontalLine (spectrum.getY() + i * spectrum.getHeight() / 6, (float) spectrum.getX() + 12.0f,
                              (float) spectrum.getRight() - 12.0f);
    g.setColour (juce::Colour (EditorPalette::line).withAlpha (0.6f));
    g.drawVerticalLine (meters.getX(), (float) meters.getY() + 10.0f, (float) meters.getBottom() - 10.0f);

    g.setFont (uiFont (9.0f));
    g.setColour (juce::Colour (EditorPalette::muted).withAlpha (0.55f));
    g.drawText ("SPECTRUM", spectrum.reduced (20, 16), juce::Justification::bottomLeft);
    g.drawText ("LOUDNESS", meters.reduced (20, 16), juce::Justification::bottomLeft);
}
