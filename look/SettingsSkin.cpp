/*
 * Paints the controls of a settings panel from the colours in SettingsPalette. Boolean properties
 * on a component (settingsClose, settingsNav, settingsPrimary, settingsValue) choose its variant,
 * and the helpers at the top turn them into fills and boxes shared by several drawing methods. For
 * a button JUCE calls drawButtonBackground and then drawButtonText, and each reads the flags
 * afresh. Labels depend on boxed(), which both drawLabel and getLabelFont consult, so the two
 * agree on what counts as a value.
 */
#include "look/SettingsSkin.h"

#include "look/ControlProperties.h"
#include "look/FontOptions.h"
#include "look/Palette.h"

namespace
{
// The half pixel offset puts the middle of a 1 wide outline on pixel centres, so straight edges
// stay sharp and inside the component: a width of 100 gives a box from 0.5 to 99.5. A zero size
// gives an empty box, not a negative one.
juce::Rectangle<float> inset (int width, int height)
{
    return { 0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f) };
}

// The fill goes first so that the outline, which straddles the edge of the box, is not half
// covered by it.
void drawBox (juce::Graphics& g, juce::Rectangle<float> box, juce::uint32 outline)
{
    g.setColour (juce::Colour (SettingsPalette::field));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colour (outline));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
}

// Value labels and editable labels are drawn in a box.
bool boxed (const juce::Label& label)
{
    return PremiumSkin::flag (label, ControlProperty::settingsValue) || label.isEditableOnSingleClick()
        || label.isEditableOnDoubleClick();
}

// The fill of a settings button, or transparent where the variant shows none.
juce::Colour buttonFill (const juce::Button& button, bool highlighted, bool down)
{
    using namespace SettingsPalette;
    // The toggle state marks the current page for a navigation button and the switched on state
    // for a plain one; close and primary fills ignore it.
    const bool on = button.getToggleState();
    const float enabled = button.isEnabled() ? 1.0f : 0.35f;

    // The order of the tests matters: a button with several flags takes the first that matches.
    // Close and navigation fills are not dimmed when the button is disabled.
    if (PremiumSkin::flag (button, ControlProperty::settingsClose))
        return highlighted ? juce::Colour (closeHighlight) : juce::Colours::transparentBlack;
    // A page that is on keeps navOn under the mouse, because the inner choice tests on before the
    // highlight.
    if (PremiumSkin::flag (button, ControlProperty::settingsNav))
        return highlighted || on ? juce::Colour (on ? navOn : navHighlight) : juce::Colours::transparentBlack;
    if (PremiumSkin::flag (button, ControlProperty::settingsPrimary))
        return juce::Colour (down              ? primaryDown
                                 : highlighted ? primaryHighlight
                                               : primary)
            .withMultipliedAlpha (enabled);

    // Pressed wins over on, and on over highlighted, so a button that is on still shows a press
    // but does not change under the mouse.
    const juce::uint32 fill = down ? buttonDown
        : on                       ? buttonOn
        : highlighted              ? buttonHighlight
                                   : SettingsPalette::button;
    return juce::Colour (fill).withMultipliedAlpha (enabled);
}
} // namespace

SettingsSkin::SettingsSkin()
{
    // These are defaults that an editor looks up through its look and feel; a colour set on the
    // editor itself takes precedence.
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (SettingsPalette::field));
    setColour (juce::TextEditor::textColourId, juce::Colour (SettingsPalette::editorText));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (SettingsPalette::editorOutline));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (SettingsPalette::editorFocusedOutline));
}

SettingsSkin::~SettingsSkin() = default;

void SettingsSkin::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                  bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool)
{
    g.setColour (juce::Colour (SettingsPalette::scrollThumb).withAlpha (mouseOver ? 0.85f : 0.5f));
    // The thumb is 4 thick and centred across the bar, whatever the bar's thickness: a vertical
    // bar 10 wide at x = 0 gets a thumb from 3 to 7. The corner radius of 2 is half of that, which
    // rounds the ends fully.
    const auto thumb = vertical
        ? juce::Rectangle<float> ((float) x + (float) width / 2.0f - 2.0f, (float) thumbStart, 4.0f, (float) thumbSize)
        : juce::Rectangle<float> ((float) thumbStart, (float) y + (float) height / 2.0f - 2.0f, (float) thumbSize,
                                  4.0f);
    g.fillRoundedRectangle (thumb, 2.0f);
}

