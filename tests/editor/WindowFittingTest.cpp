// Fitting the window to the display the framework reports, and back.

#include "EditorProbe.h"

#include <gtest/gtest.h>

namespace
{
// Replaces the desktop's displays for one test; headless there are none at all.
class FakeDisplays
{
public:
    // Keeps a copy of the real list, which the destructor puts back so that later tests do not see
    // the fake one.
    FakeDisplays() : saved (list().displays) {}
    ~FakeDisplays() { list().displays = saved; }

    void use (std::initializer_list<juce::Rectangle<int>> userAreas)
    {
        list().displays.clear();
        for (auto area : userAreas)
        {
            juce::Displays::Display d;
            d.userArea = d.totalArea = area;
            // True only for the first area, while the list is still empty. An empty argument
            // leaves no display at all.
            d.isMain = list().displays.isEmpty();
            list().displays.add (d);
        }
    }

private:
    // The desktop hands out its displays as const, so the cast is what lets a test replace them.
    static juce::Displays& list() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }
    juce::Array<juce::Displays::Display> saved;
};

class Fitting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the editor is built, because the editor takes its opening size from the
        // processor.
        processor.width = 1600;
        processor.height = 820;
        editor = std::make_unique<ReferenceEditor> (processor, juce::File());
        probe = std::make_unique<ReferenceEditorProbe> (*editor);
    }
    // Width and height go into one rectangle so that a single comparison covers both.
    juce::Rectangle<int> size() const { return { editor->getWidth(), editor->getHeight() }; }
    juce::Rectangle<int> stored() const { return { processor.width.load(), processor.height.load() }; }

    // Declared first and so destroyed last: the real displays return only after the editor is
    // gone.
    FakeDisplays displays;
    ReferenceProcessor processor;
    std::unique_ptr<ReferenceEditor> editor;
    std::unique_ptr<ReferenceEditorProbe> probe;
};

TEST (FittedSize, UserAreaLessTheHostsFrameWithinTheLimits)
{
    struct Case
    {
        int w, h, frameW, frameH, fittedW, fittedH;
    };
    for (const auto& c : { Case { 1366, 738, 0, 34, 1366, 704 }, Case { 1920, 1050, 2, 96, 1918, 954 },
                           Case { 900, 400, 0, 150, 900, 300 }, Case { 700, 500, 0, 30, 800, 470 },
                           Case { 5000, 3000, 10, 60, 4000, 2200 } })
    {
        const auto s = displayFittedSize ({ 0, 0, c.w, c.h }, { c.frameW, c.frameH });
        EXPECT_EQ (s.width, c.fittedW) << c.w << " x " << c.h;
        EXPECT_EQ (s.height, c.fittedH) << c.w << " x " << c.h;
    }
}

TEST (OpeningSize, NoLargerThanNinetyPercentOfTheDisplay)
{
    struct Case
    {
        EditorSize stored;
        juce::Rectangle<int> area;
        EditorSize opened;
    };
    for (const auto& c :
         { Case { { 1600, 820 }, { 0, 0, 1366, 738 }, { 1229, 664 } },
           Case { { 1600, 820 }, { 0, 27, 1920, 1053 }, { 1600, 820 } },
           Case { { 1300, 700 }, { 0, 0, 800, 480 }, { 800, 432 } }, Case { { 1600, 820 }, {}, { 1600, 820 } } })
    {
        const auto s = openingSize (c.stored, c.area);
        EXPECT_EQ (s, c.opened) << c.area.toString() << ": " << s.width << " x " << s.height;
    }
}

TEST (KeptOnDisplay, MovedAsLittleAsPossible)
{
    const juce::Rectangle<int> area (0, 30, 1366, 738);
    struct Case
    {
        juce::Rectangle<int> frame;
        juce::Point<int> topLeft;
    };
    for (const auto& c : { Case { { 100, 100, 800, 400 }, { 100, 100 } }, Case { { 900, 500, 800, 400 }, { 566, 368 } },
                           Case { { -50, 0, 800, 400 }, { 0, 30 } }, Case { { 300, 200, 2000, 900 }, { 0, 30 } } })
        EXPECT_EQ (keptOnDisplay (c.frame, area), c.topLeft) << c.frame.toString();
}

