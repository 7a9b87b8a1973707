// The settings overlay and its pages, laid out by the real editor.

#include "EditorProbe.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// Looks at direct children only, and returns the first button whose property is true, or null. A
// property that was never set reads as false, so ordinary buttons are passed over.
juce::TextButton* childButton (juce::Component& parent, const char* property)
{
    for (auto* child : parent.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && (bool) b->getProperties()[property])
            return b;
    return nullptr;
}

// Keeps the order of the overlay's children. The tests use a key's index as its page number, so
// the keys must be added in page order.
std::vector<juce::TextButton*> navigation (juce::Component& overlay)
{
    std::vector<juce::TextButton*> keys;
    for (auto* child : overlay.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && (bool) b->getProperties()["settingsNav"])
            keys.push_back (b);
    return keys;
}

class Overlay : public ::testing::Test
{
protected:
    // Each call builds a new editor and a new probe on it, so references taken from an earlier
    // window must not be used afterwards. The size is set before the settings open, so the overlay
    // is shown in a window that already has its final bounds.
    ReferenceEditor& open (int width, int height, int page = 0)
    {
        editor = std::make_unique<ReferenceEditor> (processor, juce::File());
        editor->setSize (width, height);
        editor->openSettings (page);
        probe = std::make_unique<ReferenceEditorProbe> (*editor);
        return *editor;
    }
    SettingsOverlay& overlay() { return probe->overlay(); }

    // Members are destroyed in reverse order: the probe goes before the editor it was built on,
    // and the editor before its processor.
    ReferenceProcessor processor;
    std::unique_ptr<ReferenceEditor> editor;
    std::unique_ptr<ReferenceEditorProbe> probe;
};

// The expected layout for one window size. Only the first navigation key has full bounds; key i is
// the same rectangle moved down by i times navStep. The page rectangle holds for all four pages.
struct OverlayCase
{
    int width, height;
    R panel, firstNav;
    int navStep;
    R close, page;
};

// A capped panel is centred: at 1600 x 820 it starts at (1600 - 1080) / 2 = 260 and (820 - 760) /
// 2 = 30. Smaller windows leave 18 px at each side and 16 px above and below, so 885 x 600 gives
// 849 x 568. The page starts 30 px right of the navigation keys, 34 + 118 + 30 = 182, and ends 12
// px before the panel's right edge. The 885 and 886 rows sit on both sides of the narrowing point.
TEST_F (Overlay, PanelNavigationAndPagesBySize)
{
    // One row per case, laid out by hand.
    // clang-format off
    const OverlayCase cases[] = {
        // Never wider than 1080 px or higher than 760 px.
        { 1600, 820, { 260, 30, 1080, 760 }, { 276, 108, 142, 38 }, 50, { 1278, 44, 42, 32 }, { 448, 108, 880, 672 } },
        { 4000, 2200, { 1460, 720, 1080, 760 }, { 1476, 798, 142, 38 }, 50, { 2478, 734, 42, 32 }, { 1648, 798, 880, 672 } },
        // The navigation column narrows below 886 px.
        { 885, 600, { 18, 16, 849, 568 }, { 34, 94, 118, 38 }, 50, { 805, 30, 42, 32 }, { 182, 94, 673, 480 } },
        { 886, 600, { 18, 16, 850, 568 }, { 34, 94, 142, 38 }, 50, { 806, 30, 42, 32 }, { 206, 94, 650, 480 } },
        // Low windows pack the navigation keys closer.
        { 1000, 431, { 18, 16, 964, 399 }, { 34, 94, 142, 38 }, 40, { 920, 30, 42, 32 }, { 206, 94, 764, 311 } },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        open (c.width, c.height);
        EXPECT_EQ (overlay().panelBounds(), c.panel);
        const auto keys = navigation (overlay());
        // Must stop the test on a mismatch, because the loop below indexes four keys.
        ASSERT_EQ (keys.size(), 4u);
        // With a step of 50 from y = 108 the keys start at 108, 158, 208 and 258.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (keys[(size_t) i]->getBounds(), c.firstNav.translated (0, i * c.navStep));
        EXPECT_EQ (childButton (overlay(), "settingsClose")->getBounds(), c.close);
        // The overlay opened on page 0, so this also requires the hidden pages to be laid out.
        for (const char* page : { "analyzer", "referencePage", "meteringPage", "presetsPage" })
            EXPECT_EQ ((*probe)[page].getBounds(), c.page) << page;
    }
}

