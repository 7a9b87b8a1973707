#include "look/ApprovedKeys.h"
#include "look/ControlProperties.h"
#include "look/PremiumSkin.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Records a failure for an unknown name but still returns the first key, so the calling test can
// go on without a null reference.
const ApprovedKeys::Key& named (const char* name)
{
    const auto* k = ApprovedKeys::key (name);
    EXPECT_NE (k, nullptr) << name;
    return k != nullptr ? *k : ApprovedKeys::keys[0];
}

// A parent window holding one artwork button, painted into an image of the window's size.
struct Window
{
    // The label is set before attach runs, since attach decides by the label whether the button
    // carries artwork.
    explicit Window (juce::Rectangle<int> size, const juce::String& label, juce::Rectangle<int> bounds)
    {
        parent.setSize (size.getWidth(), size.getHeight());
        button.setButtonText (label);
        button.setBounds (bounds);
        parent.addAndMakeVisible (button);
        ApprovedKeys::attach (button);
    }

    // Paints only the button's artwork, in the window's coordinates. The parent draws nothing, so
    // pixels beyond the artwork stay fully transparent.
    juce::Image paint (ApprovedKeys& art, float scale = 1.0f)
    {
        // Rounded up so that a fractional scale still covers the last row and column. The final
        // argument clears the image.
        juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) parent.getWidth() * scale),
                           (int) std::ceil ((float) parent.getHeight() * scale), true);
        juce::Graphics g (image);
        // With this transform the drawing code keeps working in points; at scale 2, the point (x,
        // y) lies at pixel (2x, 2y).
        g.addTransform (juce::AffineTransform::scale (scale));
        art.paint (g, button);
        return image;
    }

    // Declared before the button, so the button is destroyed first and leaves its parent while
    // that still exists.
    juce::Component parent;
    juce::TextButton button;
};

// The size at which a cut is drawn pixel for pixel at scale 1.
const juce::Rectangle<int> referenceWindow { 0, 0, 1600, 860 };
const juce::Rectangle<int> otherWindow { 0, 0, 1400, 700 };
} // namespace

TEST (ApprovedKeys, FeatherFadesTheEdgesWithASmoothstep)
{
    // With a radius of 4, an image of 20 by 12 keeps an untouched middle: x from 4 to 15 and y
    // from 4 to 7.
    juce::Image source (juce::Image::ARGB, 20, 12, true);
    source.clear (source.getBounds(), juce::Colour (0xff3080c0));
    const auto feathered = ApprovedKeys::feather (source, 4);

    struct Case
    {
        int x, y;
        float t; // distance to the nearest edge over the radius
    };
    // Distance counts from 0 on the outermost pixel. (1, 6) is 1 from the left edge, so t = 1 / 4;
    // (17, 6) is 2 from the right edge, so t = 2 / 4; (10, 6) is 5 from the bottom edge, which is
    // capped at 1.
    for (const auto& c :
         { Case { 0, 6, 0.0f }, Case { 10, 0, 0.0f }, Case { 19, 11, 0.0f }, Case { 1, 6, 0.25f }, Case { 10, 2, 0.5f },
           Case { 17, 6, 0.5f }, Case { 3, 6, 0.75f }, Case { 4, 6, 1.0f }, Case { 10, 6, 1.0f } })
    {
        // The curve 3t^2 - 2t^3 on an alpha of 255: t = 0.25 gives about 39.8 and t = 0.5 gives
        // 127.5. The tolerance leaves room for rounding to whole alpha steps.
        const auto expected = 255.0f * c.t * c.t * (3.0f - 2.0f * c.t);
        EXPECT_NEAR (feathered.getPixelAt (c.x, c.y).getAlpha(), expected, 1.5f) << c.x << ", " << c.y;
    }
    EXPECT_EQ (feathered.getPixelAt (10, 6), juce::Colour (0xff3080c0)); // interior untouched
    EXPECT_EQ (source.getPixelAt (0, 0), juce::Colour (0xff3080c0));     // the source keeps its pixels
}

