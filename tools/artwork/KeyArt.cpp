/*
 * Paints a key, a blank cap or a combo-box slot into an image supplied by the caller. Each painter
 * works from back to front: the ground or the rims first, then a grained body made on a layer of
 * its own, then the details on top, and last a fade of the image's edges. Sizes are given in
 * design points and multiplied by the scale, so the same code serves both sheet sizes. A style
 * carries the label and colour, while the lit flag chooses between the glowing and the engraved
 * look.
 */
#include "KeyArt.h"

#include "Grain.h"
#include "Shadow.h"
#include "look/Feather.h"
#include "look/KeyGeometry.h"
#include "look/Palette.h"

#include <cmath>

namespace
{
// In design points. The inner outlines use this radius less their inset, so their curves stay
// parallel to the cap's edge.
constexpr float corner = 5.0f;
const juce::Colour neutralLabel (KeyPalette::label);
const juce::Colour litText (KeyPalette::lit);

juce::Rectangle<float> scaled (juce::Rectangle<int> r, float s)
{
    return r.toFloat() * s;
}

juce::Path rounded (juce::Rectangle<float> r, float radius)
{
    juce::Path p;
    p.addRoundedRectangle (r, radius);
    return p;
}

// Keeps the light and shade around a cap inside the cut that holds it.
void fadeEdges (juce::Image& image, float s)
{
    // Replaces the whole image, so it has to come after all drawing, once no Graphics is still
    // open on the old one.
    image = featherEdges (image, (int) std::round ((float) KeyGeometry::edgeFade * s));
}

// The lamp is placed in design points and scaled afterwards, so it sits at the same spot on the
// key at every scale.
juce::Rectangle<float> lampRect (juce::Rectangle<int> body, float s)
{
    return KeyGeometry::lampIn (body).toFloat() * s;
}

// The cap: a dark seam, a top-lit graphite face with a rounded bevel, and grain.
void paintCap (juce::Image& image, juce::Rectangle<float> cap, float s, juce::uint32 seed, float lift)
{
    // Grain changes every pixel that is not fully transparent. A separate layer keeps it off the
    // shadows and glow already in the image.
    juce::Image face (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (face);
        g.setColour (juce::Colour (0xff06090b));
        // The whole cap is filled dark first; the face, one point smaller on each side, then
        // leaves a one-point ring showing as the seam.
        g.fillPath (rounded (cap, corner * s));

        const auto top = cap.reduced (1.0f * s);
        // The lift brightens the top and middle colours only, so a lit key keeps its dark lower
        // edge.
        juce::ColourGradient body (juce::Colour (0xff30393d).brighter (lift), 0.0f, top.getY(),
                                   juce::Colour (0xff192023), 0.0f, top.getBottom(), false);
        body.addColour (0.45, juce::Colour (0xff242c30).brighter (lift));
        g.setGradientFill (body);
        g.fillPath (rounded (top, (corner - 1.0f) * s));

        // A broad, soft sheen across the upper face, as from a light above the panel.
        {
            juce::Graphics::ScopedSaveState state (g);
            // The clip is set before the transform, so it keeps the true outline of the face while
            // the sheen is squashed.
            g.reduceClipRegion (rounded (top, (corner - 1.0f) * s));
            const auto centre = juce::Point<float> (top.getCentreX(), top.getY());
            // Flattens the round sheen to suit a wide key. A face 100 wide and 25 high gives 0.4,
            // so the light reaches 55 to each side but only 22 down. The limit of 1 keeps it from
            // being stretched on a tall face.
            const float squash = juce::jmin (1.0f, top.getHeight() / top.getWidth() * 1.6f);
            g.addTransform (juce::AffineTransform::scale (1.0f, squash, centre.x, centre.y));
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.075f), centre,
                                                     juce::Colours::transparentWhite,
                                                     centre.translated (top.getWidth() * 0.55f, 0.0f), true));
            // The rectangle is squashed as well, so it is made taller by the face's width each
            // way. In the example above the unexpanded one would cover only the top 10 of the 25.
            g.fillRect (top.expanded (0.0f, top.getWidth()));
        }

        // The bevel: a lit upper edge turning into a shaded lower one.
        juce::ColourGradient bevel (juce::Colours::white.withAlpha (0.2f), 0.0f, top.getY(),
                                    juce::Colours::black.withAlpha (0.45f), 0.0f, top.getBottom(), false);
        bevel.addColour (0.3, juce::Colours::white.withAlpha (0.035f));
        bevel.addColour (0.7, juce::Colours::transparentBlack);
        g.setGradientFill (bevel);
        // The stroke is one point wide and centred on its path; the half-point inset puts it
        // wholly inside the face.
        g.strokePath (rounded (top.reduced (0.5f * s), (corner - 1.5f) * s), juce::PathStrokeType (1.0f * s));
    }
    // The mottling grows with the scale and keeps its size on the key, while the speckle stays one
    // pixel fine.
    Grain::apply (face, { 2.6f, 1.4f, 0.0f, 2.5f * s, seed });
    juce::Graphics (image).drawImageAt (face, 0, 0);
}

