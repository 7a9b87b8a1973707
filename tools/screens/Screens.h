#pragma once

#include "LiveSession.h"

#include <functional>
#include <vector>

// One picture: a name (the PNG's file name without extension) and the painter that makes it.
// Not "Screen": X11 has a struct of that name, and the linker would take them for one type.
struct Shot
{
    juce::String name;
    std::function<juce::Image (LiveSession&)> paint;
};

// The screens of each view, one family per painter source.
std::vector<Shot> meterScreens();
std::vector<Shot> waveformScreens();
std::vector<Shot> editorScreens();

// A component and its children painted at its size, as the editor's window would show it.
inline juce::Image snapshot (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}
