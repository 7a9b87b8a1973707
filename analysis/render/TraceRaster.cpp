// The loops are compiled once per instruction set (Highway's foreach_target includes this file
// again for each) and the widest the processor has is chosen at run time. The file is built without
// fused multiply-adds (-ffp-contract=off), so that every set rounds every step alike and draws the
// same pixels, whatever its width.
#include "analysis/render/TraceRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "analysis/render/TraceRaster.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#ifndef PELINQUART_TRACE_RASTER_SHARED
#define PELINQUART_TRACE_RASTER_SHARED
// What every instruction set shares, compiled once.
namespace trace_raster
{
using juce::uint32;
using Piece = TraceRaster::Work::Piece;

// Rows and segments past the last that a vector step may touch: the widest vectors have 64 lanes.
constexpr int padding = 64;

// A colour at its alpha, blended into opaque pixels by weights 0..256.
struct Paint
{
    explicit Paint (juce::Colour c)
        : alpha (c.getFloatAlpha()), rb (((uint32) c.getRed() << 16) | c.getBlue()), g ((uint32) c.getGreen() << 8)
    {}

    uint32 weight (float coverage) const noexcept { return weightOf (coverage, alpha * 256.0f); }

    // The same rounding as the vector loops: clamped, scaled and truncated.
    static uint32 weightOf (float coverage, float scale) noexcept
    {
        return (uint32) (std::max (std::min (coverage, 1.0f), 0.0f) * scale + 0.5f);
    }

    float alpha;
    uint32 rb, g; // red and blue, and green, in place
};

// Red and blue share one multiply, green takes another: out = (colour * a + pixel * (256 - a)) / 256.
inline uint32 blend (uint32 pixel, uint32 rb, uint32 g, uint32 a) noexcept
{
    const uint32 rest = 256 - a;
    const uint32 outRb = ((rb * a + (pixel & 0x00ff00ffu) * rest) >> 8) & 0x00ff00ffu;
    const uint32 outG = ((g * a + (pixel & 0x0000ff00u) * rest) >> 8) & 0x0000ff00u;
    return 0xff000000u | outRb | outG;
}

// Of the pixel row r, the mean share that lies below a line crossing the column from y = r + ua
// to y = r + ub (the integral of clamp (1 - u, 0, 1) along the line, over its length).
inline float shareBelow (float ua, float ub) noexcept
{
    auto integral = [] (float u) { return u <= 0.0f ? u : (u >= 1.0f ? 0.5f : u - 0.5f * u * u); };
    if (std::abs (ub - ua) < 1.0e-4f)
        return std::clamp (1.0f - 0.5f * (ua + ub), 0.0f, 1.0f);
    return (integral (ub) - integral (ua)) / (ub - ua);
}

// The column being filled: its pieces, the rows they cross and how much of the column they span.
struct FillColumn
{
    void add (TraceRaster::Work&, float xa, float xb, float ya, float yb, float floorY, int height) noexcept;
    void clear() noexcept { *this = {}; }

