#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Anti-aliased drawing of the spectrum's traces straight into a picture's pixels, one column at
// a time. A trace is a polyline whose x never decreases, so each column meets only the few
// segments around it: the area under the line gets the exact coverage of every pixel, column by
// column down to the floor, and the stroke is each pixel's coverage by a band of the width around
// each segment, from the pixel's distance to the segment's line; the bands run on by half the
// width past the segment's ends, which joins them (within a third of a pixel of round joins).
// Much cheaper than general path filling for thousands of short segments, and the same to the
// eye.
//
// The picture is column-major, so that a column's pixels are contiguous, and may be a window of
// consecutive columns of a larger picture: column c (first <= c < first + width) and row r cover
// [c, c + 1) x [r, r + 1) and are pixels[(c - first) * height + r], opaque colours as 0xffRRGGBB.
// Everything drawn outside the window is left out, so a picture can be drawn window by window.
class TraceRaster
{
public:
    // The per-row loops: eight rows at a time where the processor has AVX2, else four. Both
    // draw exactly the same pixels.
    enum class RowLoops
    {
        portable, // SSE2 on x86-64
        avx2
    };
    static RowLoops widest() noexcept;

    explicit TraceRaster (RowLoops loops = widest()) noexcept : wideRows (loops == RowLoops::avx2) {}

    struct Columns
    {
        juce::uint32* pixels = nullptr;
        int first = 0, width = 0, height = 0;
    };

    // Work areas for columns of up to maxHeight pixels and lines of up to maxPoints; the only
    // allocation.
    void reserve (int maxHeight, int maxPoints);

    // The area between the polyline and floorY (below it, larger y), blended in the colour at
    // its alpha. n points; x non-decreasing.
    void fillUnder (Columns, const float* x, const float* y, int n, float floorY, juce::Colour) noexcept;

    // The polyline stroked `width` pixels wide, blended in the colour at its alpha.
    void stroke (Columns, const float* x, const float* y, int n, float width, juce::Colour) noexcept;

    // A rectangle with anti-aliased edges.
    void fillRect (Columns, juce::Rectangle<float>, juce::Colour) noexcept;

private:
    struct Paint;
    // One straight piece of the area's line inside a column: the rows it crosses, r0 to r1, take
    // `first` at r0, `last` at r1 and perRow * (r + offset) between; the rows below r1 take its
    // whole width.
    struct FillPiece
    {
        int r0, r1;
        float first, last, perRow, offset, width;
    };
    struct Segment
    {
        float dxLow, dxHigh;                          // columns it may reach, right of its start
        float alongLow, alongStep, alongWidth;        // rows whose nearest point lies within it
        float acrossLow, acrossStep, acrossWidth;     // rows within reach of its line
        float distance, distanceStep, distancePerRow; // signed distance from its line
    };
    static Segment band (float x0, float y0, float x1, float y1, float halfWidth) noexcept;

    // The column loops, once per set of row loops (Loops: the portable or the AVX2 ones).
    struct Avx2;
    struct StrokeColumns
    {
        int first, last, firstSegment, segmentEnd;
        float halfWidth;
    };
    template <class Loops>
    void fillColumns (Columns, const float* x, const float* y, int n, float bottom, const Paint&) noexcept;
    void addPiece (float xa, float xb, float ya, float yb, float floorY, int height) noexcept;
    template <class Loops> void flushFill (Columns, int column, float floorY, const Paint&) noexcept;
    template <class Loops>
    void strokeColumns (Columns, StrokeColumns, const float* x, const float* y, int n, const Paint&) noexcept;
    template <class Loops>
    void strokeColumn (Columns, int column, int firstSegment, float halfWidth, const Paint&) noexcept;
    void putSegment (int k, float x0, const Segment&) noexcept;
    size_t segmentStride() const noexcept; // between one field of the segments and the next

    bool wideRows;
    std::vector<float> coverage;   // per row of the column being drawn
    std::vector<FillPiece> pieces; // of the column being filled
    int pieceCount = 0;
    std::vector<float> segments; // of the stroke being drawn, field by field
    int segmentCapacity = 0;
    int firstRow = 0, lastPartialRow = -1;
    float columnWidth = 0.0f; // how much of the column the area spans
};