TEST (ApprovedKeys, FindsKeysByLabelInCapitalsWithoutSpaces)
{
    struct Case
    {
        const char* label;
        const char* key; // null: no artwork
    };
    // "A  MIX" has two spaces and both must go. "Pres" and "Presence" are separate keys, so a
    // label has to match in full and not by its beginning.
    for (const auto& c : { Case { "Match ref to mix", "MATCHREFTOMIX" }, Case { "Low mid", "LOWMID" },
                           Case { "A  MIX", "AMIX" }, Case { "Presence", "PRESENCE" }, Case { "Pres", "PRES" },
                           Case { "REF 2", "REF2" }, Case { "Restore", "RESTORE" }, Case { "Clear match", nullptr },
                           Case { "Full track", nullptr }, Case { "", nullptr } })
    {
        // A missing key is compared as an empty string below, so it is reported as a mismatch and
        // not dereferenced.
        const auto* k = ApprovedKeys::key (c.label);
        if (c.key == nullptr)
            EXPECT_EQ (k, nullptr) << c.label;
        else
            EXPECT_STREQ (k != nullptr ? k->name : "", c.key) << c.label;
    }
    EXPECT_EQ (ApprovedKeys::rowOf (named ("PRES")), 15);
}

TEST (ApprovedKeys, AttachMarksOnlyKeysThatMayCarryArtwork)
{
    struct Case
    {
        const char* label;
        const char* property; // set to true before attaching, or null
        bool attached;
    };
    // The same label appears with and without textOnly, which shows that the property alone can
    // refuse the artwork.
    for (const auto& c :
         { Case { "Match ref to mix", nullptr, true }, Case { "Match ref to mix", ControlProperty::textOnly, false },
           Case { "Stereo", ControlProperty::graphSegment, false }, Case { "Clear match", nullptr, false } })
    {
        juce::TextButton button (c.label);
        // Set in advance so that a refusal must also remove an old mark; merely not adding one
        // would fail.
        button.getProperties().set (ControlProperty::approvedSprite, true); // left from an earlier label
        if (c.property != nullptr)
            button.getProperties().set (c.property, true);
        // The return value and the mark on the button must agree, so both are checked against the
        // same expectation.
        EXPECT_EQ (ApprovedKeys::attach (button), c.attached) << c.label;
        EXPECT_EQ (button.getProperties().contains (ControlProperty::approvedSprite), c.attached) << c.label;
    }
}

TEST (ApprovedKeys, ChoosesTheSheetForEachKeyAndState)
{
    using Sheet = ApprovedKeys::Sheet;
    struct Case
    {
        const char* key;
        bool on, enabled;
        bool lit;
        Sheet sheet;
    };
    for (const auto& c :
         { Case { "FIT", false, true, false, Sheet::alternates }, Case { "FIT", true, true, false, Sheet::alternates },
           Case { "RESTORE", false, true, true, Sheet::headers }, Case { "RESTORE", true, true, true, Sheet::headers },
           Case { "RESTORE", false, false, false, Sheet::defaults },
           Case { "SIMPLE", true, true, true, Sheet::headers },
           Case { "SIMPLE", false, true, false, Sheet::alternates },
           Case { "SIMPLE", true, false, false, Sheet::alternates },
           Case { "MATCHREFTOMIX", false, true, false, Sheet::alternates },
           Case { "MATCHREFTOMIX", true, true, true, Sheet::defaults },
           Case { "MATCHREFTOMIX", false, false, false, Sheet::alternates },
           Case { "AMIX", true, true, true, Sheet::defaults }, Case { "AMIX", false, true, false, Sheet::alternates },
           Case { "AMIX", true, false, false, Sheet::alternates },
           Case { "BREFERENCE", true, true, true, Sheet::alternates },
           Case { "BREFERENCE", false, true, false, Sheet::defaults } })
    {
        const auto& k = named (c.key);
        EXPECT_EQ (ApprovedKeys::isLit (k, c.on, c.enabled), c.lit) << c.key << " " << c.on << " " << c.enabled;
        EXPECT_EQ (ApprovedKeys::sheetFor (k, c.lit), c.sheet) << c.key << " " << c.lit;
    }
}

