/*
 * Pins the sizes, colours and geometry of PremiumSkin, PresetSkin and SettingsSkin without opening
 * a window. Some tests ask a skin for a font or a size, and the others let it draw into a
 * transparent image and read back single pixels. ControlProperty values set on a component tell
 * the skin which variant to use, so they have to be set before the skin is called. Expected values
 * sit in small case tables, often on both sides of a threshold.
 */
#include "look/ControlProperties.h"
#include "look/FontOptions.h"
#include "look/SettingsSkin.h"

#include <gtest/gtest.h>

namespace
{
// The image starts cleared, so a pixel with any alpha was put there by the code under test.
juce::Image canvas (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}
} // namespace

TEST (Skins, ButtonTextGrowsOneStepOnTallButtons)
{
    struct Case
    {
        int height;
        bool segment;
        float font;
    };
    // The step lies between 33 and 34: 13.0 below it, 14.0 from it. Graph segments stay at 10.0 on
    // either side of it, as the heights 24 and 40 show.
    for (const auto& c :
         { Case { 33, false, 13.0f }, Case { 34, false, 14.0f }, Case { 24, true, 10.0f }, Case { 40, true, 10.0f } })
    {
        juce::TextButton button ("Load");
        button.setSize (80, c.height);
        button.getProperties().set (ControlProperty::graphSegment, c.segment);
        EXPECT_FLOAT_EQ (PremiumSkin::buttonFont (button).getHeight(), c.font) << c.height;
    }
}

TEST (Skins, ComboBoxFontsFollowSkinHeightAndWell)
{
    PremiumSkin premium;
    PresetSkin preset;
    SettingsSkin settings;
    struct Case
    {
        juce::LookAndFeel_V4* skin;
        int height;
        bool well;
        float font;
    };
    // PremiumSkin steps from 10.5 to 15.0 between heights 33 and 34. SettingsSkin gives 14.0 in
    // both of its rows, although height and well differ.
    for (const auto& c : { Case { &premium, 33, false, 10.5f }, Case { &premium, 34, false, 15.0f },
                           Case { &preset, 31, true, 14.0f }, Case { &preset, 34, false, 15.0f },
                           Case { &settings, 28, false, 14.0f }, Case { &settings, 40, true, 14.0f } })
    {
        juce::ComboBox box;
        box.setSize (200, c.height);
        box.getProperties().set (ControlProperty::approvedWell, c.well);
        EXPECT_FLOAT_EQ (c.skin->getComboBoxFont (box).getHeight(), c.font) << c.height << " " << c.well;
    }
}

TEST (Skins, FontHelpersHaveTheirSizes)
{
    EXPECT_TRUE (uiFont (9.0f).getTypefaceName().containsIgnoreCase ("Manrope"));
    // uiFont() enlarges the size it is given by 1.38, so 9.0 becomes 12.42. controlFont() below
    // uses its size as the height unchanged.
    EXPECT_NEAR (uiFont (9.0f).getHeight(), 12.42f, 1.0e-4f);
    EXPECT_FLOAT_EQ (controlFont (10.5f).getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (controlFont (10.5f).getExtraKerningFactor(), 0.025f);
}

TEST (Skins, PresetMenuItemsHaveTheirSizes)
{
    PresetSkin skin;
    const juce::PopupMenu::Options options;
    struct Case
    {
        bool separator;
        int standardHeight; // -1: how JUCE 7 measures a section header
        int width, height;
    };
    // A separator is 12 high even though a standard height of 42 is passed, and a standard height
    // of 0 still yields an item of 42.
    for (const auto& c : { Case { false, 42, 304, 42 }, Case { true, 42, 304, 12 }, Case { false, 0, 304, 42 } })
    {
        int w = 0, h = 0;
        skin.getIdealPopupMenuItemSizeWithOptions ("Mix bus", c.separator, c.standardHeight, w, h, options);
        EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (c.width, c.height));
    }

    int w = 0, h = 0;
    skin.getIdealPopupMenuItemSizeWithOptions ("Saved", false, -1, w, h, options);
    // JUCE adds half the height and a quarter of the width to what the skin returns for a header.
    // The skin therefore has to return 28, as 28 + 14 = 42, and a width of at most 243, as 243 +
    // 60 = 303 while 244 + 61 = 305.
    EXPECT_EQ (h + h / 2, 42);
    EXPECT_LE (w + w / 4, 304);

    juce::ComboBox box;
    box.setSize (250, 31);
    juce::Label label;
    // The menu is at least 320 wide and follows a wider box: 250 gives 320, and 400 gives 400.
    EXPECT_EQ (skin.getOptionsForComboBoxPopupMenu (box, label).getMinimumWidth(), 320);
    box.setSize (400, 31);
    EXPECT_EQ (skin.getOptionsForComboBoxPopupMenu (box, label).getMinimumWidth(), 400);
}

