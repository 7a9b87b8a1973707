/*
 * Paints a component through JUCE's software renderer and recovers the texts it drew from the
 * individual glyphs. The recorder notes each glyph on its way to the image, characterOf turns
 * glyph numbers back into characters, and joined merges neighbouring glyphs into texts with
 * bounds. Painting does all this once in its constructor; its queries then read only the stored
 * image and texts.
 */
#include "support/Painting.h"

#include <map>

namespace
{
struct Glyph
{
    juce::juce_wchar character;
    juce::Point<float> origin;
    juce::Colour colour;
    juce::Font font;
};

// Glyph numbers back to characters, per typeface, for the characters views draw.
juce::juce_wchar characterOf (const juce::Font& font, int glyph)
{
    static std::map<const juce::Typeface*, std::map<int, juce::juce_wchar>> tables;
    auto face = font.getTypefacePtr();
    auto& table = tables[face.get()];
    // Filled once per typeface, on its first glyph. Where two characters share a glyph number,
    // emplace keeps the earlier one; a glyph outside the table comes back as '?'.
    if (table.empty() && face != nullptr)
    {
        juce::String characters;
        for (juce::juce_wchar c = 33; c < 127; ++c)
            characters += juce::String::charToString (c);
        characters += juce::String::charToString (0x2026); // ellipsis
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions (characters, glyphs, offsets);
        for (int i = 0; i < glyphs.size() && i < characters.length(); ++i)
            table.emplace (glyphs[i], characters[i]);
    }
    const auto found = table.find (glyph);
    return found != table.end() ? found->second : (juce::juce_wchar) '?';
}

// The software renderer, noting every glyph with its absolute position, colour and font.
class Recorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    Recorder (const juce::Image& image, std::vector<Glyph>& into)
        : juce::LowLevelGraphicsSoftwareRenderer (image), glyphs (into)
    {}

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        // t places the glyph in the current drawing context; combining it with the context's own
        // transform gives image coordinates, so glyphs from nested child components can be
        // compared with each other.
        const auto placed = stack->transform.getTransformWith (t);
        glyphs.push_back ({ characterOf (stack->font, glyph),
                            { placed.getTranslationX(), placed.getTranslationY() },
                            stack->fillType.colour,
                            stack->font });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

private:
    std::vector<Glyph>& glyphs;
};

float advance (const Glyph& g)
{
    return g.font.getStringWidthFloat (juce::String::charToString (g.character));
}

// Consecutive glyphs on one baseline, in one colour and font, close together, form one
// text; a gap wider than a narrow space within it reads as a space.
std::vector<Painting::Text> joined (const std::vector<Glyph>& glyphs)
{
    std::vector<Painting::Text> texts;
    const Glyph* previous = nullptr;
    for (const auto& g : glyphs)
    {
        const float height = g.font.getHeight();
        // Distance from the end of the previous glyph to the start of this one. At font height 20,
        // a gap between -6 and 16 continues the text and one above 2 also adds a single space:
        // after a glyph ending at x = 50, one at 55 follows a space, while one at 70 starts a new
        // text.
        const float gap = previous != nullptr ? g.origin.x - (previous->origin.x + advance (*previous)) : 0.0f;
        const bool continues = previous != nullptr && std::abs (g.origin.y - previous->origin.y) < 0.5f
            && g.colour == previous->colour && g.font == previous->font && gap > -0.3f * height && gap < 0.8f * height;
        // A new text starts with zero width, its top one ascent above the baseline; setRight below
        // widens it glyph by glyph.
        if (! continues)
            texts.push_back ({ {}, { g.origin.x, g.origin.y - g.font.getAscent(), 0.0f, height }, g.colour, height });

        auto& text = texts.back();
        if (continues && gap > 0.1f * height)
            text.text += " ";
        text.text += juce::String::charToString (g.character);
        text.bounds.setRight (g.origin.x + advance (g));
        previous = &g;
    }
    return texts;
}
} // namespace

// A component of zero size still gets a 1 x 1 image, since an image without pixels would be
// invalid.
Painting::Painting (juce::Component& component)
    : picture (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true)
{
    std::vector<Glyph> glyphs;
    {
        Recorder recorder (picture, glyphs);
        juce::Graphics g (recorder);
        // The true makes JUCE ignore the component's own alpha level, so a faded component is
        // painted at full strength.
        component.paintEntireComponent (g, true);
    }
    drawn = joined (glyphs);
}

std::vector<Painting::Text> Painting::textsIn (juce::Rectangle<float> area) const
{
    std::vector<Text> inside;
    for (const auto& t : drawn)
        if (area.contains (t.bounds.getCentre()))
            inside.push_back (t);
    return inside;
}

// The pointer refers into drawn, so it is valid only as long as this Painting.
const Painting::Text* Painting::find (const juce::String& text) const
{
    for (const auto& t : drawn)
        if (t.text == text)
            return &t;
    return nullptr;
}

bool Painting::contains (juce::Rectangle<int> area, juce::Colour colour) const
{
    // Clipping keeps the loops on real pixels; an area wholly outside the image yields false. The
    // match is exact, so blended edge pixels do not count.
    const auto clipped = area.getIntersection (picture.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (picture.getPixelAt (x, y) == colour)
                return true;
    return false;
}
