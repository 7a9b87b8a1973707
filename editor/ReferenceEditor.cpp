#include "editor/ReferenceEditor.h"

#include "look/ControlProperties.h"
#include "look/FontOptions.h"
#include "look/Palette.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
juce::Image loadImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

const char* const bandNames[] = { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR", "FULL" };
} // namespace

ReferenceEditor::ReferenceEditor (ReferenceProcessor& p, juce::File folder)
    : juce::AudioProcessorEditor (p),
      presetFolder (folder == juce::File() ? ReferenceProcessor::presetFolder() : folder),
      processor (p),
      spectrum (p),
      meters (p),
      analyzer (p),
      waveform (p),
      panelImage (loadImage (BinaryData::panelapproved_png, BinaryData::panelapproved_pngSize)),
      brandImage (loadImage (BinaryData::brandapproved_png, BinaryData::brandapproved_pngSize)),
      rimImage (loadImage (BinaryData::glassrimapproved_png, BinaryData::glassrimapproved_pngSize))
{
    setupMainKeys();
    colourButtons();
    attachActions();

    setLookAndFeel (&skin);
    skin.menuHost = this;
    presetSkin.menuHost = this;
    presetBox.setLookAndFeel (&presetSkin);
    savedCollectionBox.setLookAndFeel (&settingsSkin);

    setResizable (true, true);
    setResizeLimits (800, 300, 4000, 2200);
    // Never larger than the display, whatever the stored size says; that is kept for a display
    // where it fits.
    const EditorSize stored { processor.width.load(), processor.height.load() };
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    openedSize = display != nullptr ? openingSize (stored, display->userArea) : stored;
    openedSmaller = openedSize != stored;
    setSize (openedSize.width, openedSize.height);
    unfittedSize = { getWidth(), getHeight() };

    addMainChildren();
    buildPages();
    createOverlay();
    letEscapeThrough();
    attachArtwork();
    releaseFocusFromControls();

    refreshPresets();
    for (int s = 0; s < ReferenceProcessor::numSlots; ++s)
        noticesSeen[(size_t) s] = processor.model (s).notices; // only news from now on
    ready = true;
    startTimerHz (25);
    timerCallback();
    resized();
}

ReferenceEditor::~ReferenceEditor()
{
    stopTimer();
    juce::PopupMenu::dismissAllActiveMenus();
    storeSize (fitted ? unfittedSize : EditorSize { getWidth(), getHeight() });

    skin.menuOverlay = nullptr;
    presetSkin.menuOverlay = nullptr;
    presetBox.setLookAndFeel (nullptr);
    savedCollectionBox.setLookAndFeel (nullptr);
    overlay->setLookAndFeel (nullptr);
    settingsSkin.menuHost = nullptr;
    settingsSkin.menuOverlay = nullptr;
    overlay.reset();
    setLookAndFeel (nullptr);
}

void ReferenceEditor::setupMainKeys()
{
    for (auto* key : mainKeys())
        key->getProperties().set (ControlProperty::mainKey, true);
    for (size_t k = 0; k < bandButtons.size(); ++k)
        bandButtons[k].setButtonText (bandNames[k]);
    for (size_t s = 0; s < cards.size(); ++s)
    {
        cards[s].slot.setButtonText ("REF " + juce::String ((int) s + 1));
        cards[s].load.setButtonText ("Load");
        cards[s].keep.setButtonText ("Keep copy");
        cards[s].remove.setButtonText ("Remove");
    }

    presetBox.setName ("Reference preset selector");
    presetBox.setEditableText (false);
    presetBox.setJustificationType (juce::Justification::centred);
    presetBox.setTextWhenNothingSelected ("Reference presets");
    presetBox.getProperties().set (ControlProperty::approvedWell, true);
    presetBox.getProperties().set (ControlProperty::presetWell, true);
    previousPresetButton.getProperties().set (ControlProperty::presetStep, -1);
    nextPresetButton.getProperties().set (ControlProperty::presetStep, 1);
    stereoViewButton.getProperties().set (ControlProperty::graphSegment, true);
    midSideViewButton.getProperties().set (ControlProperty::graphSegment, true);
    for (auto* key : plotKeys())
        key->getProperties().set (ControlProperty::graphSegment, true);
    differenceKey.setTooltip ("Show the reference minus the mix: what would move your mix towards the reference.");
    differenceSmoothingKey.setTooltip ("Smoothing of the difference curve");
    differenceRangeKey.setTooltip ("Scale of the difference curve");
    plotFreezeKey.setTooltip ("Freeze the spectrum");
    plotHoldKey.setTooltip ("Show the peak hold");
    plotResetKey.setTooltip ("Reset the spectrum and its peak hold");

    // The labels of the narrow forms where the whole label does not fit.
    for (const auto& [key, label] :
         { std::pair { &bButton, "B  REF" }, std::pair { &matchButton, "Match" }, std::pair { &safeButton, "Safe" } })
        key->getProperties().set (ControlProperty::shortLabel, label);
    fitButton.setTooltip ("Fill this monitor. Double-click the header for the same action.");
    safeButton.setTooltip ("Off: match reference to your unchanged mix, with a reference headroom guard. "
                           "On: allow a shared listening reduction for an exact comparison. Press Match to apply.");
    matchButton.setTooltip ("Play the passage for at least 3 seconds, then match the reference to your mix. "
                            "Whole-file reference true peak guards later loud sections. Safe comparison permits "
                            "shared listening attenuation; no limiter is used.");
    stereoButton.setTooltip ("Listen to the original stereo channels.");
    monoButton.setTooltip ("Hear only Mid: (L+R)/2 in both speakers.");
    sidesButton.setTooltip ("Hear only Side: (L-R)/2, opposite polarity in each speaker.");
    previousPresetButton.setTooltip (previousPresetButton.getButtonText());
    nextPresetButton.setTooltip (nextPresetButton.getButtonText());

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (EditorPalette::muted));
}