void paintGround (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<float> cap, float s)
{
    const auto shape = rounded (cap, corner * s);
    // Two shadows, both pushed down as by light from above: a wide soft one for height, then a
    // tight one that seats the cap on the panel.
    Shadow::drop (g, area, shape, juce::Colours::black.withAlpha (0.5f), 2.6f * s, { 0.0f, 1.8f * s });
    Shadow::drop (g, area, shape, juce::Colours::black.withAlpha (0.55f), 0.8f * s, { 0.0f, 0.6f * s });
}

// Runs before the cap is painted, so the cap hides the inner part and only the light spilling past
// its edge remains.
void paintGlow (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<float> cap, juce::Rectangle<float> lamp,
                float s, juce::Colour colour)
{
    Shadow::drop (g, area, rounded (cap, corner * s), colour.withAlpha (0.2f), 3.2f * s);
    // Centred on the cap's bottom edge, half above and half below. At scale 1 a lamp 20 wide gives
    // an ellipse 30 wide and 6 high.
    juce::Path bloom;
    bloom.addEllipse (
        juce::Rectangle<float> (lamp.getWidth() * 1.5f, 6.0f * s).withCentre ({ lamp.getCentreX(), cap.getBottom() }));
    Shadow::drop (g, area, bloom, colour.withAlpha (0.5f), 3.0f * s);
}

void paintLamp (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<float> cap, juce::Rectangle<float> lamp,
                float s, juce::Colour colour, bool lit)
{
    const auto shape = rounded (lamp, 1.5f * s);
    if (! lit)
    {
        // An empty lamp window, cut into the cap.
        g.setColour (juce::Colour (0xff0a0f11));
        g.fillPath (shape);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        // A one-point line just under the window, shortened by a point at each end to clear the
        // rounded corners, reads as the lit lower lip of the cut.
        g.fillRect (lamp.withY (lamp.getBottom()).withHeight (1.0f * s).reduced (1.0f * s, 0.0f));
        return;
    }

    {
        // The lamp lights the face around it.
        juce::Graphics::ScopedSaveState state (g);
        // The pool of light stays on the face. This clip and the squash below end with the scope,
        // so the halos that follow may spill beyond the cap.
        g.reduceClipRegion (rounded (cap.reduced (1.0f * s), (corner - 1.0f) * s));
        const auto centre = lamp.getCentre();
        g.addTransform (juce::AffineTransform::scale (1.0f, 0.42f, centre.x, centre.y));
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.36f), centre, colour.withAlpha (0.0f),
                                                 centre.translated (cap.getWidth() * 0.55f, 0.0f), true));
        // Squashed to 0.42 about the lamp, so it needs spare height to reach the top: with a cap
        // 30 high and the lamp centre 24 down, (24 + 60) * 0.42 is about 35, which is enough.
        g.fillRect (cap.expanded (0.0f, cap.getHeight() * 2.0f));
    }
    // A tight strong halo and a wide weak one, both laid before the lamp itself so that its edge
    // stays sharp.
    Shadow::drop (g, area, shape, colour.withAlpha (0.95f), 1.8f * s);
    Shadow::drop (g, area, shape, colour.withAlpha (0.45f), 4.5f * s);
    g.setColour (colour.interpolatedWith (juce::Colours::white, 0.3f));
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillRect (lamp.reduced (2.0f * s, 1.0f * s));
}

