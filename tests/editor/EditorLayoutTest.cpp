// The main view's layout tables, checked on the bounds the real editor gives its children.

#include "EditorProbe.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using R = juce::Rectangle<int>;

// One expectation for one part. The name in part is looked up through ReferenceEditorProbe, so it
// has to match a key of its map. visible defaults to true, which lets a table row give just a name
// and a rectangle.
struct Expect
{
    const char* part;
    R bounds;
    bool visible = true;
};

// Leaves the rectangle empty. That is not an expected size of zero: the table test skips the
// bounds of a part whose visible flag is false.
Expect hidden (const char* part)
{
    return { part, {}, false };
}

// JUCE returns two flags, one for the component itself and one for its children. The answer here
// is the first; the children's flag is read because the call needs both references.
bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

// One window size and view with the parts to check in it. The rectangles can be verified by adding
// edges: at 1600 px the spectrum ends at 46 + 1248 = 1294, where the meters start, and these end
// at 1294 + 260 = 1554, which is 1600 less the 46 px margin. At 999 px the sums are 24 + 711 = 735
// and 735 + 240 = 975, again the width less its margin.
struct LayoutCase
{
    int width, height;
    bool simple;
    // A partial list: a part that is not named here is not checked for this size. Rows on both
    // sides of a limit, such as 1449 and 1450 or 479 and 480, pin the exact pixel at which the
    // layout changes, so moving a limit means changing both rows.
    std::vector<Expect> expected;
};