TEST (ApprovedKeys, PlacesTheCutOnTheButton)
{
    // "AMIX" is 100 wide at x = 365: its cut spans 308...422, 114 points.
    const auto& a = named ("AMIX");
    EXPECT_EQ (ApprovedKeys::cutFor (a), juce::Rectangle<int> (0, 0, 114, 44));

    struct Case
    {
        int width;
        juce::Rectangle<float> target;
    };
    // At 98 the cut keeps its full size and place. At 97 it shrinks by 97 / 100 and is centred on
    // the button: 114 becomes 110.58, 44 becomes 42.68, and the left edge is 315 + 48.5 - 55.29.
    for (const auto& c :
         { Case { 100, { 308.0f, 39.0f, 114.0f, 44.0f } }, Case { 98, { 308.0f, 39.0f, 114.0f, 44.0f } },
           Case { 97, { 315.0f + 48.5f - 55.29f, 46.0f - 6.305f, 110.58f, 42.68f } } })
    {
        const auto target = ApprovedKeys::placement (a, { 315, 46, c.width, 31 });
        EXPECT_NEAR (target.getX(), c.target.getX(), 1.0e-3f) << c.width;
        EXPECT_NEAR (target.getY(), c.target.getY(), 1.0e-3f) << c.width;
        EXPECT_NEAR (target.getWidth(), c.target.getWidth(), 1.0e-3f) << c.width;
        EXPECT_NEAR (target.getHeight(), c.target.getHeight(), 1.0e-3f) << c.width;
        EXPECT_FALSE (ApprovedKeys::isNarrow (a, c.width));
    }
    // At 97 the key's own cut still serves, at 74 it no longer does: the limit lies between the
    // two.
    EXPECT_TRUE (ApprovedKeys::isNarrow (a, 74));

    // A band key whose left edge is not a whole point lands 7 points left of the button.
    const auto band = ApprovedKeys::placement (named ("SUB"), { 228, 630, 155, 31 });
    // The margin is 7 points on both axes: 228 - 7 = 221 and 630 - 7 = 623. The result must be a
    // whole point, or the cut would be blurred.
    EXPECT_EQ (band.getPosition(), juce::Point<float> (221.0f, 623.0f));
}

TEST (ApprovedKeys, ReferenceWindowDrawsTheCutPixelForPixel)
{
    ApprovedKeys art;
    Window window (referenceWindow, "A  MIX", { 315, 46, 100, 31 });
    // Switched on, "AMIX" is lit, and its lit picture is in the defaults sheet read below.
    window.button.setToggleState (true, juce::dontSendNotification);
    const auto image = window.paint (art);

    const auto sheet =
        juce::ImageCache::getFromMemory (BinaryData::buttondefaults_png, BinaryData::buttondefaults_pngSize);
    // This key's cut starts at the sheet's own corner, so one offset serves both images: added to
    // (308, 39) in the window and used as it is in the sheet. (113, 43) is the last pixel of the
    // 114 by 44 cut.
    for (const auto& p : { juce::Point<int> (7, 7), juce::Point<int> (57, 20), juce::Point<int> (57, 32),
                           juce::Point<int> (100, 36), juce::Point<int> (113, 43) })
        EXPECT_EQ (image.getPixelAt (308 + p.x, 39 + p.y), sheet.getPixelAt (p.x, p.y)) << p.toString();
    // Drawing straight from the sheet must not leave a feathered copy in the cache.
    EXPECT_EQ (art.cachedCuts(), 0u);
}

TEST (ApprovedKeys, OtherSizesUseFeatheredCutsAndScaleTwoTheRetinaSheets)
{
    struct Case
    {
        juce::Rectangle<int> window;
        float scale;
        size_t cuts;
        bool retina;
    };
    // A scale of 1.25 still uses the normal sheets; the case at 2 loads the retina ones.
    for (const auto& c : { Case { referenceWindow, 1.0f, 0, false }, Case { otherWindow, 1.0f, 1, false },
                           Case { otherWindow, 1.25f, 1, false }, Case { otherWindow, 2.0f, 1, true } })
    {
        ApprovedKeys art;
        Window window (c.window, "Load", { 400, 300, 70, 31 });
        // Painted twice on purpose: the second pass must find the cut in the cache, so the count
        // stays at 1.
        window.paint (art, c.scale);
        window.paint (art, c.scale);
        EXPECT_EQ (art.cachedCuts(), c.cuts) << c.scale;
        EXPECT_EQ (art.hasRetina(), c.retina) << c.scale;
    }
}

