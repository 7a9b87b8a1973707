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

    // The lamp sits 24 points below the cap's top and spans just over half its width: the
    // narrow keys take their lit strip from the lamp of the full-width "FULL" key in the
    // default sheet (x 44 to 122, y 31 to 33 of its row).
    static constexpr float lampTop = 24.0f;
    static constexpr float lampHeight = 3.0f;
};