    int pieceCount = 0, firstRow = INT_MAX, lastPartialRow = -1;
    float width = 0.0f;
};

// One straight piece of the line inside the column, kept for the column's blend: the rows it
// crosses get their exact share, the rows below it are wholly covered over its width.
void FillColumn::add (TraceRaster::Work& work, float xa, float xb, float ya, float yb, float floorY,
                      int height) noexcept
{
    const float dx = xb - xa;
    ya = std::clamp (ya, 0.0f, floorY);
    yb = std::clamp (yb, 0.0f, floorY);
    const float lo = std::min (ya, yb), hi = std::max (ya, yb);
    const int r0 = std::min ((int) lo, height - 1), r1 = std::min ((int) hi, height - 1);
    if (pieceCount == (int) work.pieces.size())
        return;
    auto& piece = work.pieces[(size_t) pieceCount++];
    piece = { r0, r1, dx * shareBelow (ya - (float) r0, yb - (float) r0), 0.0f, 0.0f, 0.0f, dx };
    if (r1 > r0)
    {
        // The rows between lie wholly within the piece's height: the share below is linear in r.
        piece.perRow = dx / (hi - lo);
        piece.offset = 0.5f - lo;
        piece.last = dx * shareBelow (ya - (float) r1, yb - (float) r1);
    }
    firstRow = std::min (firstRow, r0);
    lastPartialRow = std::max (lastPartialRow, r1);
    width += dx;
}

// What a column's fill blends by coverage: rows first..end - 1, which its pieces reach down to
// `last`; the floor row, if any, loses `cut` of its coverage.
struct PartialRows
{
    int first, end, last, floorRow;
    float cut;
};

// The segments of the stroke being drawn, field by field so that a step of a vector's width loads
// at once: field f of segment k at values[f * stride + k]. Each field has room for a step past the
// last.
enum Field
{
    start, // the segment's first x
    dxLow, // columns it may reach, right of its start
    dxHigh,
    alongLow, // rows whose nearest point lies within it
    alongStep,
    alongWidth,
    acrossLow, // rows within reach of its line
    acrossStep,
    acrossWidth,
    distance, // signed distance from its line
    distanceStep,
    distancePerRow,
    fieldCount
};

struct SegmentFields
{
    const float* values;
    size_t stride;
    const float* operator[] (Field f) const noexcept { return values + (size_t) f * stride; }
};

// What a column needs of the segment from (x0, y0) to (x1, y1): for a column dx right of x0, the
// rows (centres at r + 0.5) whose nearest point on the segment's line lies between its ends, run
// on by half the width, and within reach of the line; and the signed distance from the line.
// The vector loops work out the same fields lane by lane, each step rounded as here.
void putBand (float* table, size_t stride, int k, float x0, float y0, float x1, float y1, float halfWidth) noexcept
{
    constexpr float far = 1.0e30f;
    const float reach = halfWidth + 0.5f;
    const float vx = x1 - x0, vy = y1 - y0, length2 = vx * vx + vy * vy;
    float b[fieldCount] = { x0, -far, far, -far, 0.0f, 2.0f * far, -far, 0.0f, 2.0f * far, 0.0f, 0.0f, 0.0f };
    if (length2 <= 0.0f)
        b[dxLow] = far; // nothing: the vertex alone draws no line
    else
    {
        const float length = std::sqrt (length2), ends = halfWidth * length;
        // along the segment: -ends <= dx * vx + (y - y0) * vy <= length² + ends
        if (vy != 0.0f)
        {
            const float e0 = y0 - ends / vy, e1 = y0 + (length2 + ends) / vy;
            b[alongLow] = std::min (e0, e1) - 0.5f;
            b[alongStep] = -vx / vy;
            b[alongWidth] = std::abs (e1 - e0);
        }
        else
        {
            b[dxLow] = std::min (-ends / vx, (length2 + ends) / vx);
            b[dxHigh] = std::max (-ends / vx, (length2 + ends) / vx);
        }
        // across it: |dx * vy - (y - y0) * vx| <= reach * length
        if (vx != 0.0f)
        {
            const float span = reach * length / std::abs (vx);
            b[acrossLow] = y0 - 0.5f - span;
            b[acrossStep] = vy / vx;
            b[acrossWidth] = 2.0f * span;
        }
        else
        {
            b[dxLow] = std::max (b[dxLow], -reach);
            b[dxHigh] = std::min (b[dxHigh], reach);
        }
        // (dx, r + 0.5 - y0) x direction
        b[distance] = (y0 - 0.5f) * vx / length;
        b[distanceStep] = vy / length;
        b[distancePerRow] = -vx / length;
    }
    for (int f = 0; f < fieldCount; ++f)
        table[(size_t) f * stride + (size_t) k] = b[f];
}

struct StrokeColumns
{
    int first, last, firstSegment, segmentEnd;
    float halfWidth;
};
} // namespace trace_raster
#endif // PELINQUART_TRACE_RASTER_SHARED

HWY_BEFORE_NAMESPACE();
namespace trace_raster
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Rows of a column, or segments, one per lane: at most eight, since a stroke crosses only a few
// rows of each column and the rows past them are wasted work.
using Rows = hn::CappedTag<float, 8>;
using Ints = hn::RebindToSigned<Rows>;              // the same lanes as integers
using Pixels = hn::RebindToUnsigned<Rows>;          // and as pixels
using Channels = hn::Repartition<uint16_t, Pixels>; // each pixel's channels in 16-bit lanes
using RowVector = hn::Vec<Rows>;
using PixelVector = hn::Vec<Pixels>;