void ReferenceEditor::colourButtons()
{
    // Every text button of the window and its pages but the settings' own Safe and Match keys.
    std::vector<juce::TextButton*> all {
        &previousPresetButton, &nextPresetButton,    &clearMatchButton,      &editButton,     &setInButton,
        &setOutButton,         &loopButton,          &offsetButton,          &alignButton,    &freezeButton,
        &holdButton,           &resetSpectrumButton, &pageResetMetersButton, &detailedButton, &savePresetButton,
        &stereoViewButton,     &midSideViewButton
    };
    for (auto* key : plotKeys())
        all.push_back (key);
    for (auto* key : mainKeys())
        all.push_back (key);
    for (auto& card : cards)
        all.insert (all.end(), { &card.slot, &card.load, &card.keep, &card.remove });
    for (auto& b : bandButtons)
        all.push_back (&b);
    for (auto& b : sectionButtons)
        all.push_back (&b);

    for (auto* b : all)
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (EditorPalette::panel));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (KeyPalette::on));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (KeyPalette::label));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (KeyPalette::lit));
    }
    // Each side and listening mode keeps its own colour, lit or not.
    const std::pair<juce::TextButton*, juce::uint32> own[] = { { &aButton, KeyPalette::aKey },
                                                               { &bButton, KeyPalette::bKey },
                                                               { &monoButton, KeyPalette::monoKey },
                                                               { &sidesButton, KeyPalette::sidesKey } };
    for (const auto& [button, colour] : own)
    {
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (colour));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (colour));
    }
    // The slot keys light in the reference's colour, the difference key in its curve's.
    for (auto& card : cards)
        card.slot.setColour (juce::TextButton::textColourOnId, juce::Colour (KeyPalette::bKey));
    differenceKey.setColour (juce::TextButton::textColourOnId, juce::Colour (EditorPalette::difference));

    for (auto* box : std::initializer_list<juce::ComboBox*> { &presetBox, &listenBox, &slopeBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (EditorPalette::panel));
        box->setColour (juce::ComboBox::textColourId, juce::Colour (KeyPalette::label));
        box->setColour (juce::ComboBox::outlineColourId, juce::Colour (EditorPalette::line));
    }
}

std::array<juce::TextButton*, 6> ReferenceEditor::plotKeys()
{
    return {
        &differenceKey, &differenceSmoothingKey, &differenceRangeKey, &plotFreezeKey, &plotHoldKey, &plotResetKey
    };
}

void ReferenceEditor::addMainChildren()
{
    for (auto& b : bandButtons)
        addAndMakeVisible (b);
    for (auto& card : cards)
        addAndMakeVisible (card.slot);
    for (auto* key : mainKeys())
        addAndMakeVisible (key);
    addAndMakeVisible (presetBox);
    addAndMakeVisible (previousPresetButton);
    addAndMakeVisible (nextPresetButton);
    addAndMakeVisible (stereoViewButton);
    addAndMakeVisible (midSideViewButton);
    addAndMakeVisible (spectrum);
    for (auto* key : plotKeys())
        addChildComponent (key);
    addAndMakeVisible (meters);
    addAndMakeVisible (waveform);
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (cog);

    analyzer.freezeSlot = &freezeButton;
    analyzer.holdSlot = &holdButton;
    analyzer.resetSlot = &resetSpectrumButton;
    for (auto* b : { &freezeButton, &holdButton, &resetSpectrumButton })
        analyzer.panelContent.addAndMakeVisible (b);
    analyzer.resized();
}

