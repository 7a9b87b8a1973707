/*
 * Draws the main window's controls in place of the stock JUCE look. Component properties choose a
 * control's style; the button methods test them in a fixed order and return on a match, so the
 * first match wins. JUCE draws a button's background and text in separate calls, so both methods
 * must agree on which buttons they leave alone. Plain keys and combo boxes share one image,
 * stretched in nine pieces. Measuring and drawing depend on matching offsets or shared helpers, so
 * change them together.
 */
#include "look/PremiumSkin.h"

#include "look/ControlProperties.h"
#include "look/FontOptions.h"
#include "look/Palette.h"

#include <BinaryData.h>

#include <cmath>

// Strokes an open line with b as the tip and a and c as its free ends, so the points alone decide
// which way it faces.
void PremiumSkin::strokeChevron (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c,
                                 float width)
{
    juce::Path path;
    path.startNewSubPath (a);
    path.lineTo (b);
    path.lineTo (c);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

PremiumSkin::PremiumSkin()
{
    // The framework's own drawing (tooltips, sliders, scroll bars) in the editor's palette
    // rather than its default blue; the colours below refine it.
    using namespace PremiumPalette;
    // The nine colours go by position: window, widget and menu background, outline, default text,
    // default fill, highlighted text, highlighted fill, menu text. Setting the scheme resets the
    // stock colour ids, so the setColour calls must follow it or be overwritten.
    setColourScheme ({ EditorPalette::panel, field, menu, EditorPalette::line, controlText, fill, EditorPalette::text,
                       highlight, controlText });
    setDefaultSansSerifTypefaceName ("Figtree");
    buttonImage = juce::ImageCache::getFromMemory (BinaryData::buttonapproved_png, BinaryData::buttonapproved_pngSize);

    setColour (juce::ComboBox::backgroundColourId, juce::Colour (PremiumPalette::field));
    setColour (juce::ComboBox::textColourId, juce::Colour (PremiumPalette::controlText));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (PremiumPalette::outline));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (PremiumPalette::menu));
    setColour (juce::PopupMenu::textColourId, juce::Colour (PremiumPalette::controlText));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (PremiumPalette::editorField));
    setColour (juce::TextEditor::textColourId, juce::Colour (PremiumPalette::editorText));
}

PremiumSkin::~PremiumSkin() = default;

bool PremiumSkin::flag (const juce::Component& component, const char* property)
{
    // A property that was never set reads as a void var, which converts to false, so a control
    // needs no defaults.
    return (bool) component.getProperties()[property];
}

juce::Font PremiumSkin::buttonFont (const juce::Component& button)
{
    // Tested before the height, so that a tall segment keeps its small type.
    if (flag (button, ControlProperty::graphSegment))
        return controlFont (10.0f);
    return controlFont (button.getHeight() >= 34 ? 14.0f : 13.0f);
}

juce::Typeface::Ptr PremiumSkin::getTypefaceForFont (const juce::Font& font)
{
    return embeddedTypeface (font);
}

void PremiumSkin::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                        bool down)
{
    // The step property is tested by presence because its value is a direction, not a flag. A
    // header link is not exempt here, so it gets the key image unless it is also text-only.
    if (flag (button, ControlProperty::approvedSprite) || button.getProperties().contains (ControlProperty::presetStep)
        || flag (button, ControlProperty::textOnly))
        return;

    const auto bounds = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();

    // Segments fill their whole bounds, so that adjoining ones meet without a gap, and return
    // before the press, hover and lamp drawing.
    if (flag (button, ControlProperty::graphSegment))
    {
        g.setColour (juce::Colour (on ? PremiumPalette::segmentOn : PremiumPalette::segmentOff));
        g.fillRect (bounds);
        return;
    }

    slices (g, buttonImage, bounds, 18, 6.0f);

    const float w = bounds.getWidth(), h = bounds.getHeight();
    // The press and hover tint stays 3 points inside the key; the clamp keeps its size from going
    // negative on a key under 6 points.
    const juce::Rectangle<float> face (3.0f, 3.0f, juce::jmax (0.0f, w - 6.0f), juce::jmax (0.0f, h - 6.0f));
    if (down)
    {
        g.setColour (juce::Colours::black.withAlpha (0.13f));
        g.fillRoundedRectangle (face, 2.0f);
    }
    else if (highlighted)
    {
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.fillRoundedRectangle (face, 2.0f);
    }

    if (on && button.isEnabled())
    {
        // The underline lamp of a lit key; a disabled key shows no light.
        g.setColour (button.findColour (juce::TextButton::textColourOnId).withAlpha (0.85f));
        // Spans the middle half: a key 100 wide and 40 high gets a line from x = 25 to 75 at y =
        // 35.
        g.fillRect (w / 4.0f, h - 5.0f, w / 2.0f, 1.0f);
    }
}