// Pixels blended by weights a (0..256): each channel in a 16-bit lane of its own, so that every
// product is one 16-bit multiply (blue and red, then green beside the unused alpha). rb and g
// hold the colour's channels as those lanes do.
HWY_INLINE PixelVector blendPixels (PixelVector p, PixelVector a, PixelVector rb, PixelVector g) noexcept
{
    const Pixels pixels;
#if HWY_TARGET == HWY_SCALAR // one lane, no narrower lanes to split it into
    return hn::Set (pixels, blend (hn::GetLane (p), hn::GetLane (rb), hn::GetLane (g) << 8, hn::GetLane (a)));
#else
    const Channels channels;
    const auto weight = hn::BitCast (channels, hn::Or (a, hn::ShiftLeft<16> (a)));
    const auto rest = hn::Sub (hn::Set (channels, 256), weight);
    const auto pixelRb = hn::BitCast (channels, hn::And (p, hn::Set (pixels, 0x00ff00ffu)));
    const auto pixelG = hn::BitCast (channels, hn::And (hn::ShiftRight<8> (p), hn::Set (pixels, 0xffu)));
    const auto outRb =
        hn::ShiftRight<8> (hn::Add (hn::Mul (hn::BitCast (channels, rb), weight), hn::Mul (pixelRb, rest)));
    const auto outG = hn::ShiftRight<8> (hn::Add (hn::Mul (hn::BitCast (channels, g), weight), hn::Mul (pixelG, rest)));
    return hn::Or (hn::Set (pixels, 0xff000000u),
                   hn::Or (hn::BitCast (pixels, outRb), hn::ShiftLeft<8> (hn::BitCast (pixels, outG))));
#endif
}

// Coverage clamped to 0..1, scaled to weights and truncated, as Paint::weightOf does.
HWY_INLINE PixelVector weights (RowVector coverage, RowVector scale) noexcept
{
    const Rows rows;
    const auto clamped = hn::Max (hn::Min (coverage, hn::Set (rows, 1.0f)), hn::Zero (rows));
    return hn::BitCast (Pixels(), hn::ConvertTo (Ints(), hn::Add (hn::Mul (clamped, scale), hn::Set (rows, 0.5f))));
}

void blendRun (uint32* pixels, int count, const Paint& paint, uint32 a) noexcept
{
    const Pixels d;
    const auto weight = hn::Set (d, a), rbs = hn::Set (d, paint.rb), gs = hn::Set (d, paint.g >> 8);
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU (blendPixels (hn::LoadU (d, pixels + i), weight, rbs, gs), d, pixels + i);
    for (; i < count; ++i)
        pixels[i] = blend (pixels[i], paint.rb, paint.g, a);
}

// Rows r0..r1 of a column blended by their coverage, which is cleared.
void blendCoverage (uint32* pixels, float* coverage, int r0, int r1, const Paint& paint) noexcept
{
    const Rows rows;
    const Pixels d;
    const float scale = paint.alpha * 256.0f;
    const auto scales = hn::Set (rows, scale);
    const auto rbs = hn::Set (d, paint.rb), gs = hn::Set (d, paint.g >> 8);
    const int lanes = (int) hn::Lanes (rows);
    int r = r0;
    for (; r + lanes - 1 <= r1; r += lanes)
    {
        const auto a = weights (hn::LoadU (rows, coverage + r), scales);
        hn::StoreU (blendPixels (hn::LoadU (d, pixels + r), a, rbs, gs), d, pixels + r);
        hn::StoreU (hn::Zero (rows), rows, coverage + r);
    }
    for (; r <= r1; ++r)
    {
        pixels[r] = blend (pixels[r], paint.rb, paint.g, Paint::weightOf (coverage[r], scale));
        coverage[r] = 0.0f;
    }
}

