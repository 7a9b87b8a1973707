#include "editor/ReferenceEditor.h"

// The 25 Hz tick: the editor pulls what it shows from the processor.

void ReferenceEditor::timerCallback()
{
    // The view may have been switched from outside, for instance by a restored host state.
    if (simpleButton.getToggleState() != processor.simpleView.load())
        resized();
    referenceNativeWindowTick (*this, hostWindow, windowShown, needsRaise);
    refreshAb();

    artLayer.repaint();
    spectrum.refresh();
    meters.refresh();
    waveform.refresh();

    if (overlay->isVisible())
        overlay->toFront (false);
    repaint();
}

void ReferenceEditor::refreshAb()
{
    const bool b = raw (ParameterIds::ab) > 0.5f;
    aButton.setToggleState (! b, juce::dontSendNotification);
    bButton.setToggleState (b, juce::dontSendNotification);
}
