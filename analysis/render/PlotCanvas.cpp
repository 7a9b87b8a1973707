#include "analysis/render/PlotCanvas.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int margin = 3;           // physical pixels around the plot that strokes may reach
constexpr int columnsPerBlock = 32; // with its rows, well inside the second-level cache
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
    work.assign ((size_t) (columnsPerBlock * blocksPerWrite) * (size_t) region.getHeight(), 0xff000000u);
    drawTop.assign ((size_t) blocks(), 0);
    shownTop.assign ((size_t) blocks(), 0);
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
    std::fill (shownTop.begin(), shownTop.end(), rows); // the picture is the layer throughout
}

int PlotCanvas::blocks() const noexcept
{
    return (region.getWidth() + columnsPerBlock - 1) / columnsPerBlock;
}

juce::Range<int> PlotCanvas::blockColumns (int index) const noexcept
{
    return { index * columnsPerBlock, std::min ((index + 1) * columnsPerBlock, region.getWidth()) };
}

void PlotCanvas::markTop (int index, int row) noexcept
{
    if (0 <= index && index < (int) drawTop.size())
        drawTop[(size_t) index] = std::clamp (row, 0, region.getHeight());
}

// The blocks written back together share the first row that changes in any of them.
int PlotCanvas::firstChangedRow (int group) const noexcept
{
    int row = region.getHeight();
    for (int b = group * blocksPerWrite; b < std::min ((group + 1) * blocksPerWrite, blocks()); ++b)
        row = std::min ({ row, drawTop[(size_t) b], shownTop[(size_t) b] });
    return row;
}

TraceRaster::Columns PlotCanvas::beginBlock (int index) noexcept
{
    const auto columns = blockColumns (index);
    const size_t rows = (size_t) region.getHeight(), from = (size_t) firstChangedRow (index / blocksPerWrite);
    juce::uint32* pixels = work.data() + (size_t) ((index % blocksPerWrite) * columnsPerBlock) * rows;
    for (int c = 0; c < columns.getLength(); ++c)
        std::memcpy (pixels + (size_t) c * rows + from, kept.data() + (size_t) (columns.getStart() + c) * rows + from,
                     sizeof (juce::uint32) * (rows - from));
    return { pixels, columns.getStart(), columns.getLength(), region.getHeight() };
}

void PlotCanvas::endBlock (const TraceRaster::Columns& block) noexcept
{
    const int index = block.first / columnsPerBlock, group = index / blocksPerWrite;
    const int first = group * blocksPerWrite * columnsPerBlock, end = block.first + block.width;
    if (end != region.getWidth() && end - first != columnsPerBlock * blocksPerWrite)
        return;
    writeBack (first, end - first, firstChangedRow (group));
    for (int b = group * blocksPerWrite; b <= index; ++b)
    {
        shownTop[(size_t) b] = drawTop[(size_t) b];
        drawTop[(size_t) b] = 0; // the next paint takes it whole unless told otherwise
    }
}

// Rows fromRow and below of the work's columns back into the picture's rows, four by four pixels.
void PlotCanvas::writeBack (int firstColumn, int columns, int fromRow) noexcept
{
    const int count = region.getHeight() - fromRow;
    if (count <= 0)
        return;
    const juce::Image::BitmapData data (picture, region.getX() + firstColumn, region.getY() + fromRow, columns, count,
                                        juce::Image::BitmapData::writeOnly);
    jassert (data.pixelStride == 3);
    const size_t rows = (size_t) region.getHeight();
    const juce::uint32* pixels = work.data() + fromRow;
    const int quadRows = count & ~3, quadColumns = columns & ~3;
    for (int y = 0; y < quadRows; y += 4)
        for (int x = 0; x < quadColumns; x += 4)
            storeQuad (pixels + (size_t) x * rows + (size_t) y, rows, data.getPixelPointer (x, y), data.lineStride);
    for (int y = 0; y < count; ++y)
        for (int x = y < quadRows ? quadColumns : 0; x < columns; ++x)
            storePixel (data.getPixelPointer (x, y), pixels[(size_t) x * rows + (size_t) y]);
}

void PlotCanvas::draw (juce::Graphics& g)
{
    if (scale == 1.0f)
        g.drawImageAt (picture, 0, 0);
    else
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}