// One row per case, laid out by hand.
// clang-format off
const std::vector<LayoutCase> layoutCases = {
    // The default window: 46 px margin, every header key, the preset well with its arrows.
    { 1600, 820, false, {
        { "spectrum", { 46, 109, 1248, 491 } }, { "meters", { 1294, 109, 260, 491 } },
        { "simpleButton", { 1322, 46, 92, 31 } }, { "fitButton", { 1426, 46, 70, 31 } }, { "cog", { 1519, 45, 32, 32 } },
        { "aButton", { 315, 46, 100, 31 } }, { "bButton", { 420, 46, 138, 31 } }, { "saveButton", { 924, 46, 62, 31 } },
        { "presetBox", { 632, 46, 246, 31 } }, { "previousPresetButton", { 602, 47, 26, 29 } },
        { "nextPresetButton", { 882, 47, 26, 29 } }, { "stereoButton", { 1017, 46, 76, 31 } },
        { "monoButton", { 1109, 46, 76, 31 } }, { "sidesButton", { 1201, 46, 76, 31 } },
        { "stereoViewButton", { 1150, 120, 66, 24 } }, { "midSideViewButton", { 1216, 120, 62, 24 } },
        { "band6", { 46, 617, 155, 31 } }, { "band0", { 228, 617, 155, 31 } }, { "band5", { 1139, 617, 155, 31 } },
        { "resetMetersButton", { 1354, 617, 140, 31 } }, { "waveform", { 46, 669, 965, 104 } },
        { "card0", { 62, 685, 64, 31 } }, { "card1", { 138, 685, 64, 31 } }, { "card2", { 214, 685, 64, 31 } },
        { "loadButton", { 1031, 706, 70, 31 } }, { "matchButton", { 1154, 706, 209, 31 } },
        { "safeButton", { 1417, 706, 137, 31 } }, hidden ("statusLabel") } },
    // Narrow: 24 px margin, the small header, no well, Save or arrows; Load, Match and Safe
    // take their narrow widths.
    { 999, 600, false, {
        { "spectrum", { 24, 109, 711, 271 } }, { "meters", { 735, 109, 240, 271 } },
        { "simpleButton", { 743, 46, 92, 31 } }, { "cog", { 940, 45, 32, 32 } },
        { "aButton", { 154, 46, 64, 31 } }, { "bButton", { 226, 46, 92, 31 } },
        hidden ("presetBox"), hidden ("saveButton"), hidden ("previousPresetButton"), hidden ("nextPresetButton"),
        hidden ("stereoButton"), hidden ("monoButton"), hidden ("sidesButton"),
        { "band6", { 24, 397, 91, 31 } }, { "band0", { 127, 397, 91, 31 } },
        { "resetMetersButton", { 785, 397, 140, 31 } }, { "waveform", { 24, 449, 609, 104 } },
        { "card0", { 40, 465, 64, 31 } }, { "loadButton", { 653, 486, 64, 31 } },
        { "matchButton", { 727, 486, 142, 31 } }, { "safeButton", { 879, 486, 96, 31 } } } },
    // Medium widths: the well at most 180 px wide, so no arrows.
    { 1000, 700, false, {
        { "aButton", { 234, 46, 90, 31 } }, { "bButton", { 332, 46, 120, 31 } }, { "saveButton", { 634, 46, 54, 31 } },
        { "presetBox", { 476, 46, 146, 31 } }, hidden ("previousPresetButton"), hidden ("nextPresetButton"),
        hidden ("stereoButton"), { "meters", { 714, 109, 240, 371 } } } },
    { 1449, 700, false, {
        { "saveButton", { 668, 46, 54, 31 } }, { "presetBox", { 476, 46, 180, 31 } },
        hidden ("previousPresetButton"), hidden ("nextPresetButton"), hidden ("stereoButton") } },
    { 1450, 700, false, {
        { "aButton", { 315, 46, 100, 31 } }, { "presetBox", { 632, 46, 246, 31 } },
        { "previousPresetButton", { 602, 47, 26, 29 } }, { "nextPresetButton", { 882, 47, 26, 29 } },
        hidden ("stereoButton"), hidden ("monoButton"), hidden ("sidesButton") } },
    { 1559, 700, false, { hidden ("stereoButton"), hidden ("monoButton"), hidden ("sidesButton") } },
    { 1560, 700, false, {
        { "stereoButton", { 1017, 46, 76, 31 } }, { "monoButton", { 1109, 46, 76, 31 } },
        { "sidesButton", { 1201, 46, 76, 31 } } } },
    // Compact height: 62 px header, meters down to H - 56, the waveform and the keys within the
    // spectrum's width.
    { 1600, 479, false, {
        { "spectrum", { 46, 62, 1248, 268 } }, { "meters", { 1294, 62, 260, 361 } },
        { "aButton", { 315, 14, 100, 31 } }, { "cog", { 1519, 13, 32, 32 } },
        { "stereoViewButton", { 1150, 73, 66, 24 } }, { "band6", { 46, 347, 155, 31 } },
        { "resetMetersButton", { 1354, 435, 140, 31 } }, { "waveform", { 46, 399, 799, 56 } },
        { "card0", { 62, 407, 49, 31 } }, { "card1", { 123, 407, 49, 31 } }, { "card2", { 184, 407, 49, 31 } },
        { "loadButton", { 865, 412, 70, 31 } }, { "matchButton", { 947, 412, 198, 31 } },
        { "safeButton", { 1157, 412, 137, 31 } }, hidden ("statusLabel") } },
    { 1600, 480, false, {
        { "spectrum", { 46, 109, 1248, 151 } }, { "meters", { 1294, 109, 260, 151 } },
        { "waveform", { 46, 329, 965, 104 } }, { "card0", { 62, 345, 64, 31 } },
        { "loadButton", { 1031, 366, 70, 31 } }, { "resetMetersButton", { 1354, 277, 140, 31 } } } },
    // The content never gets lower than 90 px.
    { 1600, 300, false, { { "spectrum", { 46, 62, 1248, 90 } }, { "band6", { 46, 169, 155, 31 } } } },
    // A host that ignores the limits: band keys stay 52 px wide, the waveform 300 px, Safe gives way.
    { 500, 600, false, {
        { "spectrum", { 24, 109, 212, 271 } }, { "band6", { 24, 397, 52, 31 } }, { "band0", { 51, 397, 52, 31 } },
        { "waveform", { 24, 449, 300, 104 } }, { "loadButton", { 344, 486, 64, 31 } },
        { "matchButton", { 418, 486, 60, 31 } }, hidden ("safeButton") } },
    // The smallest window: the compact keys beside a 300 px waveform, no room for Safe.
    { 800, 300, false, {
        { "spectrum", { 24, 62, 512, 90 } }, { "waveform", { 24, 221, 300, 56 } },
        { "loadButton", { 344, 234, 64, 31 } }, { "matchButton", { 418, 234, 118, 31 } }, hidden ("safeButton"),
        { "aButton", { 154, 14, 64, 31 } }, { "bButton", { 226, 14, 92, 31 } } } },
    // Simple view: spectrum and meters, the header links and the cog, and the main actions as
    // narrow keys after the title.
    { 1600, 820, true, {
        { "spectrum", { 46, 58, 1248, 734 } }, { "meters", { 1294, 58, 260, 734 } },
        { "simpleButton", { 1334, 18, 80, 24 } }, { "fitButton", { 1432, 18, 60, 24 } }, { "cog", { 1520, 18, 24, 24 } },
        { "aButton", { 230, 18, 56, 24 } }, { "bButton", { 292, 18, 56, 24 } }, { "loadButton", { 354, 18, 56, 24 } },
        { "matchButton", { 416, 18, 72, 24 } }, hidden ("presetBox"), hidden ("saveButton"),
        hidden ("previousPresetButton"), hidden ("stereoButton"), hidden ("waveform"),
        hidden ("safeButton"), hidden ("resetMetersButton"), hidden ("statusLabel"),
        hidden ("band0"), hidden ("band6"), hidden ("card0"), hidden ("stereoViewButton"),
        hidden ("midSideViewButton") } },
};
// clang-format on

