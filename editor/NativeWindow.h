#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The host window that contains the editor, reached through the platform's own window system
// (NativeWindowLinux.cpp here). Where that is not possible the functions report failure, and
// the editor fits itself to the display the framework reports instead.

// The whole frame of the host's top-level window around the editor on the screen, its title
// bar and any toolbar of the host's included; nothing where the window system cannot tell.
std::optional<juce::Rectangle<int>> hostFrameOf (juce::Component& editor);

// Asks the window manager to put the host's window with its frame's top left at topLeft;
// false where the window system cannot reach it.
bool moveHostFrame (juce::Component& editor, juce::Point<int> topLeft);

// Asks the window manager to give the host's window this frame on the screen, its client
// area changed by as much as the frame. For hosts that never shrink their window when the
// editor asks (a GTK window keeps its size when its content asks for less); false where the
// window system cannot reach it.
bool resizeHostFrame (juce::Component& editor, juce::Rectangle<int> frame);

// Tells the window system the smallest and largest sizes of the editor's own window, from its
// resize limits, so that a host that sizes by them lets the user shrink it, and its current
// size as the base, which hosts take as the size it wants. The framework declares a fixed
// size whenever it moves or resizes the window: declared keeps the bounds this was last done
// for, and nothing is sent while they stay.
void declareSizeLimits (juce::Component& editor, const juce::ComponentBoundsConstrainer& limits,
                        juce::Rectangle<int>& declared);

// False when the editor's window is shown but its smallest size is no longer declared: the
// framework also rewrites the hints, at the same size, when it repaints after an idle spell.
bool sizeLimitsDeclared (juce::Component& editor);

// Called on every editor tick: brings the host window to the front once after it is first
// shown, on the current desktop space. window, shown and needsRaise are the editor's state.
bool referenceNativeWindowTick (juce::Component& editor, void*& window, bool& shown, bool& needsRaise);