TEST (ApprovedKeys, NarrowButtonGetsTheBlankKeyAroundIt)
{
    ApprovedKeys art;
    // The button spans x = 315...389. With 6 points on either side the blank key covers 309...395,
    // so 306 and 398 lie 3 points outside it.
    Window window (otherWindow, "A  MIX", { 315, 46, 74, 31 });
    const auto image = window.paint (art);

    EXPECT_GT (image.getPixelAt (352, 61).getAlpha(), 200); // the cap, under the label
    EXPECT_EQ (image.getPixelAt (306, 61).getAlpha(), 0);   // beyond the blank key's 6-point margin
    EXPECT_EQ (image.getPixelAt (398, 61).getAlpha(), 0);
    // The blank key does not go through the cache of feathered cuts.
    EXPECT_EQ (art.cachedCuts(), 0u);

    window.button.getProperties().set (ControlProperty::textOnly, true);
    // Attach runs again after the property has changed, so the mark is removed and the next
    // painting leaves the cap's place empty.
    ApprovedKeys::attach (window.button);
    EXPECT_TRUE (window.paint (art).getPixelAt (352, 61).isTransparent());
}

namespace
{
// Handles the default sheet after the switch, so every path returns an image. Without a default
// label the compiler can warn when a new sheet is added to the enum.
juce::Image sheetNamed (ApprovedKeys::Sheet sheet)
{
    switch (sheet)
    {
        case ApprovedKeys::Sheet::alternates:
            return juce::ImageCache::getFromMemory (BinaryData::buttonalternates_png,
                                                    BinaryData::buttonalternates_pngSize);
        case ApprovedKeys::Sheet::headers:
            return juce::ImageCache::getFromMemory (BinaryData::buttonheaders_png, BinaryData::buttonheaders_pngSize);
        case ApprovedKeys::Sheet::defaults: break;
    }
    return juce::ImageCache::getFromMemory (BinaryData::buttondefaults_png, BinaryData::buttondefaults_pngSize);
}

// The centre of a key's lamp as a sheet draws it.
juce::Colour lampCentre (const ApprovedKeys::Key& k, ApprovedKeys::Sheet sheet)
{
    // The lamp's rectangle is in sheet coordinates, so its centre can be read from a whole sheet
    // without an offset.
    const auto lamp = ApprovedKeys::lampFor (k);
    return sheetNamed (sheet).getPixelAt (lamp.getCentreX(), lamp.getCentreY());
}

// Compares the four channels separately, with the tolerance in steps of 0...255. Alpha is
// included, so an opacity that is wrong fails even if the colour is right.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const juce::String& what)
{
    for (const auto& [a, e] : { std::pair<int, int> { actual.getRed(), expected.getRed() },
                                { actual.getGreen(), expected.getGreen() },
                                { actual.getBlue(), expected.getBlue() },
                                { actual.getAlpha(), expected.getAlpha() } })
        EXPECT_NEAR (a, e, tolerance) << what << ": " << actual.toString() << " against " << expected.toString();
}
} // namespace

TEST (ApprovedKeys, DisabledKeysShowNoLight)
{
    // "Match ref to mix" with a match in force is lit while enabled; disabled, it is the unlit
    // key at 45 %.
    const auto& k = named ("MATCHREFTOMIX");
    for (const bool enabled : { true, false })
    {
        ApprovedKeys art;
        Window window (referenceWindow, "Match ref to mix", { 400, 300, 209, 31 });
        window.button.setToggleState (true, juce::dontSendNotification);
        window.button.setEnabled (enabled);
        const auto image = window.paint (art);

        const auto target = ApprovedKeys::placement (k, window.button.getBounds());
        const auto lamp = ApprovedKeys::lampFor (k) - ApprovedKeys::cutFor (k).getPosition();
        const auto pixel =
            image.getPixelAt ((int) target.getX() + lamp.getCentreX(), (int) target.getY() + lamp.getCentreY());
        const auto expected = lampCentre (k, enabled ? ApprovedKeys::Sheet::defaults : ApprovedKeys::Sheet::alternates);
        expectNear (pixel, expected.withMultipliedAlpha (enabled ? 1.0f : 0.45f), 3, enabled ? "enabled" : "disabled");
    }
}