class EditorLayout : public ::testing::Test
{
protected:
    // Builds the editor on the fixture's processor, with the view set first so that the
    // constructor already sees it. The flag is written on each call, so a detailed case is not
    // affected by a simple one before it. setSize then runs resized() synchronously when the size
    // changes, and the bounds can be read as soon as this returns.
    std::unique_ptr<ReferenceEditor> open (int width, int height, bool simple = false)
    {
        processor.simpleView = simple;
        auto editor = std::make_unique<ReferenceEditor> (processor, juce::File());
        editor->setSize (width, height);
        return editor;
    }

    // GoogleTest makes a new fixture for each test, so stored sizes and the view don't leak
    // between tests. Within one test the editors share this processor. It has to outlive them,
    // which holds because they are locals of the test body.
    ReferenceProcessor processor;
};

// Walks the table with non-fatal checks, so one run reports all the parts that moved and not just
// the first.
TEST_F (EditorLayout, TablesByWidthAndHeight)
{
    for (const auto& c : layoutCases)
    {
        // A new editor for each row keeps the result independent of the row before it: the bounds
        // come from opening at this size, not from resizing out of another layout.
        auto editor = open (c.width, c.height, c.simple);
        ReferenceEditorProbe probe (*editor);
        for (const auto& e : c.expected)
        {
            // A failure inside the loop would show the same source line for each row, so the trace
            // adds the size, the view and the part, for example "1600 x 820 simple cog".
            SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.simple ? " simple " : " ")
                          + e.part);
            // A name the probe doesn't know throws here, so a misspelt table entry fails the test
            // and can't pass as a hidden part.
            auto& part = probe[e.part];
            // isVisible reads the part's own flag. isShowing would also ask for a visible parent
            // chain on the desktop, which this editor, never put on screen here, doesn't have.
            EXPECT_EQ (part.isVisible(), e.visible);
            if (e.visible)
            {
                EXPECT_EQ (part.getBounds(), e.bounds);
            }
        }
    }
}

