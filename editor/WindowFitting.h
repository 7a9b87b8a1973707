#pragma once

#include "editor/NativeWindow.h"

struct EditorSize
{
    int width = 0;
    int height = 0;
};

// The editor's size when fitted to a display's user area: the whole width and the height less
// 36 px, within the editor's resize limits.
EditorSize displayFittedSize (juce::Rectangle<int> userArea);