TEST (ApprovedKeys, NarrowKeysShowTheirOwnLampAndState)
{
    const auto& k = named ("AMIX");
    struct Case
    {
        bool on, enabled, down;
        ApprovedKeys::Sheet lampSheet; // where the key's lamp in that state is drawn
        float opacity;
    };
    // A disabled key that is on takes the unlit lamp and fades to 45 %. A pressed key keeps its
    // lit lamp and only drops to 90 %.
    for (const auto& c : { Case { true, true, false, ApprovedKeys::Sheet::defaults, 1.0f },
                           Case { false, true, false, ApprovedKeys::Sheet::alternates, 1.0f },
                           Case { true, false, false, ApprovedKeys::Sheet::alternates, 0.45f },
                           Case { true, true, true, ApprovedKeys::Sheet::defaults, 0.9f } })
    {
        ApprovedKeys art;
        Window window (otherWindow, "A  MIX", { 315, 46, 64, 31 });
        window.button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff51baff));
        window.button.setToggleState (c.on, juce::dontSendNotification);
        window.button.setEnabled (c.enabled);
        if (c.down)
            window.button.setState (juce::Button::buttonDown);
        // Painted after toggle, enabled and pressed states are all set, since the image shows the
        // state at this moment.
        const auto image = window.paint (art);
        const juce::String what =
            juce::String (c.on ? "on" : "off") + (c.enabled ? "" : " disabled") + (c.down ? " down" : "");

        // The strip spans (331, 71, 32, 3); the cap is opaque beside the label.
        expectNear (image.getPixelAt (347, 72), lampCentre (k, c.lampSheet).withMultipliedAlpha (c.opacity), 12, what);
        // Four points inside the left edge at mid-height, where the label does not reach. The cap
        // alone should give 255, about 115 when disabled and about 230 when pressed.
        EXPECT_NEAR (image.getPixelAt (319, 61).getAlpha(), 255.0f * c.opacity, 2.0f) << what;
    }
}

TEST (ApprovedKeys, NarrowKeysAtDoubleResolutionUseTheSharpBlankKey)
{
    const auto blank = juce::ImageCache::getFromMemory (BinaryData::buttonblankcontextretina_png,
                                                        BinaryData::buttonblankcontextretina_pngSize);
    // The expected picture is built from the same retina sheet: the 334 by 88 blank key with its
    // edges feathered over 12 pixels, which is 6 points at double resolution.
    const auto sharp = ApprovedKeys::feather (blank.getClippedImage ({ 0, 0, 334, 88 }), 12);
    ApprovedKeys art;
    Window window (otherWindow, "FULL", { 100, 200, 52, 31 });
    const auto image = window.paint (art, 2.0f);
    EXPECT_TRUE (art.hasRetina());

    juce::Image expected (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (expected);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        // The target is the button with 6 points added left and right: 100 - 6 = 94 and 52 + 12 =
        // 64. It is 44 high and centred on the button, so it starts at 200 + 15.5 - 22 = 193.5.
        PremiumSkin::slices (g, sharp, { 94.0f, 193.5f, 64.0f, 44.0f }, 26, 13.0f);
    }
    // The cap's left end, clear of the label and the lamp.
    int different = 0;
    // Loop limits are points times 2, since the image has two pixels to a point. Differences of
    // more than 2 alpha steps are counted and reported once, not pixel by pixel.
    for (int y = 2 * 196; y < 2 * 232; ++y)
        for (int x = 2 * 94; x < 2 * 106; ++x)
            different +=
                std::abs (image.getPixelAt (x, y).getAlpha() - expected.getPixelAt (x, y).getAlpha()) > 2 ? 1 : 0;
    EXPECT_EQ (different, 0);
}
