/*
 * Draws soft shadows and glows. Each effect follows the same path: the shape or text is drawn
 * white into a one-channel mask the size of the area, the mask is blurred, and the colour is then
 * painted through it. The area sets the limit, as nothing outside it reaches the mask.
 */
#include "Shadow.h"

#include "Grain.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
juce::Image maskOf (juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (mask);
    // Moves the area's corner to the mask's origin: with an area at (10, 4), the point (12, 9)
    // lands on mask pixel (2, 5).
    g.setOrigin (-area.getPosition());
    g.setColour (juce::Colours::white);
    draw (g);
    return mask;
}

void lay (juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& mask, juce::Colour colour)
{
    g.setColour (colour);
    // The last argument uses the image as a stencil for the current colour, so the mask's value
    // scales the colour's own alpha.
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}
} // namespace

// Works on one byte per pixel, so the mask must be single-channel. A sigma of zero or less leaves
// the edges hard.
void Shadow::blur (juce::Image& mask, float sigma)
{
    if (sigma <= 0.0f)
        return;
    const int w = mask.getWidth(), h = mask.getHeight();
    std::vector<float> a ((size_t) (w * h));
    juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[(size_t) (y * w + x)] = (float) *pixels.getPixelPointer (x, y);

    Grain::blur (a, w, h, sigma, sigma);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *pixels.getPixelPointer (x, y) =
                (juce::uint8) juce::jlimit (0, 255, (int) std::lround (a[(size_t) (y * w + x)]));
}

void Shadow::drop (juce::Graphics& g, juce::Rectangle<int> area, const juce::Path& shape, juce::Colour colour,
                   float sigma, juce::Point<float> offset)
{
    auto mask =
        maskOf (area, [&] (juce::Graphics& m) { m.fillPath (shape, juce::AffineTransform::translation (offset)); });
    blur (mask, sigma);
    lay (g, area, mask, colour);
}

void Shadow::inner (juce::Graphics& g, juce::Rectangle<int> area, const juce::Path& shape, juce::Colour colour,
                    float sigma, juce::Point<float> offset)
{
    // Everything outside the shape, moved and blurred, seen only through the shape.
    auto mask = maskOf (area, [&] (juce::Graphics& m) {
        juce::Path outside;
        // The margin is wider than the blur and a few pixels more, so moving the frame by a small
        // offset opens no gap at the area's border. Sigma 4.4 gives 18 + 4 = 22 pixels.
        outside.addRectangle (area.expanded ((int) std::ceil (4.0f * sigma) + 4).toFloat());
        outside.addPath (shape);
        // With the even-odd rule the shape inside the rectangle becomes a hole.
        outside.setUsingNonZeroWinding (false);
        m.fillPath (outside, juce::AffineTransform::translation (offset));
    });
    blur (mask, sigma);
    juce::Graphics::ScopedSaveState state (g);
    // The clip uses the shape without the offset, so the moved shade shows only where it overlaps
    // the shape.
    g.reduceClipRegion (shape);
    lay (g, area, mask, colour);
}

void Shadow::glow (juce::Graphics& g, juce::Rectangle<int> area, const juce::GlyphArrangement& text,
                   juce::Colour colour, float sigma)
{
    auto mask = maskOf (area, [&] (juce::Graphics& m) { text.draw (m); });
    blur (mask, sigma);
    lay (g, area, mask, colour);
}