// Rows r0..r1 of a column at distances |s0 + r * sr| from a line, kept where larger: how much of
// each pixel a line of half width h covers when the pixel's centre lies d from its middle, on
// either side, is the overlap of [d - h, d + h] with the pixel's [-1/2, 1/2]. Negating d mirrors
// both ends exactly, so d needs no absolute value, and the overlap never exceeds 1.
void coverRows (float* coverage, int r0, int r1, float s0, float sr, float halfWidth) noexcept
{
    const Rows rows;
    const auto zero = hn::Zero (rows), half = hn::Set (rows, 0.5f), minusHalf = hn::Set (rows, -0.5f);
    const auto h = hn::Set (rows, halfWidth), s0s = hn::Set (rows, s0), srs = hn::Set (rows, sr);
    const auto steps = hn::Iota (rows, 0.0f), last = hn::Set (rows, (float) r1);
    for (int r = r0; r <= r1; r += (int) hn::Lanes (rows))
    {
        const auto row = hn::Add (steps, hn::Set (rows, (float) r));
        const auto s = hn::Add (s0s, hn::Mul (row, srs));
        const auto c = hn::Max (hn::Sub (hn::Min (hn::Add (s, h), half), hn::Max (hn::Sub (s, h), minusHalf)), zero);
        // the last step may reach past the rows, into the padding
        const auto old = hn::LoadU (rows, coverage + r);
        hn::StoreU (hn::Max (old, hn::IfThenElseZero (hn::Le (row, last), c)), rows, coverage + r);
    }
}

HWY_INLINE RowVector load (const float* at, size_t stride, Field field) noexcept
{
    return hn::LoadU (Rows(), at + (size_t) field * stride);
}

// Of the segments from `first` on that reach the column at cx, the rows they cover, kept where
// larger, and the first and last of them; a vector of segments at a time, whose lanes with rows
// to cover cover them in turn. A start past cx + reach ends the segments (the ones after the last
// have an infinite start).
void coverColumn (float* coverage, SegmentFields f, int first, float cx, float reach, float lastRow, float halfWidth,
                  int& top, int& bottom) noexcept
{
    const Rows rows;
    const Ints ints;
    const auto zero = hn::Zero (rows), bottomRow = hn::Set (rows, lastRow), limit = hn::Set (rows, cx + reach);
    const auto centre = hn::Set (rows, cx);
    const size_t lanes = hn::Lanes (rows);
    HWY_ALIGN int32_t firsts[HWY_MAX_BYTES / sizeof (float)], lasts[HWY_MAX_BYTES / sizeof (float)];
    HWY_ALIGN float distances[HWY_MAX_BYTES / sizeof (float)];
    HWY_ALIGN uint8_t used[(HWY_MAX_BYTES / sizeof (float) + 7) / 8];
    for (int k = first;; k += (int) lanes)
    {
        const float* const at = f.values + k;
        const auto starts = load (at, f.stride, start);
        const auto near = hn::Le (starts, limit);
        const auto dx = hn::Sub (centre, starts);
        const auto along = hn::Add (load (at, f.stride, alongLow), hn::Mul (load (at, f.stride, alongStep), dx));
        const auto across = hn::Add (load (at, f.stride, acrossLow), hn::Mul (load (at, f.stride, acrossStep), dx));
        // lanes past the last segment (an infinite start) may hold anything: left at row 0
        const auto firstRow = hn::IfThenElseZero (near, hn::Max (hn::Max (zero, along), across));
        const auto lastOne =
            hn::IfThenElseZero (near,
                                hn::Min (hn::Min (bottomRow, hn::Add (along, load (at, f.stride, alongWidth))),
                                         hn::Add (across, load (at, f.stride, acrossWidth))));
        // rounded up: truncated, plus one where that lies below
        auto r0 = hn::ConvertTo (ints, firstRow);
        r0 = hn::IfThenElse (hn::RebindMask (ints, hn::Lt (hn::ConvertTo (rows, r0), firstRow)),
                             hn::Add (r0, hn::Set (ints, 1)), r0);
        const auto r1 = hn::ConvertTo (ints, lastOne);
        auto reaches =
            hn::And (near, hn::And (hn::Ge (dx, load (at, f.stride, dxLow)), hn::Le (dx, load (at, f.stride, dxHigh))));
        reaches =
            hn::And (reaches, hn::And (hn::Le (firstRow, lastOne), hn::RebindMask (rows, hn::Not (hn::Gt (r0, r1)))));
        if (! hn::AllFalse (rows, reaches))
        {
            hn::Store (r0, ints, firsts);
            hn::Store (r1, ints, lasts);
            hn::Store (hn::Add (load (at, f.stride, distance), hn::Mul (load (at, f.stride, distanceStep), dx)), rows,
                       distances);
            hn::StoreMaskBits (rows, reaches, used);
            for (size_t i = 0; i < lanes; ++i)
                if ((used[i / 8] >> (i % 8)) & 1)
                {
                    coverRows (coverage, firsts[i], lasts[i], distances[i], f[distancePerRow][(size_t) k + i],
                               halfWidth);
                    top = std::min (top, (int) firsts[i]);
                    bottom = std::max (bottom, (int) lasts[i]);
                }
        }
        if (! hn::AllTrue (rows, near))
            return;
    }
}