void SettingsSkin::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                         bool down)
{
    const auto fill = buttonFill (button, highlighted, down);
    // Close and navigation buttons at rest have no fill, so whatever lies behind them stays
    // visible.
    if (fill.isTransparent())
        return;

    g.setColour (fill);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, (float) button.getWidth() - 2.0f),
                            juce::jmax (0.0f, (float) button.getHeight() - 2.0f), 5.0f);
}

void SettingsSkin::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const int w = button.getWidth(), h = button.getHeight();

    if (flag (button, ControlProperty::settingsClose))
    {
        // The cross is drawn from the centre, 4 out in each direction, so it stays 8 by 8 at any
        // button size. The button's text is not drawn.
        const auto c = button.getLocalBounds().toFloat().getCentre();
        g.setColour (juce::Colour (highlighted ? SettingsPalette::crossHighlight : SettingsPalette::cross));
        g.drawLine (c.x - 4.0f, c.y - 4.0f, c.x + 4.0f, c.y + 4.0f, 1.25f);
        g.drawLine (c.x + 4.0f, c.y - 4.0f, c.x - 4.0f, c.y + 4.0f, 1.25f);
        return;
    }

    const bool on = button.getToggleState();
    const bool nav = flag (button, ControlProperty::settingsNav);
    // Starts with the plain button's colours, then lets the flags replace them: primary always has
    // its own text colour, navigation only while it is off.
    juce::uint32 colour = on ? SettingsPalette::buttonTextOn : SettingsPalette::buttonText;
    if (flag (button, ControlProperty::settingsPrimary))
        colour = SettingsPalette::primaryText;
    else if (nav && ! on)
        colour = SettingsPalette::navText;

    // Navigation text is indented by 4 more on both sides. At a width of 100 it runs from 16 to
    // 84, while other text runs from 12 to 88.
    const int n = nav ? 4 : 0;
    g.setColour (juce::Colour (colour).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
    g.setFont (controlFont (14.0f));
    g.drawFittedText (button.getButtonText(), 12 + n, 4, juce::jmax (0, w - 24 - 2 * n), juce::jmax (0, h - 8),
                      nav ? juce::Justification::centredLeft : juce::Justification::centred, 1, 0.9f);
}

void SettingsSkin::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const int h = button.getHeight();
    // Centres the 16 high box vertically: a height of 24 gives 4. The tick's points are offsets
    // from this value, so it moves with the box.
    const float by = (float) (h - 16) / 2.0f;
    const juce::Rectangle<float> box (4.0f, by, 16.0f, 16.0f);
    const bool on = button.getToggleState();

    g.setColour (juce::Colour (on ? SettingsPalette::toggleOn : SettingsPalette::field));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colour (highlighted ? SettingsPalette::toggleRimHighlight : SettingsPalette::toggleRim));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    if (on)
    {
        juce::Path tick;
        tick.startNewSubPath (8.0f, by + 8.0f);
        tick.lineTo (11.0f, by + 11.0f);
        tick.lineTo (16.0f, by + 5.0f);
        g.setColour (juce::Colour (SettingsPalette::tick));
        g.strokePath (tick, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (juce::Colour (SettingsPalette::toggleText));
    g.setFont (controlFont (14.0f));
    // The text starts 10 after the right edge of the box, which is at 20, and takes the rest of
    // the width.
    g.drawFittedText (button.getButtonText(), 30, 0, juce::jmax (0, button.getWidth() - 30), h,
                      juce::Justification::centredLeft, 1);
}

void SettingsSkin::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (SettingsPalette::field));
    // The same shape as in drawTextEditorOutline, so the fill reaches exactly to the middle of the
    // outline.
    g.fillRoundedRectangle (inset (width, height), 5.0f);
}