// Out-of-range indices go to the nearest page: 7 selects 3 and -2 selects 0.
TEST_F (Overlay, SelectShowsOnePageAndClamps)
{
    open (1600, 820, 2);
    const char* pages[] = { "analyzer", "referencePage", "meteringPage", "presetsPage" };
    // Checks that page visibility, the lit navigation key and currentPage() agree, and that the
    // other three pages and keys are off.
    auto shown = [&] (int k) {
        const auto keys = navigation (overlay());
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ ((*probe)[pages[i]].isVisible(), i == k) << pages[i];
            EXPECT_EQ (keys[(size_t) i]->getToggleState(), i == k) << pages[i];
        }
        EXPECT_EQ (overlay().currentPage(), k);
    };
    EXPECT_TRUE (overlay().isVisible());
    shown (2);
    overlay().select (7);
    shown (3);
    overlay().select (-2);
    shown (0);
    navigation (overlay())[1]->triggerClick();
    // triggerClick() only posts the click, so the message loop has to run before its effect can be
    // seen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    shown (1);
    EXPECT_EQ (overlay().getName(), "Reference settings window");
    EXPECT_TRUE (overlay().getWantsKeyboardFocus());
}

TEST_F (Overlay, ClosesOnEscapeOutsideClickAndItsCloseKey)
{
    open (1600, 820);
    // False tells the framework that the key was not used, so it can be offered to other
    // components.
    EXPECT_FALSE (overlay().keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (overlay().isVisible());
    EXPECT_TRUE (overlay().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay().isVisible());

    // Each way of closing hides the overlay, so it is opened again before the next one is tried.
    editor->openSettings (1);
    overlay().mouseDown (mouseAt (overlay(), { 600.0f, 400.0f })); // inside the panel
    EXPECT_TRUE (overlay().isVisible());
    // At this size the panel spans x from 260 to 1340, so x = 100 falls on the veil to its left.
    overlay().mouseDown (mouseAt (overlay(), { 100.0f, 400.0f }));
    EXPECT_FALSE (overlay().isVisible());

    editor->openSettings (3);
    auto* close = childButton (overlay(), "settingsClose");
    EXPECT_EQ (close->getButtonText(), "x");
    EXPECT_EQ (close->getTooltip(), "Close settings");
    close->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_EQ (overlay().currentPage(), 3); // the page persists while the editor exists
}

TEST_F (Overlay, CogOpensTheAnalyzerPage)
{
    // Starts on page 3 and hides the overlay, so ending on page 0 proves that the cog picks its
    // page and does not just show the last one.
    open (1600, 820, 3);
    overlay().setVisible (false);
    auto& cog = dynamic_cast<juce::Button&> ((*probe)["cog"]);
    EXPECT_EQ (cog.getName(), "Settings");
    EXPECT_EQ (cog.getTooltip(), "Settings");
    cog.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (overlay().isVisible());
    EXPECT_EQ (overlay().currentPage(), 0);
}

// The parent of a menu is asked of each component's look-and-feel. While the overlay shows, the
// answer is the overlay for all three; once it is hidden, the preset box and the editor switch to
// the editor, but the meter source box keeps the overlay.
TEST_F (Overlay, MenusOpenInsideTheOverlayWhileItShows)
{
    open (1600, 820, 2);
    const juce::PopupMenu::Options options;
    auto& presetBox = (*probe)["presetBox"];
    auto& sourceBox = (*probe)["meterSourceBox"];
    EXPECT_EQ (sourceBox.getLookAndFeel().getParentComponentForMenuOptions (options), &overlay());
    EXPECT_EQ (presetBox.getLookAndFeel().getParentComponentForMenuOptions (options), &overlay());
    EXPECT_EQ (editor->getLookAndFeel().getParentComponentForMenuOptions (options), &overlay());
    // Only the visibility changes here, so the new answers show that the parent is worked out per
    // request and not fixed when the settings open.
    overlay().setVisible (false);
    EXPECT_EQ (presetBox.getLookAndFeel().getParentComponentForMenuOptions (options), editor.get());
    EXPECT_EQ (editor->getLookAndFeel().getParentComponentForMenuOptions (options), editor.get());
    EXPECT_EQ (sourceBox.getLookAndFeel().getParentComponentForMenuOptions (options), &overlay());
}

// Expected bounds by the probe's part names, each relative to the part's own parent. A case lists
// just the parts worth checking at that size.
struct PageCase
{
    int width, height;
    std::vector<std::pair<const char*, R>> expected;
};

// The content is 18 px narrower than its viewport, 880 - 18 = 862, and keeps 12 px margins, which
// leaves 838. Six section keys with 10 px gaps are then (838 - 50) / 6 = 131 wide; in rows of
// three at 655 px they are (631 - 20) / 3 = 203, both rounded down. The presets block is centred
// and at most 560 wide: (862 - 560) / 2 = 151.
TEST_F (Overlay, ReferencesMeteringAndPresetsPages)
{
    // One row per case, laid out by hand.
    // clang-format off
    const PageCase cases[] = {
        // Wide: six section keys in a row, 820 px of content.
        { 1600, 820, {
            { "referenceViewport", { 0, 0, 880, 672 } }, { "referenceContent", { 0, 0, 862, 820 } },
            { "libraryTitle", { 12, 8, 838, 34 } }, { "cardLoad1", { 594, 126, 78, 36 } },
            { "cardRemove2", { 778, 190, 74, 36 } }, { "listenBox", { 12, 306, 160, 36 } },
            { "trimSlider", { 190, 306, 660, 36 } }, { "clearMatchButton", { 356, 360, 494, 36 } },
            { "section0", { 12, 564, 131, 36 } }, { "section5", { 717, 564, 131, 36 } },
            { "editButton", { 12, 620, 100, 36 } }, { "setOutButton", { 236, 620, 100, 36 } },
            { "loopButton", { 12, 674, 100, 36 } }, { "offsetButton", { 124, 674, 140, 36 } },
            { "meteringContent", { 0, 0, 862, 420 } }, { "meterSourceBox", { 12, 108, 300, 36 } },
            { "detailedButton", { 178, 238, 210, 36 } }, { "presetsContent", { 0, 0, 862, 420 } },
            { "savedCollectionBox", { 151, 162, 560, 38 } }, { "savePresetButton", { 551, 312, 160, 36 } },
            { "presetStatus", { 151, 365, 560, 50 } } } },
        // Below 698 px: two rows of section keys, the keys under them 48 px lower, 874 px of content.
        { 885, 600, {
            { "referenceContent", { 0, 0, 655, 874 } }, { "section2", { 438, 564, 203, 36 } },
            { "section3", { 12, 612, 203, 36 } }, { "section5", { 438, 612, 203, 36 } },
            { "editButton", { 12, 668, 100, 36 } }, { "loopButton", { 12, 722, 100, 36 } },
            { "offsetButton", { 124, 722, 140, 36 } } } },
        // A viewport under 378 px still lays out 378 px and scrolls; the other pages keep 340 px.
        { 500, 600, {
            { "referenceViewport", { 0, 0, 288, 480 } }, { "referenceContent", { 0, 0, 360, 874 } },
            { "libraryTitle", { 12, 8, 336, 34 } }, { "trimSlider", { 190, 306, 158, 36 } },
            { "clearMatchButton", { 356, 360, 100, 36 } }, { "meteringContent", { 0, 0, 340, 420 } },
            { "meterSourceBox", { 12, 108, 300, 36 } }, { "detailedButton", { 178, 238, 150, 36 } },
            { "presetsContent", { 0, 0, 340, 420 } }, { "savedCollectionBox", { 24, 162, 292, 38 } },
            { "savePresetButton", { 156, 312, 160, 36 } } } },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // Opens the references page, yet the cases also hold parts of the metering and presets
        // pages, so those must be laid out while hidden.
        open (c.width, c.height, 1);
        for (const auto& [part, bounds] : c.expected)
            EXPECT_EQ ((*probe)[part].getBounds(), bounds) << c.width << " x " << c.height << " " << part;
    }
}

TEST_F (Overlay, AnalyzerPageHoldsTheSpectrumKeys)
{
    open (1600, 820);
    auto& freeze = (*probe)["freezeButton"];
    // Stops the test if the key was never placed in the window.
    ASSERT_NE (freeze.getParentComponent(), nullptr);
    // isParentOf() accepts any depth, so the key may sit in a nested component of the page.
    EXPECT_TRUE ((*probe)["analyzer"].isParentOf (&freeze));
}
} // namespace