juce::GlyphArrangement layoutLabel (const juce::String& text, juce::Rectangle<float> cap, float s,
                                    juce::Typeface::Ptr face)
{
    juce::Font font (face);
    float height = 13.0f * s;
    float kerning = 0.09f;
    // Leaves 8 points free at each side of the label.
    const float room = cap.getWidth() - 16.0f * s;
    auto widthOf = [&] {
        font.setHeight (height);
        font.setExtraKerningFactor (kerning);
        return font.getStringWidthFloat (text);
    };
    // Letter spacing gives way first, from 0.09 to about 0.03, because that shows less than
    // smaller type.
    while (widthOf() > room && kerning > 0.03f)
        kerning -= 0.01f;
    // Then the type shrinks from 13 points to no less than 10; at scale 2 that is 26 to 20 pixels
    // in steps of 0.5. A label still too wide at that size is kept whole and runs into the side
    // margins.
    while (widthOf() > room && height > 10.0f * s)
        height -= 0.25f * s;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    // Centring uses the bounds of the drawn outlines. The advance width would also count the space
    // around the letters and the extra spacing after the last one.
    const auto ink = outline.getBounds();
    // Capitals centred on the upper part of the cap, above the lamp; whole pixels keep the
    // stems crisp.
    const float labelCentre = cap.getY() + 12.5f * s;
    // The ink's own left offset is taken out: with the cap centre at 60, ink 40 wide and starting
    // at 1, x is 39 and the ink runs from 40 to 80.
    const float x = std::round (cap.getCentreX() - ink.getWidth() / 2.0f - ink.getX());
    // Ink above the baseline has a negative centre, so subtracting it moves the baseline down: a
    // centre of 12.5 with ink from -9 to 0 gives 17.
    const float baseline = std::round (labelCentre - ink.getCentreY());
    // A count of -1 moves all the glyphs.
    glyphs.moveRangeOfGlyphs (0, -1, x, baseline);
    return glyphs;
}

void paintLabel (juce::Graphics& g, juce::Rectangle<int> area, const juce::GlyphArrangement& glyphs, float s,
                 const KeyArt::Style& style, bool lit)
{
    if (lit)
    {
        // The glow goes under the letters, which are then drawn in a paler tint so they stand out
        // from it.
        Shadow::glow (g, area, glyphs, style.colour.withAlpha (0.85f), 1.6f * s);
        g.setColour (style.colour.interpolatedWith (juce::Colours::white, 0.22f));
        glyphs.draw (g);
        return;
    }

    // Engraved: a dark lower edge under a quiet label.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    glyphs.draw (g, juce::AffineTransform::translation (0.0f, 1.0f * s));
    // Only a trace of the key's colour, so that colour on a label means "lit".
    const auto colour = style.tinted ? neutralLabel.interpolatedWith (style.colour, 0.15f) : neutralLabel;
    g.setColour (colour.withAlpha (0.94f));
    glyphs.draw (g);
}
} // namespace

