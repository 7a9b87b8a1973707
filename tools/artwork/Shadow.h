#pragma once

#include <juce_graphics/juce_graphics.h>

// Soft light and shade: shapes blurred with a Gaussian and laid down in one colour.
class Shadow
{
public:
    // Blurs a single-channel image in place.
    static void blur (juce::Image& mask, float sigma);

    // The shape, moved by offset and blurred, drawn in colour over the whole context area.
    static void drop (juce::Graphics&, juce::Rectangle<int> area, const juce::Path& shape, juce::Colour colour,
                      float sigma, juce::Point<float> offset = {});

    // A shadow cast inwards from the shape's edge (light coming from offset's opposite side),
    // kept inside the shape.
    static void inner (juce::Graphics&, juce::Rectangle<int> area, const juce::Path& shape, juce::Colour colour,
                       float sigma, juce::Point<float> offset = {});

    // A text's glow: the glyphs blurred and drawn in colour.
    static void glow (juce::Graphics&, juce::Rectangle<int> area, const juce::GlyphArrangement& text,
                      juce::Colour colour, float sigma);
};
