#pragma once

#include <juce_graphics/juce_graphics.h>

// One hardware key: a graphite cap with a soft bevel and fine grain, its label engraved in
// capitals, and a lamp slot near the bottom edge. Lit, the lamp, the label and the ground
// around the key glow in the key's own colour.
class KeyArt
{
public:
    struct Style
    {
        juce::String label;
        juce::Colour colour; // the lit colour
        bool tinted = false; // the unlit label keeps a hint of the colour
    };

    static Style styleFor (const juce::String& keyName);

    // Draws into an image whose pixels are `scale` times the design points; body is the key
    // cap's rectangle in design points.
    static void paintKey (juce::Image&, juce::Rectangle<int> body, float scale, const Style&, bool lit,
                          juce::Typeface::Ptr face, juce::uint32 seed);

    // A key cap without label or lamp, for keys too narrow for their artwork.
    static void paintBlank (juce::Image&, juce::Rectangle<int> body, float scale, juce::uint32 seed);

    // A recessed slot for a combo box.
    static void paintWell (juce::Image&, juce::Rectangle<int> body, float scale, juce::uint32 seed);
};
