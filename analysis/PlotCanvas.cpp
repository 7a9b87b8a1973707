#include "analysis/PlotCanvas.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int margin = 3;        // physical pixels around the plot that strokes may reach
constexpr int blockColumns = 32; // with its rows, well inside the second-level cache
// Blocks written back together: each picture row the write-back touches may lie on a page of its
// own, and a tall picture's rows overflow the address cache when only one block's worth of each
// is written per pass.
constexpr int blocksPerWrite = 4;

typedef juce::uint32 Quad __attribute__ ((vector_size (16)));

inline void storePixel (juce::uint8* out, juce::uint32 p) noexcept
{
    out[0] = (juce::uint8) p;
    out[1] = (juce::uint8) (p >> 8);
    out[2] = (juce::uint8) (p >> 16);
}

// Four rows of four columns: each column's four rows are one load; packed lane by lane into the
// twelve bytes of four juce::PixelRGB (blue, green, red) per row, then turned so that each
// row's twelve bytes lie together.
inline void storeQuad (const juce::uint32* in, size_t rows, juce::uint8* out, int lineStride) noexcept
{
    Quad p0, p1, p2, p3;
    std::memcpy (&p0, in, sizeof p0);
    std::memcpy (&p1, in + rows, sizeof p1);
    std::memcpy (&p2, in + 2 * rows, sizeof p2);
    std::memcpy (&p3, in + 3 * rows, sizeof p3);
    const Quad w0 = (p0 & 0xffffffu) | (p1 << 24), w1 = ((p1 >> 8) & 0xffffu) | (p2 << 16),
               w2 = ((p2 >> 16) & 0xffu) | (p3 << 8);
    const Quad low = __builtin_shuffle (w0, w1, Quad { 0, 4, 1, 5 }),
               high = __builtin_shuffle (w0, w1, Quad { 2, 6, 3, 7 });
    const Quad row0 = __builtin_shuffle (low, w2, Quad { 0, 1, 4, 4 }),
               row1 = __builtin_shuffle (low, w2, Quad { 2, 3, 5, 5 });
    const Quad row2 = __builtin_shuffle (high, w2, Quad { 0, 1, 6, 6 }),
               row3 = __builtin_shuffle (high, w2, Quad { 2, 3, 7, 7 });
    std::memcpy (out, &row0, 12);
    std::memcpy (out + lineStride, &row1, 12);
    std::memcpy (out + 2 * lineStride, &row2, 12);
    std::memcpy (out + 3 * lineStride, &row3, 12);
}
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
    work.assign ((size_t) (blockColumns * blocksPerWrite) * (size_t) region.getHeight(), 0xff000000u);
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
    juce::uint32* pixels = work.data() + (size_t) ((index % blocksPerWrite) * blockColumns) * rows;
    std::memcpy (pixels, kept.data() + (size_t) first * rows, sizeof (juce::uint32) * rows * (size_t) columns);
    return { pixels, first, columns, region.getHeight() };
}

void PlotCanvas::endBlock (const TraceRaster::Columns& block) noexcept
{
    const int group = block.first / (blockColumns * blocksPerWrite) * (blockColumns * blocksPerWrite);
    const int end = block.first + block.width;
    if (end == region.getWidth() || end - group == blockColumns * blocksPerWrite)
        writeBack ({ work.data(), group, end - group, block.height });
}

// Column-major columns back into the picture's rows, four by four pixels.
void PlotCanvas::writeBack (const TraceRaster::Columns& block) noexcept
{
    const juce::Image::BitmapData data (picture, region.getX() + block.first, region.getY(), block.width, block.height,
                                        juce::Image::BitmapData::writeOnly);
    jassert (data.pixelStride == 3);
    const size_t rows = (size_t) block.height;
    const int quadRows = block.height & ~3, quadColumns = block.width & ~3;
    for (int y = 0; y < quadRows; y += 4)
        for (int x = 0; x < quadColumns; x += 4)
            storeQuad (block.pixels + (size_t) x * rows + (size_t) y, rows, data.getPixelPointer (x, y),
                       data.lineStride);
    for (int y = 0; y < block.height; ++y)
        for (int x = y < quadRows ? quadColumns : 0; x < block.width; ++x)
            storePixel (data.getPixelPointer (x, y), block.pixels[(size_t) x * rows + (size_t) y]);
}

void PlotCanvas::draw (juce::Graphics& g)
{
    if (scale == 1.0f)
        g.drawImageAt (picture, 0, 0);
    else
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}