void PremiumSkin::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (flag (button, ControlProperty::approvedSprite))
        return;

    const auto bounds = button.getLocalBounds();
    const int w = bounds.getWidth(), h = bounds.getHeight();

    if (flag (button, ControlProperty::headerLink))
    {
        const float alpha = down ? 0.95f : highlighted ? 0.85f : 0.55f;
        g.setColour (juce::Colour (PremiumPalette::headerLink).withAlpha (alpha));
        g.setFont (controlFont (11.0f));
        g.drawFittedText (button.getButtonText().toUpperCase(), bounds, juce::Justification::centred, 1);
        return;
    }

    if (button.getProperties().contains (ControlProperty::presetStep))
    {
        // The sign mirrors the chevron: +1 gives d = 2, which puts the tip 2 points right of
        // centre and the ends 2 points left; -1 swaps the sides.
        const float d = 2.0f * (float) (int) button.getProperties()[ControlProperty::presetStep];
        const auto centre = bounds.toFloat().getCentre();
        g.setColour (juce::Colour (PremiumPalette::stepChevron).withAlpha (button.isEnabled() ? 0.8f : 0.25f));
        strokeChevron (g, { centre.x - d, centre.y - 4.0f }, { centre.x + d, centre.y },
                       { centre.x - d, centre.y + 4.0f }, 1.4f);
        return;
    }

    const bool on = button.getToggleState();
    auto colour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.4f);

    const auto label = button.getButtonText();
    const auto text = flag (button, ControlProperty::mainKey) ? label.toUpperCase() : label;
    g.setColour (colour);
    g.setFont (buttonFont (button));
    // The label stays on one line and may be squeezed to 90% of its width before it is cut short.
    g.drawFittedText (text, { 7, 3, juce::jmax (0, w - 14), juce::jmax (0, h - 6) }, juce::Justification::centred, 1,
                      0.9f);
}

juce::Font PremiumSkin::getPopupMenuFont()
{
    return controlFont (15.0f);
}

juce::Component* PremiumSkin::getParentComponentForMenuOptions (const juce::PopupMenu::Options&)
{
    // A menu parented to the host could end up behind a visible overlay, so the overlay takes it
    // while showing. A null result makes JUCE open the menu in a desktop window of its own.
    if (menuOverlay != nullptr && menuOverlay->isVisible())
        return menuOverlay;
    return menuHost;
}

void PremiumSkin::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const float w = (float) width, h = (float) height;
    // A box in an artwork well has its background painted elsewhere; the key image would cover it.
    if (! flag (box, ControlProperty::approvedWell))
        slices (g, buttonImage, { 0.0f, 0.0f, w, h }, 18, 6.0f);

    // In a preset well 300 wide the chevron is centred at 218 and reaches 222, which leaves 78
    // points on its right for the steppers.
    const float cx = flag (box, ControlProperty::presetWell) ? w - 82.0f : w - 16.0f;
    g.setColour (juce::Colour (PremiumPalette::comboChevron));
    strokeChevron (g, { cx - 4.0f, 0.44f * h }, { cx, 0.58f * h }, { cx + 4.0f, 0.44f * h }, 1.2f);
}

juce::Font PremiumSkin::getComboBoxFont (juce::ComboBox& box)
{
    return controlFont (box.getHeight() >= 34 ? 15.0f : 10.5f);
}

void PremiumSkin::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();
    // Must match the chevron position in drawComboBox, 8 points clear of the text: at width 300
    // the preset text ends at 206 and its chevron starts at 214; in an ordinary box these are 272
    // and 280.
    const int textWidth = flag (box, ControlProperty::presetWell) ? w - 106 : w - 40;
    label.setBounds (12, 2, juce::jmax (0, textWidth), juce::jmax (0, h - 4));
    label.setFont (getComboBoxFont (box));
}