void SettingsSkin::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child component.
    const bool focused = editor.hasKeyboardFocus (true);
    g.setColour (juce::Colour (focused ? SettingsPalette::focusOutline : SettingsPalette::quietOutline));
    g.drawRoundedRectangle (inset (width, height), 5.0f, 1.0f);
}

void SettingsSkin::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                       const juce::PopupMenu::Options&)
{
    g.fillAll (juce::Colour (SettingsPalette::menu));
    g.setColour (juce::Colour (SettingsPalette::menuRim));
    g.drawRect (0, 0, width, height, 1);
}

void SettingsSkin::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                 juce::ComboBox& box)
{
    // The text label is a child lying over most of the box, so children must count here; otherwise
    // the outline would go quiet while the mouse is over the text.
    const bool active = box.hasKeyboardFocus (true) || box.isMouseOver (true);
    drawBox (g, inset (width, height), active ? SettingsPalette::activeOutline : SettingsPalette::quietOutline);

    const float w = (float) width, h = (float) height;
    g.setColour (juce::Colour (SettingsPalette::chevron));
    strokeChevron (g, { w - 22.0f, 0.45f * h }, { w - 18.0f, 0.56f * h }, { w - 14.0f, 0.45f * h }, 1.2f);
}

juce::Font SettingsSkin::getComboBoxFont (juce::ComboBox&)
{
    return controlFont (14.0f);
}

void SettingsSkin::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The right margin is wider to make room for the chevron: at a width of 200 the text ends at
    // 168 and the chevron starts at 178.
    label.setBounds (12, 2, juce::jmax (0, box.getWidth() - 44), juce::jmax (0, box.getHeight() - 4));
    label.setFont (controlFont (14.0f));
}

void SettingsSkin::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (! boxed (label))
    {
        // The framework's drawing asks getLabelFont for the font, so plain labels still get the
        // fonts chosen below.
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    drawBox (g, inset (label.getWidth(), label.getHeight()), SettingsPalette::quietOutline);
    // While the label is edited its editor shows the text; drawing it here as well would put a
    // second copy behind the editor.
    if (label.isBeingEdited())
        return;

    g.setColour (juce::Colour (SettingsPalette::valueText));
    g.setFont (controlFont (14.0f));
    g.drawText (label.getText(), 8, 2, juce::jmax (0, label.getWidth() - 16), juce::jmax (0, label.getHeight() - 4),
                label.getJustificationType(), true);
}

juce::Font SettingsSkin::getLabelFont (juce::Label& label)
{
    // Boxed values are drawn at 14, and so is a label left at the font a juce::Label starts
    // with; a heading given a font of its own keeps it.
    if (boxed (label) || label.getFont() == juce::Font (15.0f))
        return controlFont (14.0f);
    return embeddedFont (label.getFont());
}

void SettingsSkin::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                     float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The geometry is that of a horizontal slider: sliderPos is an x coordinate in the component,
    // not a proportion.
    const float cy = (float) y + (float) height / 2.0f;
    g.setColour (juce::Colour (SettingsPalette::track));
    g.fillRoundedRectangle ((float) x, cy - 1.0f, (float) width, 2.0f, 1.0f);
    g.setColour (juce::Colour (slider.isEnabled() ? SettingsPalette::trackValue : SettingsPalette::trackDisabled));
    // The value part runs from the left end to the thumb's centre: x = 10 and sliderPos = 60 give
    // a width of 50.
    g.fillRoundedRectangle ((float) x, cy - 1.0f, juce::jmax (0.0f, sliderPos - (float) x), 2.0f, 1.0f);
    g.setColour (juce::Colour (SettingsPalette::thumb));
    g.fillEllipse (sliderPos - 4.0f, cy - 4.0f, 8.0f, 8.0f);
}

juce::Label* SettingsSkin::createSliderTextBox (juce::Slider& slider)
{
    auto* label = PremiumSkin::createSliderTextBox (slider);
    // This property makes boxed() true for the label, so drawLabel gives it a box and getLabelFont
    // the value font, even when it is not editable. The label belongs to the caller.
    label->getProperties().set (ControlProperty::settingsValue, true);
    label->setColour (juce::Label::textColourId, juce::Colour (SettingsPalette::valueText));
    return label;
}
