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

// The embedded face a font's name asks for: the caption face for a Manrope name, the control
// face for any other, the framework's defaults included.
juce::Typeface::Ptr embeddedTypeface (const juce::Font&);

// The same font in that face, at the same height, width, tracking and underline. The faces
// have one weight each, so a bold or italic style is dropped. JUCE resolves a font made by
// name (a stock default, a boldened() copy) through the default look-and-feel and a process
// cache, not the component's; the skins pass such fonts through here instead, so that the
// window draws only in its own faces and nothing global is touched.
juce::Font embeddedFont (const juce::Font&);
