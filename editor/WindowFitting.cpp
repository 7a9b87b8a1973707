#include "editor/WindowFitting.h"

// On this platform the plug-in cannot tell the host's window from its own embedding window, so
// it never moves or resizes it: the native route reports failure and the display fallback runs.
bool fitReferenceNativeWindow (juce::Component&, bool, juce::Rectangle<int>&)
{
    return false;
}

bool referenceNativeWindowTick (juce::Component&, void*& window, bool& shown, bool& needsRaise)
{
    window = nullptr;
    shown = false;
    needsRaise = true;
    return false;
}

EditorSize displayFittedSize (juce::Rectangle<int> userArea)
{
    const int width = juce::jlimit (800, 4000, userArea.getWidth());
    const int height = userArea.getHeight() >= 336 ? juce::jmin (userArea.getHeight(), 2236) - 36 : 300;
    return { width, height };
}