// A vector of segments' field, or what a point's takes where a segment is only a point.
HWY_INLINE void putField (float* at, size_t stride, Field field, hn::Mask<Rows> point, RowVector value,
                          RowVector whenPoint) noexcept
{
    hn::StoreU (hn::IfThenElse (point, whenPoint, value), Rows(), at + (size_t) field * stride);
}

// The segments' fields from `from` on, a vector of segments at a time, worked out lane by lane as
// putBand does (the same operations, each rounded as there). Returns the first segment left to it.
int putBands (float* table, size_t stride, const float* x, const float* y, int from, int end, float halfWidth) noexcept
{
    constexpr float far = 1.0e30f;
    const Rows rows;
    const auto zero = hn::Zero (rows), half = hn::Set (rows, 0.5f), farOff = hn::Set (rows, far),
               nearOff = hn::Set (rows, -far), wide = hn::Set (rows, 2.0f * far);
    const auto h = hn::Set (rows, halfWidth), reach = hn::Set (rows, halfWidth + 0.5f);
    const int lanes = (int) hn::Lanes (rows);
    int k = from;
    for (; k + lanes <= end; k += lanes)
    {
        const auto x0 = hn::LoadU (rows, x + k), y0 = hn::LoadU (rows, y + k);
        const auto vx = hn::Sub (hn::LoadU (rows, x + k + 1), x0), vy = hn::Sub (hn::LoadU (rows, y + k + 1), y0);
        const auto length2 = hn::Add (hn::Mul (vx, vx), hn::Mul (vy, vy));
        const auto length = hn::Sqrt (length2), ends = hn::Mul (h, length);
        const auto level = hn::Eq (vy, zero), upright = hn::Eq (vx, zero), point = hn::Le (length2, zero);
        // along the segment
        const auto e0 = hn::Sub (y0, hn::Div (ends, vy)), e1 = hn::Add (y0, hn::Div (hn::Add (length2, ends), vy));
        const auto alongFrom = hn::IfThenElse (level, nearOff, hn::Sub (hn::Min (e0, e1), half));
        const auto alongRate = hn::IfThenElse (level, zero, hn::Div (hn::Neg (vx), vy));
        const auto alongSpan = hn::IfThenElse (level, wide, hn::Abs (hn::Sub (e1, e0)));
        const auto before = hn::Div (hn::Neg (ends), vx), after = hn::Div (hn::Add (length2, ends), vx);
        auto lowDx = hn::IfThenElse (level, hn::Min (before, after), nearOff);
        auto highDx = hn::IfThenElse (level, hn::Max (before, after), farOff);
        // across it
        const auto span = hn::Div (hn::Mul (reach, length), hn::Abs (vx));
        const auto acrossFrom = hn::IfThenElse (upright, nearOff, hn::Sub (hn::Sub (y0, half), span));
        const auto acrossRate = hn::IfThenElse (upright, zero, hn::Div (vy, vx));
        const auto acrossSpan = hn::IfThenElse (upright, wide, hn::Add (span, span));
        lowDx = hn::IfThenElse (upright, hn::Max (lowDx, hn::Neg (reach)), lowDx);
        highDx = hn::IfThenElse (upright, hn::Min (highDx, reach), highDx);
        float* const at = table + k;
        putField (at, stride, start, point, x0, x0);
        putField (at, stride, dxLow, point, lowDx, farOff);
        putField (at, stride, dxHigh, point, highDx, farOff);
        putField (at, stride, alongLow, point, alongFrom, nearOff);
        putField (at, stride, alongStep, point, alongRate, zero);
        putField (at, stride, alongWidth, point, alongSpan, wide);
        putField (at, stride, acrossLow, point, acrossFrom, nearOff);
        putField (at, stride, acrossStep, point, acrossRate, zero);
        putField (at, stride, acrossWidth, point, acrossSpan, wide);
        putField (at, stride, distance, point, hn::Div (hn::Mul (hn::Sub (y0, half), vx), length), zero);
        putField (at, stride, distanceStep, point, hn::Div (vy, length), zero);
        putField (at, stride, distancePerRow, point, hn::Div (hn::Neg (vx), length), zero);
    }
    return k;
}

