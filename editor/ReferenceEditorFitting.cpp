#include "editor/ReferenceEditor.h"

// Fitting the window to the screen that shows it, and back ("Fit" / "Restore"). The host's
// whole frame is fitted where the window system shows it; the label changes once the host has
// really resized its window.

namespace
{
// Counted in the editor's ticks (25 a second), not in seconds: on a loaded machine the host
// and the window manager are as slow to answer as the editor is to look.
constexpr int nudgeTicks = 10;  // then, and twice more, the window manager is asked to resize the host's window
constexpr int answerTicks = 50; // then, the host is taken to have kept its window
constexpr int slack = 2;        // px a host may round the frame by
} // namespace

void ReferenceEditor::fitWindow()
{
    checkFit(); // the host may have answered since the last tick
    if (pendingFit.active)
    {
        pendingFit.again = true; // toggled back once the host has answered
        return;
    }
    const auto frame = hostFrameOf (*this);
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect (frame ? *frame : getScreenBounds());
    fitToDisplay (display, frame);
}

void ReferenceEditor::fitToDisplay (const juce::Displays::Display* display, std::optional<juce::Rectangle<int>> frame)
{
    if (display == nullptr)
        return;
    const auto screen = frame ? *frame : getScreenBounds();
    const EditorSize current { getWidth(), getHeight() };
    const EditorSize decorations =
        frame ? EditorSize { frame->getWidth() - current.width, frame->getHeight() - current.height } : EditorSize {};
    EditorSize target = unfittedSize;
    if (! fitted)
    {
        unfittedSize = current;
        unfittedFrame = screen;
        target = frame ? displayFittedSize (display->userArea, decorations) : displayFittedSize (display->userArea);
    }
    const auto origin = fitted ? unfittedFrame.getPosition() : screen.getPosition();
    const juce::Rectangle<int> wanted (origin.x, origin.y, target.width + decorations.width,
                                       target.height + decorations.height);
    requestSize (target, keptOnDisplay (wanted, display->userArea), frame);
}

void ReferenceEditor::requestSize (EditorSize size, juce::Point<int> topLeft, std::optional<juce::Rectangle<int>> frame)
{
    pendingFit = { true, { getWidth(), getHeight() }, size, frame, topLeft, 0, false };
    // Kept on the display: a window of our own moves now, the host's frame once the host has
    // resized it (a host may put its window back where it was as it resizes).
    if (! frame && getParentComponent() == nullptr)
        setTopLeftPosition (topLeft);
    setSize (size.width, size.height);
    checkFit();
}

void ReferenceEditor::checkFit()
{
    if (! pendingFit.active)
        return;
    bool resized = EditorSize { getWidth(), getHeight() } == pendingFit.target;
    if (resized && pendingFit.frame)
    {
        // The host's window must have grown or shrunk by as much as the editor did.
        const auto frameNow = hostFrameOf (*this);
        const int dw = pendingFit.target.width - pendingFit.from.width;
        const int dh = pendingFit.target.height - pendingFit.from.height;
        resized = frameNow && std::abs (frameNow->getWidth() - pendingFit.frame->getWidth() - dw) <= slack
            && std::abs (frameNow->getHeight() - pendingFit.frame->getHeight() - dh) <= slack;
    }
    if (resized)
    {
        pendingFit.active = false;
        if (pendingFit.frame)
            moveHostFrame (*this, pendingFit.topLeft);
        completeFit();
        if (pendingFit.again)
            fitWindow();
        return;
    }
    if (pendingFit.frame && pendingFit.ticks > 0 && pendingFit.ticks % nudgeTicks == 0
        && pendingFit.ticks <= 3 * nudgeTicks)
        nudgeHostFrame();
    if (pendingFit.ticks >= (pendingFit.frame ? nudgeTicks : 0) + answerTicks)
    {
        // The host kept its window: the editor goes back to the size that fits it.
        pendingFit.active = false;
        setSize (pendingFit.from.width, pendingFit.from.height);
        message ("The host did not resize its window.");
    }
}

// GTK hosts (both LV2 hosts here) grow their window when the editor asks for more, but never
// shrink it: the editor stays at its old size inside. The window manager resizes the host's
// window instead, and the host then gives the editor the size asked for.
// Asked again while the host has not followed: a busy host may have lost or undone the request.
void ReferenceEditor::nudgeHostFrame()
{
    const auto& before = *pendingFit.frame;
    const juce::Rectangle<int> wanted (pendingFit.topLeft.x, pendingFit.topLeft.y,
                                       before.getWidth() + pendingFit.target.width - pendingFit.from.width,
                                       before.getHeight() + pendingFit.target.height - pendingFit.from.height);
    if (hostFrameOf (*this) != wanted)
        resizeHostFrame (*this, wanted);
}

void ReferenceEditor::completeFit()
{
    fitted = ! fitted;
    // The host project keeps the user's own size, never the fitted one.
    storeSize (fitted ? unfittedSize : EditorSize { getWidth(), getHeight() });
    fitButton.setButtonText (fitted ? "Restore" : "Fit");
    resized();
}

void ReferenceEditor::storeSize (EditorSize size)
{
    // A window opened smaller than its stored size, to fit the display, keeps the stored size
    // until the user changes it.
    if (openedSmaller && size == openedSize)
        return;
    openedSmaller = false;
    processor.width.exchange (size.width);
    processor.height.exchange (size.height);
}

// The window's size limits go to the window system as soon as the window exists and again
// right after the framework rewrites them, whenever it resizes the window: a host reads them
// when it embeds the window and again when the editor asks for a new size.
void ReferenceEditor::declareLimits()
{
    if (auto* limits = getConstrainer())
        declareSizeLimits (*this, *limits, declaredBounds);
}

void ReferenceEditor::parentHierarchyChanged()
{
    declaredBounds = {}; // a new window, perhaps at the same place
    declareLimits();
}

void ReferenceEditor::parentSizeChanged()
{
    declareLimits();
}

void ReferenceEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The header band: above the content in the detailed view, the title strip in the simple one.
    const int limit = processor.simpleView.load() ? 30 : 100;
    if (event.getEventRelativeTo (this).getPosition().y < limit)
        fitWindow();
}
