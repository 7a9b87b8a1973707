#include "look/FontOptions.h"

#include <BinaryData.h>

FontOptions FontOptions::withTypeface (juce::Typeface::Ptr face) const
{
    auto copy = *this;
    copy.typeface = std::move (face);
    return copy;
}

FontOptions FontOptions::withHeight (float newHeight) const
{
    auto copy = *this;
    copy.height = newHeight;
    return copy;
}

FontOptions FontOptions::withKerningFactor (float factor) const
{
    auto copy = *this;
    copy.kerning = factor;
    return copy;
}

juce::Font FontOptions::toFont() const
{
    // A font without a typeface falls back to the look-and-feel's choice.
    juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    font.setHeight (height);
    font.setExtraKerningFactor (kerning);
    return font;
}

namespace
{
juce::Typeface::Ptr embeddedFace (const char* data, int size)
{
    auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    if (face != nullptr)
    {
        // JUCE counts its glyph and path objects in statics of its own. Loading one glyph
        // while the face is made creates those counters first, so they outlive the face
        // and its glyph cache is not reported as leaked when the plug-in unloads.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions ("A", glyphs, offsets);
    }
    return face;
}
} // namespace

juce::Typeface::Ptr captionTypeface()
{
    static const juce::Typeface::Ptr face =
        embeddedFace (BinaryData::ManropeMedium_ttf, BinaryData::ManropeMedium_ttfSize);
    return face;
}

juce::Typeface::Ptr controlTypeface()
{
    static const juce::Typeface::Ptr face =
        embeddedFace (BinaryData::FigtreeRegular_ttf, BinaryData::FigtreeRegular_ttfSize);
    return face;
}

FontOptions uiFontOptions (float size)
{
    return FontOptions().withTypeface (captionTypeface()).withHeight (size * 1.38f);
}

juce::Font uiFont (float size)
{
    return uiFontOptions (size).toFont();
}

FontOptions controlFontOptions (float size)
{
    return FontOptions().withTypeface (controlTypeface()).withHeight (size).withKerningFactor (0.025f);
}

juce::Font controlFont (float size)
{
    return controlFontOptions (size).toFont();
}

juce::Typeface::Ptr embeddedTypeface (const juce::Font& font)
{
    return font.getTypefaceName().containsIgnoreCase ("Manrope") ? captionTypeface() : controlTypeface();
}

juce::Font embeddedFont (const juce::Font& font)
{
    auto result = FontOptions()
                      .withTypeface (embeddedTypeface (font))
                      .withHeight (font.getHeight())
                      .withKerningFactor (font.getExtraKerningFactor())
                      .toFont();
    result.setHorizontalScale (font.getHorizontalScale());
    result.setUnderline (font.isUnderlined());
    return result;
}
