#include "editor/ReferenceEditor.h"

// Fitting the window to the screen that shows it, and back ("Fit" / "Restore").

void ReferenceEditor::fitWindow()
{
    if (! fitted)
        unfittedSize = { getWidth(), getHeight() };
    if (fitReferenceNativeWindow (*this, ! fitted, unfittedFrame))
    {
        completeFit();
        return;
    }
    fitToDisplay (juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()));
}

void ReferenceEditor::fitToDisplay (const juce::Displays::Display* display)
{
    if (display == nullptr)
        return;
    if (fitted)
    {
        setSize (unfittedFrame.getWidth(), unfittedFrame.getHeight());
    }
    else
    {
        unfittedFrame = getBounds();
        const auto size = displayFittedSize (display->userArea);
        setSize (size.width, size.height);
    }
    completeFit();
}

void ReferenceEditor::completeFit()
{
    fitted = ! fitted;
    // The host project keeps the user's own size, never the fitted one.
    const auto size = fitted ? unfittedSize : EditorSize { getWidth(), getHeight() };
    processor.width.exchange (size.width);
    processor.height.exchange (size.height);
    fitButton.setButtonText (fitted ? "Restore" : "Fit");
    resized();
}

void ReferenceEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The header band: above the content in the detailed view, the title strip in the simple one.
    const int limit = processor.simpleView.load() ? 30 : 100;
    if (event.getEventRelativeTo (this).getPosition().y < limit)
        fitWindow();
}
