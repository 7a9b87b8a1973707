// Compiled once per instruction set (Highway's foreach_target includes this file again for each);
// the canvas itself below, once.
#include "analysis/render/PlotCanvas.h"

#include <array>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "analysis/render/PlotCanvas.cpp"
// The tiles are 128-bit vectors; scalable ones would only add a target that runs the same code.
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace plot_canvas
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Tiles of four rows of four columns: each column's four rows are one load, interleaved into the
// tile's four rows, whose bytes are then put in the picture's order (`order`, 16 bytes: per output
// byte of a row of four pixels, the byte of the tile's row it takes) and stored.
void storeTiles (const juce::uint32* in, size_t rows, juce::uint8* out, size_t lineStride, int tileRows,
                 int tileColumns, int pixelStride, const juce::uint8* order)
{
#if HWY_TARGET == HWY_SCALAR // one lane: byte by byte
    for (int y = 0; y < tileRows; ++y)
        for (int x = 0; x < tileColumns; ++x)
        {
            const juce::uint32 p = in[(size_t) x * rows + (size_t) y];
            for (int k = 0; k < pixelStride; ++k)
                out[(size_t) y * lineStride + (size_t) (x * pixelStride + k)] = (juce::uint8) (p >> (8 * order[k]));
        }
#else
    const hn::FixedTag<uint32_t, 4> d;
    const hn::Repartition<uint8_t, decltype (d)> bytes;
    const auto shuffle = hn::LoadU (bytes, order);
    HWY_ALIGN juce::uint32 tile[16];
    HWY_ALIGN juce::uint8 last[16];
    for (int y = 0; y < tileRows; y += 4)
        for (int x = 0; x < tileColumns; x += 4)
        {
            const juce::uint32* column = in + (size_t) x * rows + (size_t) y;
            hn::StoreInterleaved4 (hn::LoadU (d, column), hn::LoadU (d, column + rows),
                                   hn::LoadU (d, column + 2 * rows), hn::LoadU (d, column + 3 * rows), d, tile);
            juce::uint8* target = out + (size_t) y * lineStride + (size_t) (x * pixelStride);
            // Three-byte rows take 12 of the 16 bytes; the next tile writes over the other four.
            const bool whole = pixelStride == 4 || x + 4 < tileColumns;
            for (int r = 0; r < 4; ++r)
            {
                const auto row =
                    hn::TableLookupBytes (hn::LoadU (bytes, reinterpret_cast<juce::uint8*> (tile + 4 * r)), shuffle);
                if (whole)
                    hn::StoreU (row, bytes, target + (size_t) r * lineStride);
                else
                {
                    hn::Store (row, bytes, last);
                    std::memcpy (target + (size_t) r * lineStride, last, (size_t) (4 * pixelStride));
                }
            }
        }
#endif
}
} // namespace HWY_NAMESPACE
} // namespace plot_canvas
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace plot_canvas
{
HWY_EXPORT (storeTiles);
} // namespace plot_canvas

namespace
{
constexpr int margin = 3;           // physical pixels around the plot that strokes may reach
constexpr int columnsPerBlock = 32; // with its rows, well inside the second-level cache
// Blocks written back together: each picture row the write-back touches may lie on a page of its
// own, and a tall picture's rows overflow the address cache when only one block's worth of each
// is written per pass.
constexpr int blocksPerWrite = 4;

// Where a format keeps each channel of our 0xAARRGGBB pixels: per byte of a pixel, the byte of
// the value it takes (JUCE orders them differently by platform).
struct Layout
{
    explicit Layout (juce::Image::PixelFormat format) : stride (format == juce::Image::RGB ? 3 : 4)
    {
        if (format == juce::Image::RGB)
        {
            channel[juce::PixelRGB::indexR] = 2;
            channel[juce::PixelRGB::indexG] = 1;
            channel[juce::PixelRGB::indexB] = 0;
        }
        else
        {
            channel[juce::PixelARGB::indexA] = 3;
            channel[juce::PixelARGB::indexR] = 2;
            channel[juce::PixelARGB::indexG] = 1;
            channel[juce::PixelARGB::indexB] = 0;
        }
        // A row of four pixels, from four 32-bit values in memory order (little-endian).
        for (int pixel = 0; pixel < 4; ++pixel)
            for (int k = 0; k < stride; ++k)
                order[(size_t) (pixel * stride + k)] = (juce::uint8) (4 * pixel + channel[(size_t) k]);
    }

    void store (juce::uint8* out, juce::uint32 p) const noexcept
    {
        for (int k = 0; k < stride; ++k)
            out[k] = (juce::uint8) (p >> (8 * channel[(size_t) k]));
    }

    int stride;
    std::array<int, 4> channel {};
    std::array<juce::uint8, 16> order {};
};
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
    picture = juce::Image (format, pw, ph, false, juce::SoftwareImageType());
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
    using namespace plot_canvas; // the dispatch names each instruction set's namespace
    const int count = region.getHeight() - fromRow;
    if (count <= 0)
        return;
    const juce::Image::BitmapData data (picture, region.getX() + firstColumn, region.getY() + fromRow, columns, count,
                                        juce::Image::BitmapData::writeOnly);
    const Layout layout (data.pixelFormat);
    jassert (data.pixelStride == layout.stride);
    const size_t rows = (size_t) region.getHeight();
    const juce::uint32* pixels = work.data() + fromRow;
    const int tileRows = count & ~3, tileColumns = columns & ~3;
    HWY_DYNAMIC_DISPATCH (storeTiles)
    (pixels, rows, data.getPixelPointer (0, 0), (size_t) data.lineStride, tileRows, tileColumns, layout.stride,
     layout.order.data());
    for (int y = 0; y < count; ++y)
        for (int x = y < tileRows ? tileColumns : 0; x < columns; ++x)
            layout.store (data.getPixelPointer (x, y), pixels[(size_t) x * rows + (size_t) y]);
}

void PlotCanvas::draw (juce::Graphics& g)
{
    if (scale == 1.0f)
        g.drawImageAt (picture, 0, 0);
    else
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}
#endif // HWY_ONCE
