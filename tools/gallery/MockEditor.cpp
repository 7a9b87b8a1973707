/*
 * Builds a still copy of the main window's furniture and paints it. The constructor clamps the
 * size, derives the content, spectrum, meters and waveform rectangles from it, and the two layout
 * methods then place the keys and the preset box against those rectangles. Painting happens in two
 * stages: paint() lays down the background, glass and wells, and the transparent-looking layer
 * above the children draws the key artwork last. The skins and artwork are borrowed by reference,
 * so they must outlive the component.
 */
#include "MockEditor.h"

#include "look/ControlProperties.h"
#include "look/FontOptions.h"
#include "look/Palette.h"

#include <BinaryData.h>

#include <tuple>

namespace
{
juce::Image load (const char* data, int size)
{
    // The cache hands back the same decoded image for the same embedded data, so building several
    // mock editors does not decode the artwork again.
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

void MockEditor::colourKey (juce::TextButton& button)
{
    const auto text = button.getButtonText();
    // Zero stands for no colour of its own; such keys take the neutral label colour when off and
    // the lit colour when on.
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
    // Must follow the general assignment above, which would otherwise overwrite it. Only the lit
    // text changes; an unlit slot key keeps the neutral label.
    if (text.startsWith ("REF "))
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (KeyPalette::bKey)); // the slot keys
}

// The order matters: the rectangles come before the layout methods that read them, the keys exist
// before the artwork is attached to them, and the layer is added last so that it lies in front of
// every key.
MockEditor::MockEditor (ApprovedKeys& artwork, PremiumSkin& mainSkin, PresetSkin& presetSkin, int width, int height)
    : art (artwork), skin (mainSkin)
{
    panel = load (BinaryData::panelapproved_png, BinaryData::panelapproved_pngSize);
    brand = load (BinaryData::brandapproved_png, BinaryData::brandapproved_pngSize);
    rim = load (BinaryData::glassrimapproved_png, BinaryData::glassrimapproved_pngSize);
    well = load (BinaryData::wellapproved_png, BinaryData::wellapproved_pngSize);
    setSize (juce::jmax (1000, width), juce::jmax (480, height));

    // The editor's detailed layout: margin 46, header bottom 109, bottom reserve 220.
    const int m = 46, w = getWidth(), contentHeight = juce::jmax (getHeight() - 109 - 220, 90);
    // At 1600 x 860 the content is 1508 wide and 531 high, ending at y 640; the meters take the
    // right 260 and the spectrum the remaining 1248. The waveform is then 965 wide, starting at y
    // 709.
    content = { m, 109, w - 2 * m, contentHeight };
    const int meterWidth = w >= 1100 ? 260 : 240;
    spectrum = content.withTrimmedRight (meterWidth);
    meters = content.withTrimmedLeft (content.getWidth() - meterWidth);
    waveform = { m, content.getBottom() + 69, juce::jmax (juce::roundToInt (0.64 * content.getWidth()), 340), 104 };

    layOutHeader();
    layOutBottom();
    for (auto& button : buttons)
        ApprovedKeys::attach (*button);
    layer.setBounds (getLocalBounds());
    // The cast picks out the keys among the children; the preset box and the layer itself are
    // passed over.
    layer.painter = [this] (juce::Graphics& g) {
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                art.paint (g, *button);
    };
    addAndMakeVisible (layer);

    setLookAndFeel (&skin);
    // The box has its own skin, which takes precedence over the one it would inherit from this
    // component.
    presetBox.setLookAndFeel (&presetSkin);
}

void MockEditor::layOutHeader()
{
    const int y = 46, w = getWidth(), right = w - 46;
    const bool wide = w >= 1450;
    key ("A  MIX", wide ? juce::Rectangle<int> (315, y, 100, 31) : juce::Rectangle<int> (234, y, 90, 31), true);
    key ("B  REFERENCE", wide ? juce::Rectangle<int> (420, y, 138, 31) : juce::Rectangle<int> (332, y, 120, 31));

    // Below 1450 the well shrinks with the window: 146 wide at 1000, and 180 from 1034 upwards.
    // Save follows it there, 12 pixels after its right edge.
    const int wellX = wide ? 632 : 476, wellWidth = wide ? 246 : juce::jmin (w - 854, 180);
    key ("Save", wide ? juce::Rectangle<int> (924, y, 62, 31) : juce::Rectangle<int> (wellWidth + 488, y, 54, 31));
    presetBox.setBounds (wellX, y, wellWidth, 31);
    presetBox.addItem ("Mastering references", 1);
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.getProperties().set (ControlProperty::approvedWell, true);
    presetBox.getProperties().set (ControlProperty::presetWell, wellWidth >= 220);
    addAndMakeVisible (presetBox);
    // Only the wide header's 246 pixel well passes this test, so the step keys appear there alone,
    // each 4 pixels from the well.
    if (wellWidth >= 220)
    {
        key ("Previous preset", { wellX - 30, y + 1, 26, 29 }).getProperties().set (ControlProperty::presetStep, -1);
        key ("Next preset", { wellX + wellWidth + 4, y + 1, 26, 29 })
            .getProperties()
            .set (ControlProperty::presetStep, 1);
    }

    // Sides ends at x 1277 and Simple starts at the window width less 278, which is 1282 at 1560;
    // a narrower window would soon make them collide.
    if (w >= 1560)
    {
        key ("Stereo", { 1017, y, 76, 31 }, true);
        key ("Mono", { 1109, y, 76, 31 });
        key ("Sides", { 1201, y, 76, 31 });
    }
    key ("Simple", { right - 232, y, 92, 31 });
    key ("Fit", { right - 128, y, 70, 31 });

    // Here x is the distance back from the spectrum's right edge. STEREO covers 144 to 78 and M/S
    // 78 to 16, so the two halves touch and read as one switch.
    for (auto [text, x, width, on] : { std::tuple { "STEREO", 144, 66, true }, std::tuple { "M/S", 78, 62, false } })
        key (text, { spectrum.getRight() - x, 120, width, 24 }, on)
            .getProperties()
            .set (ControlProperty::graphSegment, true);
}

void MockEditor::layOutBottom()
{
    const int m = content.getX(), bandY = content.getBottom() + 17, sw = spectrum.getWidth();
    // The 72 pixels held back leave six gaps of at least 12 between the seven keys. A spectrum 668
    // wide gives keys of 85; one of 1248 would give 168 and is capped at 155.
    const int bandWidth = sw >= 436 ? juce::jmin ((sw - 72) / 7, 155) : 52;
    key ("FULL", { m, bandY, bandWidth, 31 }, true);
    const char* bands[] = { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR" };
    // FULL holds the first of seven evenly spread positions, hence k + 1. Rounding each position
    // from the full span, not adding up a rounded step, makes AIR end exactly at the spectrum's
    // right edge: at 1600 it starts at 1139 and ends at 1294.
    for (int k = 0; k < 6; ++k)
        key (bands[k], { m + (int) std::floor ((k + 1) * (sw - bandWidth) / 6.0 + 0.5), bandY, bandWidth, 31 });
    key ("Reset meters", { meters.getX() + meters.getWidth() / 2 - 70, bandY, 140, 31 });

    for (int k = 0; k < 3; ++k)
        key ("REF " + juce::String (k + 1), { m + 16 + k * 76, content.getBottom() + 85, 64, 31 }, k == 0);

    const int wr = waveform.getRight(), cr = content.getRight(), room = cr - wr - 20;
    // Too little room beside the waveform drops all three keys: a window 1100 wide leaves 343, one
    // of 1600 leaves 523.
    if (room > 350)
    {
        const int w2 = juce::jmin (room, 440), rowY = waveform.getY() + 52 - 15;
        key ("Load", { wr + 20, rowY, 70, 31 });
        // Centred between its neighbours. At 1600 Load ends at 1101, this key runs from 1154 to
        // 1363 and Safe compare starts at 1417; when the room is 440 or less the gaps are 12.
        key ("Match ref to mix", { wr + 90 + (cr - wr - w2 + 4) / 2, rowY, w2 - 231, 31 });
        key ("Safe compare", { cr - 137, rowY, 137, 31 });
    }
}

MockEditor::~MockEditor()
{
    // A look-and-feel must not be destroyed while a component still points to it, so both are
    // detached here.
    presetBox.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Creates, colours, places and shows one key. The button lives on the heap, so the returned
// reference stays valid as the vector grows, and callers use it to add further properties.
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
    // The painting order is the stacking order: panel, brand, rim, display lines, then the wells.
    // The children follow after this method returns.
    PremiumSkin::slices (g, panel, getLocalBounds().toFloat(), 56, 28.0f);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const float brandScale = 0.5f * (getWidth() >= 1450 ? 1.0f : 0.82f);
    g.drawImage (brand,
                 { 54.0f, 31.5f, (float) brand.getWidth() * brandScale, (float) brand.getHeight() * brandScale });

    PremiumSkin::slices (g, rim, content.toFloat().expanded (4.5f), 24, 12.0f);
    paintDisplays (g);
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

void MockEditor::paintDisplays (juce::Graphics& g)
{
    // Only the empty frames of the views, so that the glass and its proportions show.
    g.setColour (juce::Colour (EditorPalette::line).withAlpha (0.35f));
    for (const float hz : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        // A logarithmic axis over the three decades from 20 Hz to 20 kHz: 200 Hz is one decade up
        // and falls a third of the way across.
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