// A/B, Load and Match are reachable at every size and in both views: shown, inside the window,
// clear of each other and of the spectrum, the meters and the waveform.
TEST_F (EditorLayout, TheMainActionsStayAtEverySize)
{
    const char* const actions[] = { "aButton", "bButton", "loadButton", "matchButton" };
    for (const bool simple : { false, true })
        for (const int width : { 800, 900, 999, 1000, 1100, 1119, 1120, 1366, 1600, 2400 })
            for (const int height : { 300, 479, 480, 533, 600, 700, 820, 1200 })
            {
                auto editor = open (width, height, simple);
                ReferenceEditorProbe probe (*editor);
                SCOPED_TRACE (juce::String (width) + " x " + juce::String (height) + (simple ? " simple" : ""));
                std::vector<R> taken { probe["spectrum"].getBounds(), probe["meters"].getBounds() };
                if (probe["waveform"].isVisible())
                    taken.push_back (probe["waveform"].getBounds());
                for (const char* action : actions)
                {
                    auto& key = probe[action];
                    EXPECT_TRUE (key.isVisible()) << action;
                    EXPECT_TRUE (editor->getLocalBounds().contains (key.getBounds())) << action;
                    EXPECT_GE (key.getWidth(), 44) << action;
                    for (const auto& other : taken)
                        EXPECT_FALSE (key.getBounds().intersects (other)) << action;
                    taken.push_back (key.getBounds());
                }

                // The overview starts right of the slot keys, which sit over the waveform's caption.
                if (probe["waveform"].isVisible())
                {
                    auto& waveform = dynamic_cast<ReferenceWaveform&> (probe["waveform"]);
                    const auto overviewLeft = (float) waveform.getX() + waveform.overviewArea().getX();
                    for (const char* card : { "card0", "card1", "card2" })
                        EXPECT_GT (overviewLeft, (float) probe[card].getRight()) << card;
                }

                // The difference key lies on the spectrum, clear of its view keys, and takes the click.
                auto& difference = probe["differenceKey"];
                EXPECT_TRUE (difference.isVisible());
                EXPECT_TRUE (probe["spectrum"].getBounds().contains (difference.getBounds()));
                EXPECT_GE (difference.getWidth(), 44);
                for (const char* view : { "stereoViewButton", "midSideViewButton" })
                    if (probe[view].isVisible())
                    {
                        EXPECT_FALSE (difference.getBounds().intersects (probe[view].getBounds())) << view;
                    }
                editor->setVisible (true); // hit tests find visible components only
                EXPECT_EQ (editor->getComponentAt (difference.getBounds().getCentre()), &difference);
            }
}

// Where the plot keys do not fit, the difference key alone stands in the spectrum's header,
// lit in its curve's colour, and the header's legends keep clear of it.
TEST_F (EditorLayout, TheDifferenceKeyKeepsClearOfTheSpectrumsLegends)
{
    struct Case
    {
        int width, height;
        bool simple, allKeys;
    };
    const Case cases[] = { { 800, 480, false, false }, { 800, 300, false, false }, { 1100, 480, false, false },
                           { 800, 300, true, false },  { 1600, 480, false, true }, { 1600, 820, false, true },
                           { 1600, 820, true, true } };
    processor.differenceShown = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.simple ? " simple" : ""));
        auto editor = open (c.width, c.height, c.simple);
        ReferenceEditorProbe probe (*editor);
        auto& key = probe.button ("differenceKey");
        EXPECT_TRUE (key.isVisible());
        EXPECT_TRUE (key.getToggleState());
        EXPECT_EQ (key.findColour (juce::TextButton::textColourOnId), SpectrumView::differenceColour());
        for (const char* other : { "differenceSmoothingKey", "differenceRangeKey", "plotFreezeKey" })
            EXPECT_EQ (probe[other].isVisible(), c.allKeys) << other;

        // Under the key the spectrum paints its dark header alone: no legend, label or grid.
        auto& spectrum = probe["spectrum"];
        const Painting painted (spectrum);
        const auto under = key.getBounds().translated (-spectrum.getX(), -spectrum.getY());
        int bright = 0;
        for (int y = under.getY(); y < under.getBottom(); ++y)
            for (int x = under.getX(); x < under.getRight(); ++x)
                bright += painted.pixel (x, y).getBrightness() > 0.3f ? 1 : 0;
        EXPECT_EQ (bright, 0);
    }
}

// The stored content area has to agree with the two components laid out in it: 1248 + 260 = 1508
// px wide, from 46 to 1554, with the same top and height for both.
TEST_F (EditorLayout, ContentAreaIsSpectrumPlusMeters)
{
    auto editor = open (1600, 820);
    ReferenceEditorProbe probe (*editor);
    EXPECT_EQ (probe.contentArea(), R (46, 109, 1508, 491));
    // A union is the smallest rectangle around both, so it would not reveal a gap between them.
    // The shared edge at x = 1294 is pinned by the 1600 x 820 row of the table.
    EXPECT_EQ (probe["spectrum"].getBounds().getUnion (probe["meters"].getBounds()), probe.contentArea());
}