// The overlay is added hidden, since addChildComponent does not make a component visible. Its
// onLayout callback holds this window, which is sound because the destructor resets the overlay
// while the window still exists.
void ReferenceEditor::createOverlay()
{
    overlay = std::make_unique<SettingsOverlay> (analyzer, referencePage, meteringPage, presetsPage);
    overlay->setLookAndFeel (&settingsSkin);
    addChildComponent (*overlay);
    // Menus of the overlay's combo boxes open inside the overlay, above its pages.
    settingsSkin.menuHost = overlay.get();
    settingsSkin.menuOverlay = overlay.get();
    overlay->onLayout = [this] { layoutReferenceControls(); };
}

// A key listed here gets the main-key property, the common button colours and a place in the
// window, all through the loops that call this. The array size has to grow with the list.
std::array<juce::TextButton*, 12> ReferenceEditor::mainKeys()
{
    return { &simpleButton, &loadButton, &aButton,    &bButton,   &stereoButton, &monoButton,
             &sidesButton,  &safeButton, &saveButton, &fitButton, &matchButton,  &resetMetersButton };
}

// Takes immediate children only, so keys inside the pages, the analyzer or the overlay are left
// out. The list is made afresh on each call and follows later changes to the children.
std::vector<juce::TextButton*> ReferenceEditor::directTextButtons() const
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);
    return buttons;
}

void ReferenceEditor::attachArtwork()
{
    for (auto* button : directTextButtons())
        ApprovedKeys::attach (*button);
    // JUCE puts a later child in front of earlier ones, so adding the layer after the keys lets
    // its artwork cover them.
    addAndMakeVisible (artLayer);
    artLayer.painter = [this] (juce::Graphics& g) {
        for (auto* button : directTextButtons())
            art.paint (g, *button);
    };
}

void ReferenceEditor::visibilityChanged()
{
    needsRaise = true;
    if (! isShowing())
        juce::PopupMenu::dismissAllActiveMenus();
    refreshAb();
}

// The parameter is a float and the result is used as an array index, so it is cut to a whole
// number and held between 0 and numSlots - 1.
int ReferenceEditor::currentSlot() const
{
    return juce::jlimit (0, ReferenceProcessor::numSlots - 1, (int) raw (ParameterIds::slot));
}

// The id must name an existing parameter: JUCE returns a null pointer for an unknown one, and it
// is dereferenced here. The value is in the parameter's own range, not scaled to 0..1, so a choice
// reads as its index.
float ReferenceEditor::raw (const char* id) const
{
    return processor.parameters.getRawParameterValue (id)->load();
}

void ReferenceEditor::paint (juce::Graphics& g)
{
    // Panel, brand and rim change only with the size and the view: they are drawn once into an
    // image at the screen's pixel density and copied on every repaint.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pixelWidth = juce::roundToInt ((float) getWidth() * scale);
    const int pixelHeight = juce::roundToInt ((float) getHeight() * scale);
    // Only a change in pixel size is noticed here: a 1000 x 600 window at scale 1.5 needs a 1500 x
    // 900 image. Anything else that paintBackground depends on, such as the simple view or
    // contentArea, shows only after the cached image has been dropped.
    if (background.getWidth() != pixelWidth || background.getHeight() != pixelHeight)
    {
        // The image is created without being cleared, so paintBackground must cover every pixel,
        // which its opening fillAll does. The minimum of one pixel keeps the image valid for an
        // empty window.
        background = juce::Image (juce::Image::RGB, juce::jmax (1, pixelWidth), juce::jmax (1, pixelHeight), false);
        juce::Graphics bg (background);
        bg.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (bg);
    }
    g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / scale));

    art.paintWell (g, presetBox);
    paintReadouts (g);
}

void ReferenceEditor::paintBackground (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (juce::Colour (EditorPalette::ground));

    const bool wide = (double) W > 2.75 * H && widePanelImage.isValid();
    PremiumSkin::slices (g, wide ? widePanelImage : panelImage, getLocalBounds().toFloat(), 56, 28.0f);

    if (processor.simpleView.load())
    {
        g.setFont (uiFont (11.0f));
        g.setColour (juce::Colour (EditorPalette::simpleTitle).withAlpha (0.65f));
        g.drawText ("PELINQUART / REFERENCE", W >= 1000 ? 54 : 34, 21, 260, 18, juce::Justification::centredLeft, true);
    }
    else
    {
        paintBrand (g, W, H);
    }

    // The rim lies 4.5 pixels outside the content on each side, so an area of 600 x 300 gets a
    // frame of 609 x 309. Negative sizes are raised to zero before drawing.
    const auto frame = contentArea.toFloat().expanded (4.5f);
    PremiumSkin::slices (g, rimImage,
                         frame.withSize (juce::jmax (0.0f, frame.getWidth()), juce::jmax (0.0f, frame.getHeight())), 24,
                         12.0f);
}

