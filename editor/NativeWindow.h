#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The host window that contains the editor, reached through the platform's own window system
// (NativeWindowLinux.cpp here). Where that is not possible both functions report failure, and
// the editor fits itself to the display the framework reports instead.

// Fills the screen with the host window (fill) or puts it back to savedFrame; false when the
// window is not the editor's own or cannot be reached.
bool fitReferenceNativeWindow (juce::Component& editor, bool fill, juce::Rectangle<int>& savedFrame);

// Called on every editor tick: brings the host window to the front once after it is first
// shown, on the current desktop space. window, shown and needsRaise are the editor's state.
bool referenceNativeWindowTick (juce::Component& editor, void*& window, bool& shown, bool& needsRaise);
