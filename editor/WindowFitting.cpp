#include "editor/WindowFitting.h"

EditorSize displayFittedSize (juce::Rectangle<int> userArea)
{
    const int width = juce::jlimit (800, 4000, userArea.getWidth());
    const int height = userArea.getHeight() >= 336 ? juce::jmin (userArea.getHeight(), 2236) - 36 : 300;
    return { width, height };
}
