#pragma once

#include <juce_graphics/juce_graphics.h>

// What a text is drawn with: typeface, height and extra kerning. JUCE 7 has no
// juce::FontOptions, so the views build their fonts from this instead.
class FontOptions
{
public:
    [[nodiscard]] FontOptions withTypeface (juce::Typeface::Ptr face) const;
    [[nodiscard]] FontOptions withHeight (float newHeight) const;
    [[nodiscard]] FontOptions withKerningFactor (float factor) const;

    juce::Typeface::Ptr getTypeface() const { return typeface; }
    float getHeight() const { return height; }
    float getKerningFactor() const { return kerning; }

    juce::Font toFont() const;

private:
    juce::Typeface::Ptr typeface;
    float height = 14.0f;
    float kerning = 0.0f;
};

// The two embedded faces, created on first use and kept for the life of the plug-in.
juce::Typeface::Ptr captionTypeface(); // Manrope Medium
juce::Typeface::Ptr controlTypeface(); // Figtree Light

// Captions: Manrope, with the nominal size scaled to the face's height (size 9 is 12.42 high).
FontOptions uiFontOptions (float size);
juce::Font uiFont (float size);

// Controls: Figtree at the given height, slightly tracked.
FontOptions controlFontOptions (float size);
juce::Font controlFont (float size);
