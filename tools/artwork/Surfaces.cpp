/*
 * Builds each picture from the back forwards: large shapes first, then smaller ones over them, so
 * that a thin band of the earlier colour stays visible as a seam or lip. The order of the fills is
 * therefore part of the look. Small helpers make the outlines, rings, glows and measured text,
 * while blurred shade comes from Shadow, grain from Grain and the key cap from KeyArt. Where grain
 * is wanted, the drawing context is closed first, and what must stay free of grain is drawn
 * afterwards. Nothing is kept between calls: each returns a new image that is transparent wherever
 * nothing was drawn.
 */
#include "Surfaces.h"

#include "Grain.h"
#include "KeyArt.h"
#include "Shadow.h"
#include "look/Palette.h"

#include <cmath>

namespace
{
juce::Path rounded (juce::Rectangle<float> r, float radius)
{
    juce::Path p;
    p.addRoundedRectangle (r, radius);
    return p;
}

// Both outlines go into one path filled by the even-odd rule, so the area they share becomes a
// hole. The inner radius shrinks with the inset to keep the band equally wide round the corners:
// radius 18 and inset 2 give 16 inside. It stops at zero when the inset exceeds the radius.
void fillRing (juce::Graphics& g, juce::Rectangle<float> outer, float outerRadius, float inset)
{
    juce::Path ring = rounded (outer, outerRadius);
    ring.addPath (rounded (outer.reduced (inset), juce::jmax (0.0f, outerRadius - inset)));
    ring.setUsingNonZeroWinding (false);
    g.fillPath (ring);
}

// An elliptical glow, brightest at centre: the radial gradient squashed vertically.
void fillGlow (juce::Graphics& g, juce::Point<float> centre, float radiusX, float radiusY, juce::Colour inner,
               juce::Rectangle<float> area)
{
    // Undoes the squash on return, so the caller's next fills are in plain coordinates again.
    juce::Graphics::ScopedSaveState state (g);
    // Scales about the centre, which therefore stays put. With radiusX 600 and radiusY 300 the
    // factor is 0.5, and a circle of 600 becomes an ellipse 600 wide and 300 high, measured from
    // the centre.
    g.addTransform (juce::AffineTransform::scale (1.0f, radiusY / radiusX, centre.x, centre.y));
    g.setGradientFill (
        juce::ColourGradient (inner, centre, inner.withAlpha (0.0f), centre.translated (radiusX, 0.0f), true));
    // The rectangle is squashed too, so it is first made taller by the inverse factor to still
    // cover the area. It overshoots, and the caller's clip has to cut off the rest.
    g.fillRect (area.expanded (0.0f, area.getHeight() * radiusX / radiusY));
}

// Lays the text on a baseline at the origin; the caller moves it into place. Kerning is set before
// measuring because it adds to the width. Text that is too wide is narrowed, not made smaller: 500
// wide with room for 400 gives a horizontal scale of 0.8.
juce::GlyphArrangement tracked (const juce::String& text, juce::Typeface::Ptr face, float height, float kerning,
                                float maxWidth)
{
    juce::Font font (face);
    font.setHeight (height);
    font.setExtraKerningFactor (kerning);
    if (font.getStringWidthFloat (text) > maxWidth)
        font.setHorizontalScale (maxWidth / font.getStringWidthFloat (text));
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs;
}

// Bounds of the drawn outlines, without the side bearings and line height that font metrics
// include, so text can be aligned by its visible edges.
juce::Rectangle<float> inkOf (const juce::GlyphArrangement& glyphs)
{
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds();
}
} // namespace

juce::Image Surfaces::panel (int width, int height, juce::uint32 seed)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto bounds = image.getBounds().toFloat();
    const float radius = 20.0f;
    {
        // This context lives in a block of its own, so it is gone before Grain::apply changes the
        // image's pixels.
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff06090b));
        g.fillPath (rounded (bounds, radius));

        // The inset leaves two pixels of the dark fill showing as a seam round the plate. The
        // plate's radius is smaller by the same two, which keeps the corners concentric.
        const auto plate = bounds.reduced (2.0f);
        juce::ColourGradient body (juce::Colour (0xff1f292d), 0.0f, plate.getY(), juce::Colour (0xff10171a), 0.0f,
                                   plate.getBottom(), false);
        body.addColour (0.35, juce::Colour (0xff192226));
        g.setGradientFill (body);
        g.fillPath (rounded (plate, radius - 2.0f));

        juce::Graphics::ScopedSaveState state (g);
        // Keeps the glow and the vignette off the seam and the transparent corners, since both are
        // filled as plain rectangles.
        g.reduceClipRegion (rounded (plate, radius - 2.0f));
        // Light from above the centre, falling off into darker corners.
        fillGlow (g, { plate.getCentreX(), plate.getY() - 0.1f * plate.getHeight() }, 0.62f * plate.getWidth(),
                  0.75f * plate.getHeight(), juce::Colours::white.withAlpha (0.05f), plate);
        // The gradient's radius runs from the centre to a corner, and the first 55 % of it stays
        // clear. On a plate of 1000 by 400 that radius is about 539, so shade starts some 296 from
        // the centre: the middle of the top edge, 200 away, has none, while the middle of a side,
        // 500 away, gets an alpha of about 0.25.
        juce::ColourGradient vignette (juce::Colours::transparentBlack, plate.getCentre(),
                                       juce::Colours::black.withAlpha (0.3f), plate.getTopLeft(), true);
        vignette.addColour (0.55, juce::Colours::transparentBlack);
        g.setGradientFill (vignette);
        g.fillRect (plate);
    }
    Grain::apply (image, { 3.0f, 1.2f, 1.6f, 5.0f, seed });

    juce::Graphics g (image);
    // The faceplate's rounded edge: lit along the top, in shade along the bottom.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.11f), 0.0f,
                                                       juce::Colours::white.withAlpha (0.025f), (float) height));
    // Uses the plate's own inset and radius, so the ring covers the outermost two pixels of the
    // plate and leaves the seam dark.
    fillRing (g, bounds.reduced (2.0f), radius - 2.0f, 2.0f);
    return image;
}