namespace
{
// The veil darkens everything outside the panel, its rounded corners included; the panel and
// its navigation column are opaque.
TEST (OverlayPaint, VeilPanelAndNavigationColumn)
{
    // Four bare components stand in for the pages. They are declared before the overlay, so they
    // outlive it.
    juce::Component pages[4];
    SettingsOverlay overlay (pages[0], pages[1], pages[2], pages[3]);
    overlay.setBounds (0, 0, 1600, 820);
    juce::Image image (juce::Image::RGB, 1600, 820, false);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    // Calling paint() directly draws the overlay's own background without its children, so no key
    // or page covers the sampled pixels.
    overlay.paint (g);

    const auto p = overlay.panelBounds();
    // One channel is enough for the veil, which is checked as a brightness: 0.38 * 255 is about
    // 97. The opaque areas are compared as full colours below.
    auto grey = [&] (int x, int y) { return (int) image.getPixelAt (x, y).getRed(); };
    EXPECT_NEAR (grey (5, 5), 97, 2);                       // 38 % of white shows through
    EXPECT_NEAR (grey (p.getX() + 1, p.getY() + 1), 97, 2); // outside the rounded corner
    EXPECT_NEAR (grey (p.getRight() - 2, p.getBottom() - 2), 97, 2);
    EXPECT_NEAR (grey (p.getX() - 1, p.getCentreY()), 97, 2);
    EXPECT_EQ (image.getPixelAt (p.getCentreX(), p.getCentreY()), juce::Colour (0xff171f22));
    // This point and the next share the same x, 8 px inside the panel. The column colour is
    // expected near the bottom and the panel colour 40 px below the top, so the column must not
    // reach up beside the title.
    EXPECT_EQ (image.getPixelAt (p.getX() + 8, p.getBottom() - 40), juce::Colour (0xff131b1e));
    EXPECT_EQ (image.getPixelAt (p.getX() + 8, p.getY() + 40), juce::Colour (0xff171f22));
}
} // namespace

