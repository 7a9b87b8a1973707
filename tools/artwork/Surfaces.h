#pragma once

#include <juce_graphics/juce_graphics.h>

// The large pieces of the window, all drawn at twice their size in points except the button
// (three times): the graphite panel, the glass rim around the analysis area, the waveform
// well, the plain button and the brand mark.
class Surfaces
{
public:
    static juce::Image panel (int width, int height, juce::uint32 seed);
    static juce::Image glassRim (int width, int height);
    static juce::Image waveformWell (int width, int height, juce::uint32 seed);
    static juce::Image button (int width, int height);
    static juce::Image brand (int width, int height, juce::Typeface::Ptr captionFace, juce::Typeface::Ptr controlFace);
};