// The height loses 36 px, then both sides are clamped to 800 to 4000 by 300 to 2200. So 1080 gives
// 1044, 320 gives 284 and is raised to 300, and 336 lands exactly on 300. A width of 700 is raised
// to 800.
TEST (FittedSize, UserAreaLessThirtySixWithinTheLimits)
{
    struct Case
    {
        int w, h, fittedW, fittedH;
    };
    for (const auto& c :
         { Case { 1920, 1080, 1920, 1044 }, Case { 5000, 3000, 4000, 2200 }, Case { 1280, 320, 1280, 300 },
           Case { 700, 336, 800, 300 }, Case { 2560, 1440, 2560, 1404 } })
    {
        const auto s = displayFittedSize ({ 0, 0, c.w, c.h });
        EXPECT_EQ (s.width, c.fittedW) << c.w << " x " << c.h;
        EXPECT_EQ (s.height, c.fittedH) << c.w << " x " << c.h;
    }
}

// fitWindow() is a toggle. While fitted, the processor keeps the size to return to, so no resize
// may overwrite it.
TEST_F (Fitting, FitAndRestoreKeepTheUnfittedSizeInTheProcessor)
{
    displays.use ({ { 0, 0, 1920, 1080 } });
    editor->fitWindow();
    EXPECT_TRUE (probe->fitted());
    EXPECT_EQ (size(), juce::Rectangle<int> (1920, 1044));
    EXPECT_EQ (stored(), juce::Rectangle<int> (1600, 820));
    EXPECT_EQ (probe->button ("fitButton").getButtonText(), "Restore");
    EXPECT_TRUE ((bool) probe->button ("fitButton").getProperties()["approvedSprite"]);

    // The host resizes the fitted window: still not stored.
    editor->setSize (1900, 1000);
    EXPECT_EQ (stored(), juce::Rectangle<int> (1600, 820));

    editor->fitWindow();
    EXPECT_FALSE (probe->fitted());
    EXPECT_EQ (size(), juce::Rectangle<int> (1600, 820));
    EXPECT_EQ (stored(), juce::Rectangle<int> (1600, 820));
    EXPECT_EQ (probe->button ("fitButton").getButtonText(), "Fit");

    // Once restored, an ordinary resize is stored again.
    editor->setSize (1500, 800);
    EXPECT_EQ (stored(), juce::Rectangle<int> (1500, 800));
}

TEST_F (Fitting, LargeAndLowDisplaysStayWithinTheLimits)
{
    displays.use ({ { 0, 0, 5000, 3000 } });
    editor->fitWindow();
    EXPECT_EQ (size(), juce::Rectangle<int> (4000, 2200));
    // Restores first; a second call while fitted would undo the fit and not measure the new
    // display.
    editor->fitWindow();
    displays.use ({ { 0, 0, 1280, 320 } });
    editor->fitWindow();
    EXPECT_EQ (size(), juce::Rectangle<int> (1280, 300));
    editor->fitWindow();
    EXPECT_EQ (size(), juce::Rectangle<int> (1600, 820));
}

// Without the host's frame, a window of our own fits on the display it is on, not past it.
TEST_F (Fitting, TheFallbackKeepsTheWindowOnTheDisplay)
{
    displays.use ({ { 0, 0, 1920, 1080 }, { 1920, 40, 1366, 728 } });
    editor->setTopLeftPosition (2400, 300);
    editor->fitWindow();
    EXPECT_TRUE (probe->fitted());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (1920, 76, 1366, 692)) << "its bottom on the area's";
    editor->fitWindow();
    EXPECT_FALSE (probe->fitted());
    EXPECT_EQ (size(), juce::Rectangle<int> (1600, 820));
    EXPECT_TRUE (juce::Rectangle<int> (1920, 40, 1366, 728).contains (editor->getPosition()));
}

