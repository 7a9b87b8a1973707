#pragma once

#include "editor/NativeWindow.h"

struct EditorSize
{
    int width = 0;
    int height = 0;

    bool operator== (const EditorSize& other) const { return width == other.width && height == other.height; }
    bool operator!= (const EditorSize& other) const { return ! operator== (other); }
};

// The size the editor opens at: the stored one, but no larger than 90 % of the display's user
// area, within the editor's smallest size of 800 x 300.
EditorSize openingSize (EditorSize stored, juce::Rectangle<int> userArea);

// The editor's size when the host's whole frame fills a display's user area: the area less
// the decorations (the frame less the editor), within the editor's resize limits. Without a
// frame to measure, the decorations are taken as a 36 px title bar.
EditorSize displayFittedSize (juce::Rectangle<int> userArea, EditorSize decorations = { 0, 36 });

// Where a frame goes to stay on the user area, moved as little as possible; its top left
// wins where it is larger than the area.
juce::Point<int> keptOnDisplay (juce::Rectangle<int> frame, juce::Rectangle<int> userArea);
