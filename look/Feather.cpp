/*
 * Fades an image's border to transparent in a private ARGB copy, leaving the source untouched.
 */
#include "look/Feather.h"

juce::Image featherEdges (const juce::Image& source, int radius)
{
    auto image = source.createCopy().convertedToFormat (juce::Image::ARGB);
    const int w = image.getWidth(), h = image.getHeight();
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const int d = juce::jmin (juce::jmin (x, w - 1 - x), juce::jmin (y, h - 1 - y));
            // Also keeps a zero radius from reaching the division, since d is at least 0. With
            // radius 5, d = 1 keeps 0.104 of the alpha.
            if (d >= radius)
                continue;
            const float t = (float) d / (float) radius;
            // Pixels are premultiplied, so the whole pixel scales with its alpha.
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))
                ->multiplyAlpha (t * t * (3.0f - 2.0f * t));
        }
    }
    return image;
}