TEST_F (EditorLayout, LabelsAndPropertiesFollowTheWidthAndTheView)
{
    // 999 px is the last width with the short band names; the next line but two adds a single
    // pixel to cross into the long ones.
    auto editor = open (999, 600);
    ReferenceEditorProbe probe (*editor);
    EXPECT_EQ (probe.button ("band4").getButtonText(), "PRES");
    editor->setSize (1000, 600);
    EXPECT_EQ (probe.button ("band4").getButtonText(), "PRESENCE");

    // The well is drawn as a preset well only where it is wide enough for its arrows.
    EXPECT_FALSE ((bool) probe["presetBox"].getProperties()["presetWell"]);
    // The same editor is resized from 1000 to 1600 px, so the property has to change with the
    // layout and not just be set once at construction.
    editor->setSize (1600, 820);
    EXPECT_TRUE ((bool) probe["presetBox"].getProperties()["presetWell"]);

    // The reference is kept across the switch of view, since the same button serves both views and
    // merely changes its text and properties.
    auto& simple = probe.button ("simpleButton");
    EXPECT_EQ (simple.getButtonText(), "Simple");
    EXPECT_TRUE ((bool) simple.getProperties()["approvedSprite"]);
    // A property that was never set reads as a void var, which converts to false. The check
    // therefore holds whether the layout removes the property or sets it to false.
    EXPECT_FALSE ((bool) simple.getProperties()["textOnly"]);

    // Switching the view from outside (a restored state) reaches the layout at the next tick.
    processor.simpleView = true;
    // Runs the timer callback directly. Nothing here calls resized() or changes the size, so the
    // new text and properties can come from the tick alone.
    probe.tick();
    EXPECT_EQ (simple.getButtonText(), "Detailed");
    EXPECT_EQ (simple.getTooltip(), "Return to the detailed view");
    EXPECT_TRUE (simple.getToggleState());
    EXPECT_TRUE ((bool) simple.getProperties()["textOnly"]);
    EXPECT_TRUE ((bool) simple.getProperties()["headerLink"]);
    EXPECT_FALSE ((bool) simple.getProperties()["approvedSprite"]); // a text link has no artwork
    EXPECT_TRUE ((bool) probe["fitButton"].getProperties()["textOnly"]);
}

TEST_F (EditorLayout, StatusShowsAsARowInTallDetailedWindowsAndOverTheSpectrumElsewhere)
{
    auto editor = open (1600, 820);
    ReferenceEditorProbe probe (*editor);
    EXPECT_FALSE (probe["statusLabel"].isVisible());
    probe.setStatus ("Preset loaded.");
    EXPECT_TRUE (probe["statusLabel"].isVisible());
    EXPECT_EQ (probe["statusLabel"].getBounds(), R (58, 777, 1484, 24));
    EXPECT_FALSE (takesClicks (probe["statusLabel"]));

    editor->setSize (1600, 479);
    EXPECT_TRUE (probe["statusLabel"].isVisible());
    EXPECT_TRUE (probe["spectrum"].getBounds().contains (probe["statusLabel"].getBounds()));
    EXPECT_FALSE (takesClicks (probe["statusLabel"]));
    editor->setSize (1600, 820);
    EXPECT_EQ (probe["statusLabel"].getBounds(), R (58, 777, 1484, 24));
    processor.simpleView = true;
    editor->resized();
    EXPECT_TRUE (probe["spectrum"].getBounds().contains (probe["statusLabel"].getBounds()));
}

TEST_F (EditorLayout, ArtworkLayerAboveTheControlsAndTheOverlayAboveIt)
{
    auto editor = open (1600, 820);
    ReferenceEditorProbe probe (*editor);
    // The resize corner and the tooltip window stay always on top; everything else is below.
    auto topmost = [&] {
        // JUCE keeps children in back-to-front order, so the last one that passes the filter is
        // the frontmost. The pointer stays null if none passes, and the comparison then fails
        // without a dereference.
        juce::Component* top = nullptr;
        for (auto* child : editor->getChildren())
            if (! child->isAlwaysOnTop() && child->isVisible())
                top = child;
        return top;
    };
    EXPECT_EQ (topmost(), &probe["artLayer"]);
    EXPECT_EQ (probe["artLayer"].getBounds(), editor->getLocalBounds());
    // The layer covers the whole editor in front of the controls. If it took clicks, none of the
    // keys under it would get them.
    EXPECT_FALSE (takesClicks (probe["artLayer"]));

    // The overlay is opened first and the window resized afterwards, so the bounds check shows
    // that an open overlay follows the new size.
    editor->openSettings (1);
    editor->setSize (1300, 700);
    EXPECT_EQ (topmost(), &probe.overlay());
    EXPECT_EQ (probe.overlay().getBounds(), editor->getLocalBounds());
}

