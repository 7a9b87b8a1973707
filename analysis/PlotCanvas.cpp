#include "analysis/PlotCanvas.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int margin = 3;        // physical pixels around the plot that strokes may reach
constexpr int blockColumns = 32; // with its rows, well inside the second-level cache
constexpr int tile = 16;         // pixels a side of the squares transposed at once
} // namespace

bool PlotCanvas::fit (int w, int h, float s, juce::Rectangle<float> plot)
{
    if (w == width && h == height && s == scale && plot == plotArea && picture.isValid())
        return false;
    width = w;
    height = h;
    scale = s;
    plotArea = plot;
    const int pw = std::max (1, juce::roundToInt ((float) w * s)), ph = std::max (1, juce::roundToInt ((float) h * s));
    picture = juce::Image (juce::Image::RGB, pw, ph, false);
    region = (plot * s).getSmallestIntegerContainer().expanded (margin).getIntersection ({ pw, ph });
    const size_t pixels = (size_t) region.getWidth() * (size_t) region.getHeight();
    kept.assign (pixels, 0xff000000u);
    work.assign ((size_t) blockColumns * (size_t) region.getHeight(), 0xff000000u);
    rasteriser.reserve (region.getHeight(), pointsPerLine);
    return true;
}

void PlotCanvas::keepLayer()
{
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const int rows = region.getHeight();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < region.getWidth(); ++x)
            kept[(size_t) x * (size_t) rows + (size_t) y] =
                data.getPixelColour (region.getX() + x, region.getY() + y).getARGB() | 0xff000000u;
}

int PlotCanvas::blocks() const noexcept
{
    return (region.getWidth() + blockColumns - 1) / blockColumns;
}

TraceRaster::Columns PlotCanvas::beginBlock (int index) noexcept
{
    const int first = index * blockColumns, columns = std::min (blockColumns, region.getWidth() - first);
    const size_t rows = (size_t) region.getHeight();
    std::memcpy (work.data(), kept.data() + (size_t) first * rows, sizeof (juce::uint32) * rows * (size_t) columns);
    return { work.data(), first, columns, region.getHeight() };
}

// The column-major block back into the picture's rows, tile by tile, so that the lines read and
// written stay in the cache while a tile is transposed; four pixels (0xffRRGGBB) go out as the
// twelve bytes of four juce::PixelRGB (blue, green, red) in three stores.
void PlotCanvas::endBlock (const TraceRaster::Columns& block) noexcept
{
    const juce::Image::BitmapData data (picture, region.getX() + block.first, region.getY(), block.width, block.height,
                                        juce::Image::BitmapData::writeOnly);
    jassert (data.pixelStride == 3);
    const size_t rows = (size_t) block.height;
    for (int y0 = 0; y0 < block.height; y0 += tile)
    {
        const int y1 = std::min (block.height, y0 + tile);
        for (int x0 = 0; x0 < block.width; x0 += tile)
        {
            const int x1 = std::min (block.width, x0 + tile);
            for (int y = y0; y < y1; ++y)
            {
                juce::uint8* out = data.getPixelPointer (x0, y);
                const juce::uint32* in = block.pixels + (size_t) x0 * rows + (size_t) y;
                int x = x0;
                for (; x + 4 <= x1; x += 4, out += 12, in += 4 * rows)
                {
                    const juce::uint32 p0 = in[0], p1 = in[rows], p2 = in[2 * rows], p3 = in[3 * rows];
                    const juce::uint32 w0 = (p0 & 0xffffffu) | (p1 << 24), w1 = ((p1 >> 8) & 0xffffu) | (p2 << 16),
                                       w2 = ((p2 >> 16) & 0xffu) | (p3 << 8);
                    std::memcpy (out, &w0, 4);
                    std::memcpy (out + 4, &w1, 4);
                    std::memcpy (out + 8, &w2, 4);
                }
                for (; x < x1; ++x, out += 3, in += rows)
                {
                    out[0] = (juce::uint8) *in;
                    out[1] = (juce::uint8) (*in >> 8);
                    out[2] = (juce::uint8) (*in >> 16);
                }
            }
        }
    }
}

void PlotCanvas::draw (juce::Graphics& g)
{
    if (scale == 1.0f)
        g.drawImageAt (picture, 0, 0);
    else
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}