// Rows partial.first..partial.end - 1 blended by the coverage of the pieces, a vector of rows at a
// time: every piece adds to each row in turn, in the order of the pieces, then the rows below
// each one, then the floor's cut. A last step shorter than a vector is blended from the row
// buffer, which it leaves cleared.
void coverPieces (uint32* pixels, float* coverage, const Piece* pieces, int count, PartialRows partial,
                  const Paint& paint) noexcept
{
    const Rows rows;
    const Pixels d;
    const float scale = paint.alpha * 256.0f;
    const auto zero = hn::Zero (rows), scales = hn::Set (rows, scale), steps = hn::Iota (rows, 0.0f);
    const auto rbs = hn::Set (d, paint.rb), gs = hn::Set (d, paint.g >> 8);
    const int lanes = (int) hn::Lanes (rows);
    for (int base = partial.first; base < partial.end; base += lanes)
    {
        const auto row = hn::Add (steps, hn::Set (rows, (float) base));
        auto covered = zero;
        for (int i = 0; i < count; ++i)
        {
            const auto& p = pieces[i];
            const auto r0 = hn::Set (rows, (float) p.r0), r1 = hn::Set (rows, (float) p.r1);
            const auto inside = hn::Mul (hn::Set (rows, p.perRow), hn::Add (row, hn::Set (rows, p.offset)));
            const auto share = hn::IfThenElse (hn::Eq (row, r0), hn::Set (rows, p.first),
                                               hn::IfThenElse (hn::Eq (row, r1), hn::Set (rows, p.last), inside));
            covered = hn::IfThenElse (hn::And (hn::Ge (row, r0), hn::Le (row, r1)), hn::Add (covered, share), covered);
        }
        for (int i = 0; i < count; ++i)
            covered = hn::IfThenElse (hn::Gt (row, hn::Set (rows, (float) pieces[i].r1)),
                                      hn::Add (covered, hn::Set (rows, pieces[i].width)), covered);
        covered = hn::IfThenElse (hn::Eq (row, hn::Set (rows, (float) partial.floorRow)),
                                  hn::Sub (covered, hn::Set (rows, partial.cut)), covered);
        if (base + lanes <= partial.end)
            hn::StoreU (blendPixels (hn::LoadU (d, pixels + base), weights (covered, scales), rbs, gs), d,
                        pixels + base);
        else
        {
            hn::StoreU (covered, rows, coverage + base);
            blendCoverage (pixels, coverage, base, partial.end - 1, paint);
            std::fill (coverage + partial.end, coverage + base + lanes, 0.0f);
        }
    }
}

// Blends the finished column from its first touched row down to the floor: the rows the pieces
// crossed by their coverage, the rows below all of them as one run.
void flushFill (TraceRaster::Work& work, FillColumn& column, uint32* pixels, int height, float floorY,
                const Paint& paint) noexcept
{
    const int end = std::min (height, (int) std::ceil (floorY)); // rows reaching below the floor are cut
    const int wholeEnd = std::min (end, (int) floorY);
    const int partialEnd = std::min (column.lastPartialRow + 1, end);
    if (column.firstRow < partialEnd)
    {
        const PartialRows partial { column.firstRow, partialEnd, column.lastPartialRow,
                                    wholeEnd < partialEnd ? wholeEnd : -1, // the floor row, partly below the floor
                                    column.width * ((float) wholeEnd + 1.0f - floorY) };
        coverPieces (pixels, work.coverage.data(), work.pieces.data(), column.pieceCount, partial, paint);
    }
    const int r = std::max (column.firstRow, partialEnd);
    if (r < wholeEnd)
        blendRun (pixels + r, wholeEnd - r, paint, paint.weight (column.width));
    if (std::max (r, wholeEnd) < end)
        pixels[end - 1] =
            blend (pixels[end - 1], paint.rb, paint.g, paint.weight (column.width * (floorY - (float) wholeEnd)));
    column.clear();
}