// On a small display the window opens within 90 % of it, and keeps the stored size for a
// display where it fits until the user resizes it.
TEST_F (Fitting, OpensWithinTheDisplayAndKeepsTheStoredSize)
{
    displays.use ({ { 0, 0, 1366, 738 } });
    probe.reset();
    editor = std::make_unique<ReferenceEditor> (processor, juce::File());
    EXPECT_EQ (size(), juce::Rectangle<int> (1229, 664));
    editor->setSize (1229, 664); // a host confirming the size
    editor.reset();
    EXPECT_EQ (stored(), juce::Rectangle<int> (1600, 820));

    editor = std::make_unique<ReferenceEditor> (processor, juce::File());
    editor->setSize (1100, 640);
    EXPECT_EQ (stored(), juce::Rectangle<int> (1100, 640));
}

TEST_F (Fitting, NoDisplayDoesNothing)
{
    // With nothing to measure, the call must leave the toggle off too, or the key would read
    // Restore with no fit to undo.
    displays.use ({});
    editor->fitWindow();
    EXPECT_FALSE (probe->fitted());
    EXPECT_EQ (size(), juce::Rectangle<int> (1600, 820));
    EXPECT_EQ (probe->button ("fitButton").getButtonText(), "Fit");
}

TEST_F (Fitting, ClosingWhileFittedStoresTheUnfittedSize)
{
    displays.use ({ { 0, 0, 1920, 1080 } });
    // Made while unfitted, so this becomes the stored size that closing has to preserve.
    editor->setSize (1400, 760);
    editor->fitWindow();
    // The probe was built on the editor, so it goes first.
    probe.reset();
    editor.reset();
    EXPECT_EQ (stored(), juce::Rectangle<int> (1400, 760));
}

TEST_F (Fitting, HeaderDoubleClickFits)
{
    displays.use ({ { 0, 0, 1920, 1080 } });
    // The header covers y from 0 to 99, so 100 is the first row that must not react.
    editor->mouseDoubleClick (mouseAt (*editor, { 700.0f, 100.0f }, 2));
    EXPECT_FALSE (probe->fitted());
    editor->mouseDoubleClick (mouseAt (*editor, { 700.0f, 99.0f }, 2));
    EXPECT_TRUE (probe->fitted());
    editor->mouseDoubleClick (mouseAt (*editor, { 700.0f, 99.0f }, 2));
    EXPECT_FALSE (probe->fitted());
    EXPECT_EQ (size(), juce::Rectangle<int> (1600, 820));

    // Set directly on the processor, so resized() is called to lay the window out again. The
    // header is then 30 px high: 29 reacts and 30 does not.
    processor.simpleView = true;
    editor->resized();
    editor->mouseDoubleClick (mouseAt (*editor, { 700.0f, 30.0f }, 2));
    EXPECT_FALSE (probe->fitted());
    editor->mouseDoubleClick (mouseAt (*editor, { 700.0f, 29.0f }, 2));
    EXPECT_TRUE (probe->fitted());
}

TEST_F (Fitting, FitKeyToggles)
{
    displays.use ({ { 0, 0, 1920, 1080 } });
    auto& fit = probe->button ("fitButton");
    EXPECT_EQ (fit.getTooltip(), "Fill this monitor. Double-click the header for the same action.");
    fit.triggerClick();
    // The click arrives as a message, so it needs the loop to run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (probe->fitted());
}

TEST (NativeWindow, ReportsFailureSoTheDisplayFallbackRuns)
{
    juce::Component c;
    EXPECT_FALSE (hostFrameOf (c).has_value());
    EXPECT_FALSE (moveHostFrame (c, { 10, 10 }));
    EXPECT_FALSE (resizeHostFrame (c, { 0, 0, 800, 300 }));
    EXPECT_TRUE (sizeLimitsDeclared (c)) << "no window, nothing to declare";
    juce::ComponentBoundsConstrainer limits;
    juce::Rectangle<int> declared { 1, 2, 3, 4 };
    declareSizeLimits (c, limits, declared);
    EXPECT_EQ (declared, juce::Rectangle<int> (1, 2, 3, 4));
    void* window = &c;
    bool shown = true, raise = false;
    EXPECT_FALSE (referenceNativeWindowTick (c, window, shown, raise));
    EXPECT_EQ (window, nullptr);
    EXPECT_FALSE (shown);
    EXPECT_TRUE (raise);
}
} // namespace