juce::Font PremiumSkin::getLabelFont (juce::Label& label)
{
    return embeddedFont (label.getFont());
}

juce::Label* PremiumSkin::createSliderTextBox (juce::Slider& slider)
{
    // The slider takes ownership of the returned label, so it is adjusted here but not kept.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (controlFont (15.0f));
    return label;
}

void PremiumSkin::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The stock toggle sets only a height on the context's font, so it draws in this face.
    g.setFont (controlFont (15.0f));
    juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
}

void PremiumSkin::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& text)
{
    // The stock header's layout, with the caption face standing in for its bold.
    g.setFont (uiFont (12.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text rests on the bottom of the upper four fifths: an area 25 high leaves 5 points
    // beneath it.
    const auto bounds =
        area.withTrimmedLeft (12).withTrimmedRight (4).withHeight ((int) ((float) area.getHeight() * 0.8f));
    g.drawFittedText (text, bounds, juce::Justification::bottomLeft, 1);
}

juce::Font PremiumSkin::getSliderPopupFont (juce::Slider&)
{
    return controlFont (15.0f);
}

namespace
{
// Measuring and drawing both build their layout here, so the lines break identically and the text
// fits the measured bounds. Lines wrap at 400 points.
juce::TextLayout tooltipLayout (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, controlFont (14.0f), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    return layout;
}

// Added twice to the width but once to the height, so the centred text has about 10 points at each
// side and 5 above and below.
constexpr int tooltipPadding = 10;
} // namespace

juce::Rectangle<int> PremiumSkin::getTooltipBounds (const juce::String& text, juce::Point<int> position,
                                                    juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (text, {});
    const int w = (int) std::ceil (layout.getWidth()) + 2 * tooltipPadding;
    const int h = (int) std::ceil (layout.getHeight()) + tooltipPadding;
    // The tip opens towards the parent's centre: in a parent 1600 wide, with the position at 1000,
    // a tip 100 wide runs from 888 to 988. The final constraint moves back a tip that would still
    // overrun the parent.
    const int x = position.x > parentArea.getCentreX() ? position.x - (w + 12) : position.x + 24;
    const int y = position.y > parentArea.getCentreY() ? position.y - (h + 6) : position.y + 6;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void PremiumSkin::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    tooltipLayout (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

// Stretches the image in nine pieces: the corners keep a fixed size while the edges and centre
// take up the rest, so a wide target does not distort the corners.
void PremiumSkin::slices (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> target, int sourceCorner,
                          float maxCorner)
{
    if (! image.isValid() || target.getWidth() <= 0.0f || target.getHeight() <= 0.0f)
        return;

    // At 45% of the shorter side, opposite corners cannot overlap: with a maximum of 6, a target
    // 10 high gets 4.5 and one 30 high gets 6. The source corner is likewise held to half the
    // image's shorter side.
    const float c = juce::jmin (0.45f * juce::jmin (target.getWidth(), target.getHeight()), maxCorner);
    const int s = juce::jmin (juce::jmin (image.getWidth(), image.getHeight()) / 2, sourceCorner);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Whole-pixel edges first, so that neighbouring cells share their edge and leave no seam.
    const float x = target.getX(), y = target.getY(), right = target.getRight(), bottom = target.getBottom();
    const int tx[] = { (int) x, (int) (x + c), (int) (right - c), (int) right };
    const int ty[] = { (int) y, (int) (y + c), (int) (bottom - c), (int) bottom };
    const int sx[] = { 0, s, image.getWidth() - s, image.getWidth() };
    const int sy[] = { 0, s, image.getHeight() - s, image.getHeight() };

    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const int dw = tx[column + 1] - tx[column];
            const int dh = ty[row + 1] - ty[row];
            const int sw = sx[column + 1] - sx[column];
            const int sh = sy[row + 1] - sy[row];
            // Truncation can leave a cell of a tiny target empty, and a small image can have no
            // source centre; such cells are skipped.
            if (dw > 0 && dh > 0 && sw > 0 && sh > 0)
                g.drawImage (image, tx[column], ty[row], dw, dh, sx[column], sy[row], sw, sh, false);
        }
    }
}