void fillColumns (TraceRaster::Work& work, TraceRaster::Columns picture, const float* x, const float* y, int n,
                  float bottom, const Paint& paint)
{
    const float left = (float) picture.first, right = (float) (picture.first + picture.width);
    FillColumn column;
    int current = INT_MIN;
    auto flush = [&] {
        uint32* pixels = picture.pixels + (size_t) (current - picture.first) * (size_t) picture.height;
        flushFill (work, column, pixels, picture.height, bottom, paint);
    };
    // the first segment reaching into the window
    for (int i = std::max (0, (int) (std::upper_bound (x, x + n, left) - x) - 1); i + 1 < n && x[i] < right; ++i)
    {
        const float x0 = x[i], x1 = x[i + 1];
        const float from = std::max (x0, left), to = std::min (x1, right);
        if (! (to > from))
            continue;
        const float slope = (y[i + 1] - y[i]) / (x1 - x0);
        for (int c = (int) std::floor (from); (float) c < to; ++c)
        {
            const float xa = std::max (from, (float) c), xb = std::min (to, (float) c + 1.0f);
            if (! (xb > xa))
                continue;
            if (c != current)
            {
                if (current != INT_MIN)
                    flush();
                current = c;
            }
            column.add (work, xa, xb, y[i] + (xa - x0) * slope, y[i] + (xb - x0) * slope, bottom, picture.height);
        }
    }
    if (current != INT_MIN)
        flush();
}

// Each segment covers the band around it, run on by half the width past both ends, so that
// consecutive bands overlap at the joints; of overlapping bands the larger coverage is kept.
void strokeColumns (TraceRaster::Work& work, TraceRaster::Columns picture, StrokeColumns columns, const float* x,
                    const float* y, int n, const Paint& paint)
{
    const size_t stride = work.segmentStride();
    const int end = columns.segmentEnd;
    float* const table = work.segments.data();
    for (int k = putBands (table, stride, x, y, columns.firstSegment, end, columns.halfWidth); k < end; ++k)
        putBand (table, stride, k, x[k], y[k], x[k + 1], y[k + 1], columns.halfWidth);
    float* const starts = table + (size_t) start * stride;
    std::fill (starts + end, starts + end + padding, INFINITY); // no segment past the last

    const SegmentFields fields { table, stride };
    const float reach = columns.halfWidth + 0.5f;
    int firstSegment = columns.firstSegment;
    for (int c = columns.first; c <= columns.last; ++c)
    {
        const float cx = (float) c + 0.5f;
        while (firstSegment + 2 < n && x[firstSegment + 1] < cx - reach)
            ++firstSegment;
        int top = INT_MAX, bottom = -1;
        coverColumn (work.coverage.data(), fields, firstSegment, cx, reach, (float) (picture.height - 1),
                     columns.halfWidth, top, bottom);
        if (top <= bottom)
            blendCoverage (picture.pixels + (size_t) (c - picture.first) * (size_t) picture.height,
                           work.coverage.data(), top, bottom, paint);
    }
}

void fillRectColumns (TraceRaster::Columns picture, juce::Rectangle<float> bounds, const Paint& paint)
{
    auto overlap = [] (float lo, float hi, int k) {
        return std::max (0.0f, std::min (hi, (float) k + 1.0f) - std::max (lo, (float) k));
    };
    const int r0 = (int) bounds.getY(), r1 = (int) std::ceil (bounds.getBottom());
    for (int c = (int) bounds.getX(); (float) c < bounds.getRight(); ++c)
    {
        const float across = overlap (bounds.getX(), bounds.getRight(), c);
        uint32* pixels = picture.pixels + (size_t) (c - picture.first) * (size_t) picture.height;
        pixels[r0] = blend (pixels[r0], paint.rb, paint.g,
                            paint.weight (across * overlap (bounds.getY(), bounds.getBottom(), r0)));
        if (r1 - 1 > r0)
        {
            blendRun (pixels + r0 + 1, r1 - 2 - r0, paint, paint.weight (across));
            const float lastShare = overlap (bounds.getY(), bounds.getBottom(), r1 - 1);
            pixels[r1 - 1] = blend (pixels[r1 - 1], paint.rb, paint.g, paint.weight (across * lastShare));
        }
    }
}