// The name must match a table key exactly, including case. Any other name becomes its own label,
// with the plain lit colour and no tint.
KeyArt::Style KeyArt::styleFor (const juce::String& name)
{
    static const std::pair<const char*, Style> styles[] = {
        { "AMIX", { "A  MIX", juce::Colour (KeyPalette::aKey), true } },
        { "BREFERENCE", { "B  REFERENCE", juce::Colour (KeyPalette::bKey), true } },
        { "MONO", { "MONO", juce::Colour (KeyPalette::monoKey), true } },
        { "SIDES", { "SIDES", juce::Colour (KeyPalette::sidesKey), true } },
        { "LOWMID", { "LOW MID", litText, false } },
        { "RESETMETERS", { "RESET METERS", litText, false } },
        { "REF1", { "REF 1", juce::Colour (KeyPalette::bKey), true } },
        { "REF2", { "REF 2", juce::Colour (KeyPalette::bKey), true } },
        { "REF3", { "REF 3", juce::Colour (KeyPalette::bKey), true } },
        { "MATCHREFTOMIX", { "MATCH REF TO MIX", litText, false } },
        { "SAFECOMPARE", { "SAFE COMPARE", litText, false } },
    };
    for (const auto& [key, style] : styles)
        if (name == key)
            return style;
    return { name, litText, false };
}

void KeyArt::paintKey (juce::Image& image, juce::Rectangle<int> body, float s, const Style& style, bool lit,
                       juce::Typeface::Ptr face, juce::uint32 seed)
{
    const auto area = image.getBounds();
    const auto cap = scaled (body, s);
    const auto lamp = lampRect (body, s);
    {
        // The scope closes this Graphics before paintCap opens another on the same image.
        juce::Graphics g (image);
        paintGround (g, area, cap, s);
        if (lit)
            paintGlow (g, area, cap, lamp, s, style.colour);
    }
    // A lit key's face is slightly brighter, as if it caught some of its own light.
    paintCap (image, cap, s, seed, lit ? 0.04f : 0.0f);

    {
        juce::Graphics g (image);
        paintLamp (g, area, cap, lamp, s, style.colour, lit);
        paintLabel (g, area, layoutLabel (style.label, cap, s, face), s, style, lit);
    }
    fadeEdges (image, s);
}

// Uses the same ground and cap steps as an unlit key, so the two match when seen side by side.
void KeyArt::paintBlank (juce::Image& image, juce::Rectangle<int> body, float s, juce::uint32 seed)
{
    const auto cap = scaled (body, s);
    {
        juce::Graphics g (image);
        paintGround (g, image.getBounds(), cap, s);
    }
    paintCap (image, cap, s, seed, 0.0f);
    fadeEdges (image, s);
}

void KeyArt::paintWell (juce::Image& image, juce::Rectangle<int> body, float s, juce::uint32 seed)
{
    const auto area = image.getBounds();
    const auto slot = scaled (body, s);
    const auto shape = rounded (slot, corner * s);

    // The floor has its own layer for the same reason as the cap's face: the grain must not touch
    // the rims.
    juce::Image floor (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (floor);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff080d0f), slot.getY(),
                                                           juce::Colour (0xff10171a), slot.getBottom()));
        g.fillPath (shape);
    }
    Grain::apply (floor, { 2.0f, 1.0f, 0.0f, 2.5f * s, seed });

    {
        juce::Graphics g (image);
        // The lower lip catches the light; the upper one throws its shade into the slot.
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        // Both rims are full slot shapes, moved 1 point down and 0.75 up. The floor drawn over
        // them hides all but a thin line at each edge, so it has to come after them.
        g.fillPath (rounded (slot.translated (0.0f, 1.0f * s), corner * s));
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillPath (rounded (slot.translated (0.0f, -0.75f * s), corner * s));
        g.drawImageAt (floor, 0, 0);
        // Drawn over the floor and moved down, so the shade is deepest under the upper lip.
        Shadow::inner (g, area, shape, juce::Colours::black.withAlpha (0.85f), 2.2f * s, { 0.0f, 1.6f * s });
        g.setColour (juce::Colour (0xff040607).withAlpha (0.9f));
        g.strokePath (rounded (slot.reduced (0.5f * s), (corner - 0.5f) * s), juce::PathStrokeType (1.0f * s));
    }
    fadeEdges (image, s);
}