// The layers start 0, 2, 4.5, 7.5 and 8.5 pixels from the edge with radii 20, 18, 15.5, 12.5 and
// 11.5. Each radius drops by the step in the inset, so change both together or the bands grow
// uneven at the corners.
juce::Image Surfaces::glassRim (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto bounds = image.getBounds().toFloat();
    juce::Graphics g (image);

    // Outside in: a dark seam, the lit lip of the glass, the glass itself, an inner seam,
    // then the dark backing of the displays.
    g.setColour (juce::Colour (0xf2030506));
    g.fillPath (rounded (bounds, 20.0f));

    const auto lip = bounds.reduced (2.0f);
    juce::ColourGradient lipLight (juce::Colour (0xff56666b), 0.0f, lip.getY(), juce::Colour (0xff1c2528), 0.0f,
                                   lip.getBottom(), false);
    // The two stops near the ends put the strongest change into the first and last 8 % of the
    // height; between them the lip is almost even.
    lipLight.addColour (0.08, juce::Colour (0xff333f43));
    lipLight.addColour (0.92, juce::Colour (0xff1f292c));
    g.setGradientFill (lipLight);
    g.fillPath (rounded (lip, 18.0f));

    const auto glass = lip.reduced (2.5f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff142024), glass.getY(),
                                                       juce::Colour (0xff0c1416), glass.getBottom()));
    g.fillPath (rounded (glass, 15.5f));
    g.setColour (juce::Colour (0xff91c6d2).withAlpha (0.16f));
    // A one-pixel stroke reaches half a pixel to either side of its path. At an inset of 0.75 it
    // covers 0.25 to 1.25 inside the glass and doesn't touch the lip.
    g.strokePath (rounded (glass.reduced (0.75f), 15.0f), juce::PathStrokeType (1.0f));

    const auto inner = glass.reduced (3.0f);
    g.setColour (juce::Colour (0xff020304));
    g.fillPath (rounded (inner, 12.5f));

    const auto backing = inner.reduced (1.0f);
    juce::ColourGradient dark (juce::Colour (0xff0b1215), 0.0f, backing.getY(), juce::Colour (0xff070b0d), 0.0f,
                               backing.getBottom(), false);
    g.setGradientFill (dark);
    g.fillPath (rounded (backing, 11.5f));
    // A faint reflection in the upper part of the glass.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.03f), 0.0f, backing.getY(),
                                juce::Colours::transparentWhite, 0.0f, backing.getY() + 0.35f * backing.getHeight(),
                                false);
    // Past its end a gradient holds its last colour, here fully transparent, so filling the whole
    // backing adds nothing below the upper 35 %.
    g.setGradientFill (sheen);
    g.fillPath (rounded (backing, 11.5f));
    return image;
}

juce::Image Surfaces::waveformWell (int width, int height, juce::uint32 seed)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // The margin of two pixels makes room for the copies of the slot shifted down by 2 and up by
    // 1.5 further on.
    const auto slot = image.getBounds().toFloat().reduced (2.0f);
    const auto shape = rounded (slot, 14.0f);

    // The floor gets an image of its own so that the grain falls on it alone and not on the edges.
    juce::Image floor (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics f (floor);
        f.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff070c0e), slot.getY(),
                                                           juce::Colour (0xff0e1518), slot.getBottom()));
        f.fillPath (shape);
    }
    Grain::apply (floor, { 2.4f, 1.2f, 0.0f, 5.0f, seed });

    juce::Graphics g (image);
    g.setColour (juce::Colours::white.withAlpha (0.11f));
    g.fillPath (rounded (slot.translated (0.0f, 2.0f), 14.0f));
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillPath (rounded (slot.translated (0.0f, -1.5f), 14.0f));
    // Covers the two shifted copies except for a light sliver below and a dark one above, which
    // make the well look sunk. It has to come after them and before the inner shadow.
    g.drawImageAt (floor, 0, 0);
    Shadow::inner (g, image.getBounds(), shape, juce::Colours::black.withAlpha (0.9f), 5.0f, { 0.0f, 3.0f });
    g.setColour (juce::Colour (0xe6040607));
    // Two pixels wide on a path one pixel in, so the line ends exactly at the slot's edge.
    g.strokePath (rounded (slot.reduced (1.0f), 13.0f), juce::PathStrokeType (2.0f));
    return image;
}

