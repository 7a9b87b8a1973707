#include "look/ApprovedKeys.h"
#include "look/ControlProperties.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const ApprovedKeys::Key& named (const char* name)
{
    const auto* k = ApprovedKeys::key (name);
    EXPECT_NE (k, nullptr) << name;
    return k != nullptr ? *k : ApprovedKeys::keys[0];
}

// A parent window holding one artwork button, painted into an image of the window's size.
struct Window
{
    explicit Window (juce::Rectangle<int> size, const juce::String& label, juce::Rectangle<int> bounds)
    {
        parent.setSize (size.getWidth(), size.getHeight());
        button.setButtonText (label);
        button.setBounds (bounds);
        parent.addAndMakeVisible (button);
        ApprovedKeys::attach (button);
    }

    juce::Image paint (ApprovedKeys& art, float scale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) parent.getWidth() * scale),
                           (int) std::ceil ((float) parent.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        art.paint (g, button);
        return image;
    }

    juce::Component parent;
    juce::TextButton button;
};

const juce::Rectangle<int> referenceWindow { 0, 0, 1600, 860 };
const juce::Rectangle<int> otherWindow { 0, 0, 1400, 700 };
} // namespace

TEST (ApprovedKeys, FeatherFadesTheEdgesWithASmoothstep)
{
    juce::Image source (juce::Image::ARGB, 20, 12, true);
    source.clear (source.getBounds(), juce::Colour (0xff3080c0));
    const auto feathered = ApprovedKeys::feather (source, 4);

    struct Case
    {
        int x, y;
        float t; // distance to the nearest edge over the radius
    };
    for (const auto& c : { Case { 0, 6, 0.0f }, Case { 10, 0, 0.0f }, Case { 19, 11, 0.0f }, Case { 1, 6, 0.25f },
                           Case { 10, 2, 0.5f }, Case { 17, 6, 0.5f }, Case { 3, 6, 0.75f }, Case { 4, 6, 1.0f },
                           Case { 10, 6, 1.0f } })
    {
        const auto expected = 255.0f * c.t * c.t * (3.0f - 2.0f * c.t);
        EXPECT_NEAR (feathered.getPixelAt (c.x, c.y).getAlpha(), expected, 1.5f) << c.x << ", " << c.y;
    }
    EXPECT_EQ (feathered.getPixelAt (10, 6), juce::Colour (0xff3080c0)); // interior untouched
    EXPECT_EQ (source.getPixelAt (0, 0), juce::Colour (0xff3080c0));    // the source keeps its pixels
}

