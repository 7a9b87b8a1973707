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

    // The instruction set the loops run in: the widest this processor has. Every one draws
    // exactly the same pixels.
    static const char* instructionSet() noexcept;

    // What the loops draw with, as reserve() sized it.
    struct Work
    {
        // One straight piece of the area's line inside a column: the rows it crosses, r0 to r1,
        // take `first` at r0, `last` at r1 and perRow * (r + offset) between; the rows below r1
        // take its whole width.
        struct Piece
        {
            int r0, r1;
            float first, last, perRow, offset, width;
        };

        std::vector<float> coverage; // per row of the column being drawn, left cleared
        std::vector<Piece> pieces;   // of the column being filled
        std::vector<float> segments; // of the stroke being drawn, field by field
        int segmentCapacity = 0;

        size_t segmentStride() const noexcept; // between one field of the segments and the next
    };

private:
    Work work;
};