juce::Image Surfaces::button (int width, int height)
{
    // The blank key cap at three times its size, filling the image but for its shadow.
    juce::Image image (juce::Image::ARGB, width, height, true);
    // The rectangle is in unscaled units with a margin of one on each side: a width of 300 gives
    // 98 units, from 1 to 99. The division drops remainders, so sizes that aren't multiples of
    // three leave a wider margin at the right and bottom.
    KeyArt::paintBlank (image, { 1, 1, width / 3 - 2, height / 3 - 2 }, 3.0f, 91);
    return image;
}

// The emblem follows the height, but the word mark sits at fixed positions with its lines ending
// at 54 and 84. Changing the height therefore moves one against the other. The width must exceed
// 106, or no room is left for text.
juce::Image Surfaces::brand (int width, int height, juce::Typeface::Ptr captionFace, juce::Typeface::Ptr controlFace)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto area = image.getBounds();
    juce::Graphics g (image);

    // The emblem: two interlaced rings, A in blue and B in amber, in a recessed disc.
    const juce::Point<float> centre (48.0f, (float) height / 2.0f);
    juce::Path disc;
    disc.addEllipse (juce::Rectangle<float> (68.0f, 68.0f).withCentre (centre));
    // Drawn before the disc, which then hides all but the blurred rim around it.
    Shadow::drop (g, area, disc, juce::Colours::black.withAlpha (0.6f), 3.0f, { 0.0f, 2.0f });
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff070c0e), centre.y - 34.0f,
                                                       juce::Colour (0xff121a1d), centre.y + 34.0f));
    g.fillPath (disc);
    Shadow::inner (g, area, disc, juce::Colours::black.withAlpha (0.85f), 3.0f, { 0.0f, 2.0f });
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.06f), centre.y - 34.0f,
                                                       juce::Colours::white.withAlpha (0.28f), centre.y + 34.0f));
    g.strokePath (disc, juce::PathStrokeType (1.5f));

    // The centres lie 17 apart, which is also the radius, so each ring's centre line passes
    // through the centre of the other. The outer edge reaches 8.5 + 17 + 1.6 = 27.1 from the
    // middle, inside the disc's 34.
    const std::pair<float, juce::Colour> rings[] = { { -8.5f, juce::Colour (KeyPalette::aKey) },
                                                     { 8.5f, juce::Colour (KeyPalette::bKey) } };
    for (const auto& [dx, colour] : rings)
    {
        juce::Path ring;
        ring.addEllipse (juce::Rectangle<float> (34.0f, 34.0f).withCentre (centre.translated (dx, 0.0f)));
        juce::Path stroke;
        // Turns the line into an outline that can be filled, so the blurred glow and the ring
        // itself share one shape.
        juce::PathStrokeType (3.2f).createStrokedPath (stroke, ring);
        Shadow::drop (g, area, stroke, colour.withAlpha (0.8f), 3.5f);
        g.setColour (colour.interpolatedWith (juce::Colours::white, 0.25f));
        g.fillPath (stroke);
    }

    // The word mark: the name in the caption face, the product below in the control face.
    const float left = 100.0f, room = (float) width - left - 6.0f;
    auto name = tracked ("PELINQUART", captionFace, 40.0f, 0.17f, room);
    auto product = tracked ("REFERENCE", controlFace, 25.0f, 0.62f, room);
    const auto nameInk = inkOf (name), productInk = inkOf (product);
    // A count of -1 moves all glyphs. Shifts are rounded to whole pixels: ink starting at 2.3
    // moves by 98 and ends up at 100.3.
    name.moveRangeOfGlyphs (0, -1, std::round (left - nameInk.getX()), std::round (54.0f - nameInk.getBottom()));
    product.moveRangeOfGlyphs (0, -1, std::round (left + 1.0f - productInk.getX()),
                               std::round (84.0f - productInk.getBottom()));

    g.setColour (juce::Colours::black.withAlpha (0.65f));
    name.draw (g, juce::AffineTransform::translation (0.0f, 2.0f));
    product.draw (g, juce::AffineTransform::translation (0.0f, 2.0f));
    // Measured again because the glyphs have moved since nameInk was taken; the gradient must span
    // the letters where they are now.
    const auto ink = inkOf (name);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfff4f8f7), ink.getY(), juce::Colour (0xffaebcbd),
                                                       ink.getBottom()));
    name.draw (g);
    g.setColour (juce::Colour (0xff86aab3));
    product.draw (g);
    return image;
}