TEST (Skins, MenusOpenInTheOverlayOnlyWhileItIsShown)
{
    PremiumSkin skin;
    juce::Component host, overlay;
    skin.menuHost = &host;
    skin.menuOverlay = &overlay;
    const juce::PopupMenu::Options options;
    overlay.setVisible (false);
    EXPECT_EQ (skin.getParentComponentForMenuOptions (options), &host);
    // Neither component has a parent or a desktop window, so isShowing() is false for both
    // throughout. The choice has to follow the overlay's own visible flag.
    overlay.setVisible (true);
    EXPECT_EQ (skin.getParentComponentForMenuOptions (options), &overlay);
}

TEST (Skins, SettingsNavigationIsFilledOnlyWhenOnOrHovered)
{
    SettingsSkin skin;
    struct Case
    {
        bool on, highlighted;
        juce::uint32 fill; // 0: nothing drawn
    };
    // The on state wins over hovering: with both set, the fill is the same as for on alone.
    for (const auto& c : { Case { false, false, 0 }, Case { false, true, 0xff1d282d }, Case { true, false, 0xff29373c },
                           Case { true, true, 0xff29373c } })
    {
        juce::TextButton button ("Analyzer");
        button.setBounds (0, 0, 120, 34);
        button.getProperties().set (ControlProperty::settingsNav, true);
        button.setToggleState (c.on, juce::dontSendNotification);
        auto image = canvas (120, 34);
        juce::Graphics g (image);
        // The background colour passed in is the default, transparent black, so the expected fills
        // have to come from the skin itself.
        skin.drawButtonBackground (g, button, {}, c.highlighted, false);
        EXPECT_EQ (image.getPixelAt (60, 17).getARGB(), c.fill) << c.on << " " << c.highlighted;
    }
}

TEST (Skins, DisabledPrimaryButtonKeepsItsColourAtReducedAlpha)
{
    SettingsSkin skin;
    juce::TextButton button ("Save preset");
    button.setBounds (0, 0, 120, 34);
    button.getProperties().set (ControlProperty::settingsPrimary, true);
    button.setEnabled (false);
    auto image = canvas (120, 34);
    juce::Graphics g (image);
    skin.drawButtonBackground (g, button, {}, false, false);

    const auto pixel = image.getPixelAt (10, 17);
    // 0.35 * 255 is 89.25, so alphas 88 to 90 pass.
    EXPECT_NEAR (pixel.getAlpha(), 0.35f * 255.0f, 1.5f);
    // At an alpha near 89, one step of a premultiplied channel is worth about 255 / 89 = 2.9 once
    // converted back, hence the tolerance of 3.
    EXPECT_NEAR (pixel.getRed(), 0xa4, 3);
    EXPECT_NEAR (pixel.getGreen(), 0xcb, 3);
    EXPECT_NEAR (pixel.getBlue(), 0xd5, 3);
}

