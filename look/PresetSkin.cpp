/*
 * Draws combo boxes flagged approvedWell as a bare chevron with centred text, passes the others on
 * to PremiumSkin, and gives popup menus their sizes and colours. When a combo box opens, JUCE asks
 * first for the menu options, then for the border and the item sizes, and only then has the
 * background, items and headers painted. The drawing code relies on the sizes chosen in that
 * earlier step, so change the two together. The class keeps no state of its own: the arguments,
 * the palette and the flag decide everything.
 */
#include "look/PresetSkin.h"

#include "look/ControlProperties.h"
#include "look/FontOptions.h"
#include "look/Palette.h"

namespace
{
// Together with the menu border this gives the minimum width asked for in
// getOptionsForComboBoxPopupMenu: 304 + 2 * 8 = 320.
constexpr int itemWidth = 304;
constexpr int itemHeight = 42;
constexpr int separatorHeight = 12;

// The line stays 18 clear of both ends of the area, so in a 304 wide item at x = 0 it runs from 18
// to 286. Casting y to int keeps it on a single pixel row.
void drawSeparatorLine (juce::Graphics& g, juce::Rectangle<int> area, float y)
{
    g.setColour (juce::Colour (PresetPalette::separator));
    g.drawHorizontalLine ((int) y, (float) area.getX() + 18.0f, (float) area.getRight() - 18.0f);
}
} // namespace

PresetSkin::~PresetSkin() = default;

void PresetSkin::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                     const juce::PopupMenu::Options&)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (PresetPalette::menuTop), 0.0f,
                                                       juce::Colour (PresetPalette::menuBottom), (float) height));
    g.fillAll();
    g.setColour (juce::Colour (PresetPalette::outerRim));
    g.drawRect (0, 0, width, height, 1);
    g.setColour (juce::Colour (PresetPalette::innerRim));
    // Moved in by one and shrunk by two, so that this rim lies directly inside the outer one
    // instead of over it.
    g.drawRect (1, 1, width - 2, height - 2, 1);
}

void PresetSkin::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool highlighted,
                                               const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    // Handled before anything else because a separator has no text: the line through its middle, 6
    // down in a height of 12, is all it shows.
    if (item.isSeparator)
    {
        drawSeparatorLine (g, area, (float) area.getCentreY());
        return;
    }

    // The 2 left free above and below keep the highlights of neighbouring items 4 apart. A 304 by
    // 42 item gives a highlight of 294 by 38.
    const juce::Rectangle<float> inner ((float) area.getX() + 5.0f, (float) area.getY() + 2.0f,
                                        (float) area.getWidth() - 10.0f, (float) area.getHeight() - 4.0f);
    const float alpha = item.isEnabled ? 1.0f : 0.4f;

    // A disabled item gets no highlight even under the mouse; its text and lamp are dimmed through
    // alpha instead.
    if (highlighted && item.isEnabled)
    {
        g.setColour (juce::Colour (PresetPalette::highlight));
        g.fillRoundedRectangle (inner, 3.0f);
    }

    auto textColour = juce::Colour (PresetPalette::itemText);
    if (item.isTicked)
    {
        // The current collection: a small lamp at the left and a lit text.
        g.setColour (juce::Colour (PresetPalette::tickDot).withMultipliedAlpha (alpha));
        // The lamp starts 5 + 13 = 18 from the item's left edge, level with the start of a
        // separator line, and ends at 22, before the text area at 30.
        g.fillRect (inner.getX() + 13.0f, inner.getY() + inner.getHeight() / 2.0f - 2.0f, 4.0f, 4.0f);
        textColour = juce::Colour (PresetPalette::tickedText);
    }

    g.setColour (textColour.withMultipliedAlpha (alpha));
    g.setFont (controlFont (15.0f));
    g.drawFittedText (item.text, area.getX() + 30, area.getY() + 4, area.getWidth() - 60, area.getHeight() - 8,
                      juce::Justification::centred, 1, 0.9f);
}

void PresetSkin::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                        const juce::String& text, const juce::PopupMenu::Options&)
{
    g.setColour (juce::Colour (PresetPalette::header));
    g.setFont (uiFont (10.5f));
    // Giving up 7 at the bottom keeps the text above the line: in a header 42 high the text ends
    // at 35 and the line is at 38. The jmax stops the height from going below zero.
    g.drawText (text.toUpperCase(), area.getX(), area.getY(), area.getWidth(), juce::jmax (area.getHeight(), 7) - 7,
                juce::Justification::centred, true);
    drawSeparatorLine (g, area, (float) area.getBottom() - 4.0f);
}

void PresetSkin::getIdealPopupMenuItemSizeWithOptions (const juce::String&, bool separator, int standardHeight,
                                                       int& idealWidth, int& idealHeight,
                                                       const juce::PopupMenu::Options&)
{
    if (standardHeight < 0)
    {
        // JUCE 7 sizes a section header through this call with a standard height of -1 and
        // then takes 1.5 times the height and 1.25 times the width (integer steps): 28 gives
        // the header's 42; 243 gives 303, as near 304 as those steps allow. The menu's column
        // is wider than either, so the header spans it like every item.
        idealWidth = 243;
        idealHeight = 28;
        return;
    }

    // Apart from its sign, standardHeight plays no part here, so the row height follows
    // itemHeight.
    idealWidth = itemWidth;
    idealHeight = separator ? separatorHeight : itemHeight;
}

int PresetSkin::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    return 8;
}

void PresetSkin::drawComboBox (juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY,
                               int buttonW, int buttonH, juce::ComboBox& box)
{
    if (! flag (box, ControlProperty::approvedWell))
    {
        PremiumSkin::drawComboBox (g, width, height, down, buttonX, buttonY, buttonW, buttonH, box);
        return;
    }

    const float w = (float) width, h = (float) height;
    g.setColour (juce::Colour (PresetPalette::wellChevron));
    // y grows downwards, so the lower middle point makes the arrow point down: at a height of 50
    // it runs from 22 to 28.5 and back.
    strokeChevron (g, { w - 20.0f, 0.44f * h }, { w - 16.0f, 0.57f * h }, { w - 12.0f, 0.44f * h }, 1.1f);
}

juce::Font PresetSkin::getComboBoxFont (juce::ComboBox& box)
{
    return flag (box, ControlProperty::approvedWell) ? controlFont (14.0f) : PremiumSkin::getComboBoxFont (box);
}

void PresetSkin::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (! flag (box, ControlProperty::approvedWell))
    {
        PremiumSkin::positionComboBoxText (box, label);
        return;
    }

    // Equal margins of 18 keep the centred text on the middle of the box, and the jmax calls stop
    // a very small box from giving a negative size.
    label.setBounds (18, 2, juce::jmax (0, box.getWidth() - 36), juce::jmax (0, box.getHeight() - 4));
    label.setJustificationType (juce::Justification::centred);
    // The same font as getComboBoxFont returns for a flagged box; keep the two in step.
    label.setFont (controlFont (14.0f));
}

juce::PopupMenu::Options PresetSkin::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // One column keeps the list in a single tall strip, and a box wider than 320 widens the menu
    // with it. The current selection is scrolled into view and starts out highlighted.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (juce::jmax (320, box.getWidth()))
        .withMaximumNumColumns (1)
        .withStandardItemHeight (itemHeight);
}
