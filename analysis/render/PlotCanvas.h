#pragma once

#include "analysis/render/TraceRaster.h"

#include <vector>

// The spectrum's picture, kept between paints. What changes only with the size or a display
// setting (background, grid, labels, legends) is painted once into it. Every paint then goes
// over the plot area in blocks of columns small enough to stay in the cache: it restores a
// block from that layer into a column-major buffer, rasterises the band and the traces there,
// and writes the block back; then it draws the whole picture in one copy.
//
// The picture has the physical pixels of the display (the component's size times the scale the
// graphics context reports), so that lines and text stay as sharp as when drawn directly. It is a
// software image in the given format (RGB unless told), written in whatever byte layout JUCE gives
// that format on the platform.
class PlotCanvas
{
public:
    explicit PlotCanvas (int maxPoints, juce::Image::PixelFormat pictureFormat = juce::Image::RGB)
        : pointsPerLine (maxPoints), format (pictureFormat)
    {}

    // Fits the picture to a component of the given size on a display of the given scale, with
    // its plot area in component coordinates (the traces may reach 2 pixels beyond it). True when
    // anything changed: the layer must then be painted afresh, and kept.
    bool fit (int width, int height, float scale, juce::Rectangle<float> plot);
    float getScale() const noexcept { return scale; }

    // Where the layer is painted, in physical pixels (paint through a context scaled by getScale()),
    // and then kept for the paints to come.
    juce::Image& layer() noexcept { return picture; }
    void keepLayer();

    // The plot area's blocks, taken in order: each starts as the layer has it, for the raster to
    // draw into, and is written back into the picture when done (a few blocks at a time). Their
    // pixel (0, 0) is at origin() in the picture's physical pixels.
    int blocks() const noexcept;
    juce::Range<int> blockColumns (int index) const noexcept;
    // Before a paint's blocks: the first row that block `index` may draw on this time. Above it,
    // and above the rows the last paint drew on, the picture still has the layer, so those rows
    // are neither restored nor written back. An unmarked block is taken whole.
    void markTop (int index, int row) noexcept;
    TraceRaster::Columns beginBlock (int index) noexcept;
    void endBlock (const TraceRaster::Columns&) noexcept;
    juce::Point<float> origin() const noexcept { return region.getPosition().toFloat(); }
    TraceRaster& raster() noexcept { return rasteriser; }

    // Draws the picture over the component.
    void draw (juce::Graphics&);

private:
    int firstChangedRow (int group) const noexcept;
    void writeBack (int firstColumn, int columns, int fromRow) noexcept;

    juce::Image picture;
    juce::Rectangle<int> region;    // the plot area and its margin, in the picture's pixels
    std::vector<juce::uint32> kept; // the layer's region, column-major
    std::vector<juce::uint32> work; // the blocks being drawn, column-major
    // Per block: the first row this paint may draw on, and the first row the picture may hold
    // other than the layer.
    std::vector<int> drawTop, shownTop;
    TraceRaster rasteriser;
    int pointsPerLine;
    juce::Image::PixelFormat format;
    int width = 0, height = 0;
    float scale = 1.0f;
    juce::Rectangle<float> plotArea;
};
