#include "editor/WindowFitting.h"

EditorSize openingSize (EditorSize stored, juce::Rectangle<int> userArea)
{
    if (userArea.isEmpty())
        return stored;
    const int width = juce::jmin (stored.width, (int) (0.9 * userArea.getWidth()));
    const int height = juce::jmin (stored.height, (int) (0.9 * userArea.getHeight()));
    return { juce::jmax (width, 800), juce::jmax (height, 300) };
}

EditorSize displayFittedSize (juce::Rectangle<int> userArea, EditorSize decorations)
{
    return { juce::jlimit (800, 4000, userArea.getWidth() - decorations.width),
             juce::jlimit (300, 2200, userArea.getHeight() - decorations.height) };
}

juce::Point<int> keptOnDisplay (juce::Rectangle<int> frame, juce::Rectangle<int> userArea)
{
    const int x = juce::jmax (userArea.getX(), juce::jmin (frame.getX(), userArea.getRight() - frame.getWidth()));
    const int y = juce::jmax (userArea.getY(), juce::jmin (frame.getY(), userArea.getBottom() - frame.getHeight()));
    return { x, y };
}
