#include "editor/NativeWindow.h"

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