void ReferenceEditor::paintBrand (juce::Graphics& g, int W, int H)
{
    if (! brandImage.isValid())
        return;
    // The image is stored at twice its display size.
    const float s = W >= 1450 ? 1.0f : W >= 1000 ? 0.82f : 0.58f;
    const juce::Rectangle<float> target (W >= 1000 ? 54.0f : 30.0f, H >= 480 ? 31.5f : 10.0f,
                                         (float) brandImage.getWidth() * 0.5f * s,
                                         (float) brandImage.getHeight() * 0.5f * s);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (brandImage, target);
}

bool ReferenceEditor::readoutsHidden() const
{
    if (processor.simpleView.load() || getHeight() < 480 || statusText.isNotEmpty())
        return true;
    const auto model = processor.model (currentSlot());
    const bool bWithoutFile = raw (ParameterIds::ab) > 0.5f && model.file == juce::File();
    return model.message.isNotEmpty() || model.flaw.isNotEmpty() || bWithoutFile;
}

juce::String ReferenceEditor::referenceReadout() const
{
    return "REFERENCE  " + juce::String (processor.trim (currentSlot()), 1) + " dB";
}

juce::String ReferenceEditor::mixReadout() const
{
    const float mix = processor.mixTrim (currentSlot());
    return std::abs (mix) < 0.01f ? juce::String ("MIX UNCHANGED") : "MIX  " + juce::String (mix, 1) + " dB";
}

// Everything the readout row draws, to tell whether it needs painting again.
juce::String ReferenceEditor::readoutsText() const
{
    return referenceReadout() + "|" + mixReadout() + "|" + hostSyncCaption (processor.sampleRate.load()) + "|"
        + juce::String (waveform.getBottom());
}

juce::Rectangle<int> ReferenceEditor::readoutRow() const
{
    return { 0, waveform.getBottom() + 4, getWidth(), 24 };
}

void ReferenceEditor::paintHearing (juce::Graphics& g)
{
    // The simple view says in words, in the side's colour, which side is heard.
    const bool b = raw (ParameterIds::ab) > 0.5f;
    const auto side = b ? "B  /  REF " + juce::String (currentSlot() + 1) : juce::String ("A  /  MIX");
    const auto font = uiFont (11.0f);
    const auto text =
        font.getStringWidthFloat ("HEARING  " + side) <= (float) hearingArea.getWidth() ? "HEARING  " + side : side;
    g.setFont (font);
    g.setColour (juce::Colour (b ? KeyPalette::bKey : KeyPalette::aKey));
    g.drawText (text, hearingArea, juce::Justification::centredLeft, true);
}

void ReferenceEditor::paintReadouts (juce::Graphics& g)
{
    if (processor.simpleView.load())
    {
        paintHearing (g);
        return;
    }
    // The status label takes this row whenever it has something to say.
    if (readoutsHidden())
        return;

    const int y = readoutRow().getY();
    g.setFont (uiFont (12.0f));

    g.setColour (juce::Colour (EditorPalette::referenceReadout));
    g.drawText (referenceReadout(), 80, y, 180, 24, juce::Justification::centred);

    g.setColour (juce::Colour (EditorPalette::mixReadout));
    g.drawText (mixReadout(), 286, y, 180, 24, juce::Justification::centred);

    g.setColour (juce::Colour (EditorPalette::syncReadout));
    g.drawText (hostSyncCaption (processor.sampleRate.load()), 550, y, 220, 24, juce::Justification::centred);
}

juce::String ReferenceEditor::hostSyncCaption (double sampleRate)
{
    // 44100 reads 44.1, 48000 reads 48, 22050 reads 22.05.
    auto khz = juce::String (sampleRate / 1000.0, 2);
    // Zeros and the point are trimmed in two steps, so that zeros before the point survive:
    // "50.00" becomes "50." and then "50", where a single trim of both characters would leave "5".
    // Without a decimal point nothing may be trimmed at all.
    if (khz.containsChar ('.'))
        khz = khz.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return "HOST SYNC  /  " + khz + " kHz";
}