TEST_F (EditorLayout, EveryMainKeyCarriesItsArtworkAndStyle)
{
    auto editor = open (1600, 820);
    ReferenceEditorProbe probe (*editor);
    for (const char* key :
         { "aButton", "bButton", "stereoButton", "monoButton", "sidesButton", "simpleButton", "fitButton", "saveButton",
           "loadButton", "matchButton", "safeButton", "resetMetersButton" })
    {
        // Names the key in a failure, as the checks below are the same for all twelve.
        SCOPED_TRACE (key);
        EXPECT_TRUE ((bool) probe[key].getProperties()["mainKey"]);
        EXPECT_TRUE ((bool) probe[key].getProperties()["approvedSprite"]);
    }
    // The two segments are drawn in another style, so they carry their own property and must not
    // be marked as having artwork.
    for (const char* segment : { "stereoViewButton", "midSideViewButton" })
    {
        EXPECT_TRUE ((bool) probe[segment].getProperties()["graphSegment"]);
        EXPECT_FALSE ((bool) probe[segment].getProperties()["approvedSprite"]);
    }
    // A missing property would read as 0, so -1 and 1 also prove that the property was set.
    EXPECT_EQ ((int) probe["previousPresetButton"].getProperties()["presetStep"], -1);
    EXPECT_EQ ((int) probe["nextPresetButton"].getProperties()["presetStep"], 1);
    EXPECT_EQ (probe.button ("aButton").findColour (juce::TextButton::textColourOnId), juce::Colour (0xff51baff));
    EXPECT_EQ (probe.button ("band0").findColour (juce::TextButton::textColourOnId), juce::Colour (0xffa4d5e5));
    // Part names count from 0 and the texts on the keys from 1, so card1 is the key that reads
    // "REF 2".
    EXPECT_EQ (probe.button ("card1").getButtonText(), "REF 2");
    EXPECT_EQ (probe.button ("card1").findColour (juce::TextButton::textColourOnId), juce::Colour (0xffffa34f));
}

TEST_F (EditorLayout, SizeIsStoredUnlessFittedAndOnClose)
{
    auto editor = open (1600, 820);
    // The size reaches the processor during setSize itself, without a tick and without closing the
    // editor.
    editor->setSize (1234, 777);
    EXPECT_EQ (processor.width.load(), 1234);
    EXPECT_EQ (processor.height.load(), 777);
    editor->setSize (1300, 700);
    // Destroys the editor. The stored size read afterwards must be the last one, 1300 x 700, and
    // not the 1234 x 777 before it.
    editor.reset();
    EXPECT_EQ (processor.width.load(), 1300);
    EXPECT_EQ (processor.height.load(), 700);

    // A new editor opens at the stored size, with the limits of the resize corner.
    auto again = std::make_unique<ReferenceEditor> (processor, juce::File());
    // No setSize is called on this second editor, so its size can come from nowhere but its
    // constructor and the values left in the processor.
    EXPECT_EQ (again->getWidth(), 1300);
    EXPECT_EQ (again->getHeight(), 700);
    auto* limits = again->getConstrainer();
    // Fatal on purpose, since the lines below dereference the pointer.
    ASSERT_NE (limits, nullptr);
    // These limits bind resizing through the constrainer. A plain setSize ignores them, which is
    // how the table can ask for a window 500 px wide.
    EXPECT_EQ (limits->getMinimumWidth(), 800);
    EXPECT_EQ (limits->getMinimumHeight(), 300);
    EXPECT_EQ (limits->getMaximumWidth(), 4000);
    EXPECT_EQ (limits->getMaximumHeight(), 2200);
}