TEST (Skins, TickedPopupItemShowsItsDot)
{
    PresetSkin skin;
    struct Case
    {
        bool enabled;
        float alpha;
    };
    for (const auto& c : { Case { true, 1.0f }, Case { false, 0.4f } })
    {
        juce::PopupMenu::Item item ("Mix bus");
        item.isTicked = true;
        item.isEnabled = c.enabled;
        auto image = canvas (304, 42);
        juce::Graphics g (image);
        skin.drawPopupMenuItemWithOptions (g, { 0, 0, 304, 42 }, false, item, {});

        // The inner box starts at (5, 2) and is 38 high: the dot covers (18...21, 19...22).
        const auto dot = image.getPixelAt (19, 20);
        // A disabled item draws its dot at 0.4 * 255 = 102.
        EXPECT_NEAR (dot.getAlpha(), c.alpha * 255.0f, 1.5f) << c.enabled;
        // Alpha is set to full so that both cases compare with one colour, and the mask drops the
        // low four bits of each channel, where premultiplied rounding shows. Red may thus be
        // anything from a0 to af.
        EXPECT_EQ (dot.withAlpha (1.0f).getARGB() & 0xfff0f0f0u, 0xffa0d0e0u) << c.enabled;
        // Two pixels outside the dot, one to its left and one below, show that it has not grown or
        // moved.
        EXPECT_TRUE (image.getPixelAt (16, 20).isTransparent());
        EXPECT_TRUE (image.getPixelAt (19, 24).isTransparent());
    }
}

TEST (Skins, NineSliceCellsMeetOnWholePixelsAtFractionalBounds)
{
    juce::Image source (juce::Image::ARGB, 40, 40, true);
    // The source is one opaque colour, so any alpha below 255 in the result comes from how the
    // cells are laid out and not from the artwork.
    source.clear (source.getBounds(), juce::Colour (0xff406070));

    for (const auto& target :
         { juce::Rectangle<float> (10.6f, 20.3f, 100.7f, 50.9f), juce::Rectangle<float> (3.5f, 7.75f, 61.5f, 13.6f),
           juce::Rectangle<float> (0.9f, 0.2f, 30.3f, 30.9f) })
    {
        auto image = canvas (200, 100);
        {
            juce::Graphics g (image);
            PremiumSkin::slices (g, source, target, 10, 8.0f);
        }
        // Every pixel between the truncated outer edges is covered, with no seam between cells.
        const juce::Rectangle<int> covered ((int) target.getX(), (int) target.getY(),
                                            (int) target.getRight() - (int) target.getX(),
                                            (int) target.getBottom() - (int) target.getY());
        int holes = 0;
        for (int y = covered.getY(); y < covered.getBottom(); ++y)
            for (int x = covered.getX(); x < covered.getRight(); ++x)
                holes += image.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;
        EXPECT_EQ (holes, 0) << target.toString();
        // The first column past the right edge has to stay empty, so rounding the size up instead
        // would fail here.
        EXPECT_TRUE (image.getPixelAt (covered.getRight(), covered.getCentreY()).isTransparent()) << target.toString();
    }
}

TEST (Skins, DisabledButtonsShowNoLamp)
{
    PremiumSkin skin;
    auto lampPixel = [&skin] (bool on, bool enabled) {
        juce::TextButton button ("Freeze");
        button.setBounds (0, 0, 120, 34);
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffa4d5e5));
        button.setToggleState (on, juce::dontSendNotification);
        button.setEnabled (enabled);
        auto image = canvas (120, 34);
        juce::Graphics g (image);
        skin.drawButtonBackground (g, button, {}, false, false);
        return image.getPixelAt (60, 29); // the underline lamp at (30, 29, 60, 1)
    };
    // Each pair differs in the toggle state alone. Comparing within one enabled state cancels any
    // other change that disabling makes to the background, leaving the lamp as the difference.
    EXPECT_NE (lampPixel (true, true), lampPixel (false, true));
    EXPECT_EQ (lampPixel (true, false), lampPixel (false, false));
}