namespace
{
// The outcome of an action on a page shows whole inside the panel, at the smallest window too.
TEST_F (Overlay, ActionsReportInTheirOwnStatusLine)
{
    for (const auto& size : { R (0, 0, 1600, 820), R (0, 0, 800, 480), R (0, 0, 800, 300) })
    {
        SCOPED_TRACE (size.toString());
        open (size.getWidth(), size.getHeight(), 1);
        const auto& line = overlay().statusLine();
        EXPECT_FALSE (line.isVisible());
        probe->button ("clearMatchButton").triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (line.isVisible());
        EXPECT_EQ (line.getText(), "Matching cleared. Original monitoring levels restored.");
        EXPECT_TRUE (overlay().panelBounds().contains (line.getBounds()));
        EXPECT_LE (line.getFont().getStringWidthFloat (line.getText()), (float) line.getWidth());
    }
}

// Escape and Return pass through a text field being edited: Escape closes the settings and
// drops what was typed, Return still confirms.
TEST_F (Overlay, EscapeInATextFieldClosesTheSettingsAndDropsTheEdit)
{
    open (1600, 820, 1);
    auto& low = dynamic_cast<juce::Label&> ((*probe)["lowLabel"]);
    const auto before = low.getText();
    low.showEditor();
    auto* field = low.getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    field->setText ("123", false);
    EXPECT_FALSE (field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "the field keeps Escape";
    EXPECT_TRUE (overlay().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_EQ (low.getText(), before);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (low.getText(), before);

    auto& name = dynamic_cast<juce::TextEditor&> ((*probe)["presetName"]);
    bool returned = false;
    name.onReturnKey = [&returned] { returned = true; };
    EXPECT_FALSE (name.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (name.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (returned);
}
} // namespace