// The rate is shown in kHz with no more decimals than it needs: 48000 gives "48", 44100 gives
// "44.1" and 22050 gives "22.05".
TEST_F (EditorLayout, CaptionShowsTheHostRate)
{
    EXPECT_EQ (ReferenceEditor::hostSyncCaption (44100.0), "HOST SYNC  /  44.1 kHz");
    EXPECT_EQ (ReferenceEditor::hostSyncCaption (48000.0), "HOST SYNC  /  48 kHz");
    EXPECT_EQ (ReferenceEditor::hostSyncCaption (96000.0), "HOST SYNC  /  96 kHz");
    EXPECT_EQ (ReferenceEditor::hostSyncCaption (22050.0), "HOST SYNC  /  22.05 kHz");
}

// The painted readout row follows the prepared rate: only its caption's pixels change.
TEST_F (EditorLayout, ReadoutRowPaintsThePreparedRate)
{
    auto editor = open (1600, 820);
    // Prepares the processor at the rate, paints the whole editor into an image and cuts out one
    // strip. getClippedImage shares pixels with the full snapshot, so createCopy gives the strip
    // its own and lets the large image go. No tick runs in between: the painting has to pick up
    // the rate by itself.
    auto caption = [&] (double rate, R area) {
        processor.prepareToPlay (rate, 512);
        auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        return image.getClippedImage (area).createCopy();
    };
    // Compares pixel by pixel and stops at the first difference. The loops follow the size of a,
    // so both images must be equally large.
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    // Two strips of the same row that don't overlap: the trim strip ends at x = 80 + 180 = 260 and
    // the caption strip starts at 550.
    const R captionArea (550, 777, 220, 24), trimArea (80, 777, 180, 24);
    const auto at48 = caption (48000.0, captionArea), at441 = caption (44100.0, captionArea);
    // 48 kHz is painted a second time after the other rates. If the two pictures match, the
    // differences above come from the rate and not from the order of painting.
    const auto at96 = caption (96000.0, captionArea), again48 = caption (48000.0, captionArea);
    EXPECT_FALSE (same (at48, at441));
    EXPECT_FALSE (same (at48, at96));
    EXPECT_TRUE (same (at48, again48));
    // C++ leaves the order of the two arguments open. That does no harm, because each call
    // prepares its own rate before it paints.
    EXPECT_TRUE (same (caption (44100.0, trimArea), caption (96000.0, trimArea)));
    processor.releaseResources();
}

// The readout row gives way to the status row, and to the hint that B has nothing to play.
TEST_F (EditorLayout, ReadoutRowHidesBehindStatusAndEmptyB)
{
    auto editor = open (1600, 820);
    ReferenceEditorProbe probe (*editor);
    const R row (80, 777, 700, 24);
    // Paints the editor anew on each call and returns its own copy of the strip, so a later paint
    // can't change a picture taken earlier.
    auto inkIn = [&] {
        auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        return image.getClippedImage (row).createCopy();
    };
    auto shown = inkIn();
    probe.setStatus ("Preset loaded.");
    // Has to follow setStatus, which runs the layout and makes the label visible. Hidden earlier,
    // it would be shown again and its text would count as a difference.
    probe["statusLabel"].setVisible (false); // only the painted background counts here
    auto withStatus = inkIn();
    probe.setStatus ({});
    // The message is cleared first, so that the empty B slot is the one remaining reason for the
    // readouts to be hidden. No slot has been loaded in this test.
    processor.set (ParameterIds::ab, 1.0f);
    auto withEmptyB = inkIn();
    processor.set (ParameterIds::ab, 0.0f);
    auto back = inkIn();

    // Counts differing pixels and doesn't stop at the first, so that a real change can be told
    // from a few stray pixels. Both images must have the same size.
    auto differs = [] (const juce::Image& a, const juce::Image& b) {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };
    // The strip holds 700 * 24 = 16800 pixels. More than 200 changed ones mean that the text has
    // gone, not that an edge was smoothed differently.
    EXPECT_GT (differs (shown, withStatus), 200);
    // With the readouts hidden for either reason the background must be identical, so no part of
    // the row is left behind in one of the cases.
    EXPECT_EQ (differs (withStatus, withEmptyB), 0);
    EXPECT_EQ (differs (shown, back), 0);
}
} // namespace