TEST (ApprovedKeys, FindsKeysByLabelInCapitalsWithoutSpaces)
{
    struct Case
    {
        const char* label;
        const char* key; // null: no artwork
    };
    for (const auto& c : { Case { "Match ref to mix", "MATCHREFTOMIX" }, Case { "Low mid", "LOWMID" },
                           Case { "A  MIX", "AMIX" }, Case { "Presence", "PRESENCE" }, Case { "Pres", "PRES" },
                           Case { "REF 2", "REF2" }, Case { "Restore", "RESTORE" }, Case { "Clear match", nullptr },
                           Case { "Full track", nullptr }, Case { "", nullptr } })
    {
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
    for (const auto& c : { Case { "Match ref to mix", nullptr, true }, Case { "Match ref to mix", ControlProperty::textOnly, false },
                           Case { "Stereo", ControlProperty::graphSegment, false }, Case { "Clear match", nullptr, false } })
    {
        juce::TextButton button (c.label);
        button.getProperties().set (ControlProperty::approvedSprite, true); // left from an earlier label
        if (c.property != nullptr)
            button.getProperties().set (c.property, true);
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
        bool on;
        Sheet sheet;
    };
    for (const auto& c : { Case { "FIT", false, Sheet::alternates }, Case { "FIT", true, Sheet::alternates },
                           Case { "RESTORE", false, Sheet::headers }, Case { "RESTORE", true, Sheet::headers },
                           Case { "SIMPLE", true, Sheet::headers }, Case { "SIMPLE", false, Sheet::alternates },
                           Case { "MATCHREFTOMIX", false, Sheet::defaults }, Case { "MATCHREFTOMIX", true, Sheet::defaults },
                           Case { "AMIX", true, Sheet::defaults }, Case { "AMIX", false, Sheet::alternates },
                           Case { "BREFERENCE", true, Sheet::alternates }, Case { "BREFERENCE", false, Sheet::defaults } })
        EXPECT_EQ (ApprovedKeys::sheetFor (named (c.key), c.on), c.sheet) << c.key << " " << c.on;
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
    for (const auto& c : { Case { 100, { 308.0f, 39.0f, 114.0f, 44.0f } }, Case { 98, { 308.0f, 39.0f, 114.0f, 44.0f } },
                           Case { 97, { 315.0f + 48.5f - 55.29f, 46.0f - 6.305f, 110.58f, 42.68f } } })
    {
        const auto target = ApprovedKeys::placement (a, { 315, 46, c.width, 31 });
        EXPECT_NEAR (target.getX(), c.target.getX(), 1.0e-3f) << c.width;
        EXPECT_NEAR (target.getY(), c.target.getY(), 1.0e-3f) << c.width;
        EXPECT_NEAR (target.getWidth(), c.target.getWidth(), 1.0e-3f) << c.width;
        EXPECT_NEAR (target.getHeight(), c.target.getHeight(), 1.0e-3f) << c.width;
        EXPECT_FALSE (ApprovedKeys::isNarrow (a, c.width));
    }
    EXPECT_TRUE (ApprovedKeys::isNarrow (a, 74));

    // A band key whose left edge is not a whole point lands 7 points left of the button.
    const auto band = ApprovedKeys::placement (named ("SUB"), { 228, 630, 155, 31 });
    EXPECT_EQ (band.getPosition(), juce::Point<float> (221.0f, 623.0f));
}

TEST (ApprovedKeys, ReferenceWindowDrawsTheCutPixelForPixel)
{
    ApprovedKeys art;
    Window window (referenceWindow, "A  MIX", { 315, 46, 100, 31 });
    window.button.setToggleState (true, juce::dontSendNotification);
    const auto image = window.paint (art);

    const auto sheet = juce::ImageCache::getFromMemory (BinaryData::buttondefaults_png, BinaryData::buttondefaults_pngSize);
    for (const auto& p : { juce::Point<int> (7, 7), juce::Point<int> (57, 20), juce::Point<int> (57, 32),
                           juce::Point<int> (100, 36), juce::Point<int> (113, 43) })
        EXPECT_EQ (image.getPixelAt (308 + p.x, 39 + p.y), sheet.getPixelAt (p.x, p.y)) << p.toString();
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
    for (const auto& c : { Case { referenceWindow, 1.0f, 0, false }, Case { otherWindow, 1.0f, 1, false },
                           Case { otherWindow, 1.25f, 1, false }, Case { otherWindow, 2.0f, 1, true } })
    {
        ApprovedKeys art;
        Window window (c.window, "Load", { 400, 300, 70, 31 });
        window.paint (art, c.scale);
        window.paint (art, c.scale);
        EXPECT_EQ (art.cachedCuts(), c.cuts) << c.scale;
        EXPECT_EQ (art.hasRetina(), c.retina) << c.scale;
    }
}

TEST (ApprovedKeys, NarrowButtonGetsTheBlankKeyAroundIt)
{
    ApprovedKeys art;
    Window window (otherWindow, "A  MIX", { 315, 46, 74, 31 });
    const auto image = window.paint (art);

    EXPECT_GT (image.getPixelAt (352, 61).getAlpha(), 200); // the cap, under the label
    EXPECT_EQ (image.getPixelAt (306, 61).getAlpha(), 0);   // beyond the blank key's 6-point margin
    EXPECT_EQ (image.getPixelAt (398, 61).getAlpha(), 0);
    EXPECT_EQ (art.cachedCuts(), 0u);

    window.button.getProperties().set (ControlProperty::textOnly, true);
    ApprovedKeys::attach (window.button);
    EXPECT_TRUE (window.paint (art).getPixelAt (352, 61).isTransparent());
}