int64_t target()
{
    return HWY_TARGET;
}
} // namespace HWY_NAMESPACE
} // namespace trace_raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace trace_raster
{
HWY_EXPORT (fillColumns);
HWY_EXPORT (strokeColumns);
HWY_EXPORT (fillRectColumns);
HWY_EXPORT (target);
} // namespace trace_raster

size_t TraceRaster::Work::segmentStride() const noexcept
{
    return (size_t) (segmentCapacity + trace_raster::padding);
}

const char* TraceRaster::instructionSet() noexcept
{
    using namespace trace_raster; // the dispatch names each instruction set's namespace
    return hwy::TargetName (HWY_DYNAMIC_DISPATCH (target)());
}

void TraceRaster::reserve (int maxHeight, int maxPoints)
{
    // strokes write whole vectors of rows
    const size_t rows = (size_t) std::max (maxHeight, 1) + 1 + trace_raster::padding;
    if (work.coverage.size() < rows)
        work.coverage.assign (rows, 0.0f);
    if (work.segmentCapacity < maxPoints)
    {
        work.segmentCapacity = maxPoints;
        work.segments.assign ((size_t) trace_raster::fieldCount * work.segmentStride(), 0.0f);
        work.pieces.resize ((size_t) maxPoints);
    }
}

void TraceRaster::fillUnder (Columns picture, const float* x, const float* y, int n, float floorY,
                             juce::Colour colour) noexcept
{
    using namespace trace_raster; // the dispatch names each instruction set's namespace
    const trace_raster::Paint paint (colour);
    if (n < 2 || paint.alpha <= 0.0f || picture.height <= 0
        || (int) work.coverage.size() <= picture.height + trace_raster::padding)
        return;
    const float bottom = std::min (floorY, (float) picture.height);
    HWY_DYNAMIC_DISPATCH (fillColumns) (work, picture, x, y, n, bottom, paint);
}

void TraceRaster::stroke (Columns picture, const float* x, const float* y, int n, float width,
                          juce::Colour colour) noexcept
{
    using namespace trace_raster; // the dispatch names each instruction set's namespace
    const trace_raster::Paint paint (colour);
    if (n < 1 || paint.alpha <= 0.0f || width <= 0.0f || picture.height <= 0
        || (int) work.coverage.size() <= picture.height + trace_raster::padding || work.segmentCapacity < n)
        return;
    const float halfWidth = 0.5f * width, reach = halfWidth + 0.5f; // no pixel centre further off is touched
    const int c0 = std::max (picture.first, (int) std::floor (x[0] - reach));
    const int c1 = std::min (picture.first + picture.width - 1, (int) std::floor (x[n - 1] + reach));
    if (c0 > c1)
        return;
    // the segments that may reach the window: from the one ending at or after the first column's reach
    int firstSegment = std::max (0, (int) (std::lower_bound (x, x + n, (float) c0 + 0.5f - reach) - x) - 1);
    const int end = std::min (n - 1, (int) (std::upper_bound (x, x + n, (float) c1 + 0.5f + reach) - x));
    const trace_raster::StrokeColumns columns { c0, c1, firstSegment, end, halfWidth };
    HWY_DYNAMIC_DISPATCH (strokeColumns) (work, picture, columns, x, y, n, paint);
}

void TraceRaster::fillRect (Columns picture, juce::Rectangle<float> area, juce::Colour colour) noexcept
{
    using namespace trace_raster; // the dispatch names each instruction set's namespace
    const trace_raster::Paint paint (colour);
    const auto window =
        juce::Rectangle<float> ((float) picture.first, 0.0f, (float) picture.width, (float) picture.height);
    const auto bounds = area.getIntersection (window);
    if (bounds.isEmpty() || paint.alpha <= 0.0f)
        return;
    HWY_DYNAMIC_DISPATCH (fillRectColumns) (picture, bounds, paint);
}
#endif // HWY_ONCE
