#include "analysis/render/TraceRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using juce::uint32;

// The row loops for AVX2 are compiled in beside the portable ones and chosen at run time.
#if defined(__GNUC__) && defined(__x86_64__)
#define PELINQUART_X86 1
#else
#define PELINQUART_X86 0
#endif

// A colour at its alpha, blended into opaque pixels by weights 0..256.
struct TraceRaster::Paint
{
    explicit Paint (juce::Colour c)
        : alpha (c.getFloatAlpha()), rb (((uint32) c.getRed() << 16) | c.getBlue()), g ((uint32) c.getGreen() << 8)
    {}

    uint32 weight (float coverage) const noexcept
    {
        return (uint32) (std::clamp (coverage, 0.0f, 1.0f) * alpha * 256.0f + 0.5f);
    }

    float alpha;
    uint32 rb, g; // red and blue, and green, in place
};

namespace
{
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

// Four rows at a time, in the compiler's vector types (one SSE register): the clamps are selects
// here, which plain float code keeps as branches (a compare may trap), and branches do not
// vectorise.
typedef float Rows __attribute__ ((vector_size (16)));
constexpr int rowsAtOnce = 4;
constexpr int widestStep = 8; // rows the AVX2 loops take at once

// The same as the selects, lane for lane (NaN and signed zeros too): x86's min and max return
// the second operand unless the first compares less (greater), which the compiler's own code
// spends three more instructions on.
inline Rows lowest (Rows a, Rows b) noexcept
{
#if defined(__SSE__)
    return __builtin_ia32_minps (a, b);
#else
    return a < b ? a : b;
#endif
}
inline Rows highest (Rows a, Rows b) noexcept
{
#if defined(__SSE__)
    return __builtin_ia32_maxps (a, b);
#else
    return a > b ? a : b;
#endif
}

// How much of a pixel a line of half width h covers when the pixel's centre lies d from its
// middle, on either side: the overlap of [d - h, d + h] with the pixel's [-1/2, 1/2]. Negating d
// mirrors both ends exactly, so d needs no absolute value, and the overlap never exceeds 1.
inline Rows lineCoverage (Rows d, float h) noexcept
{
    const Rows zero {}, half = zero + 0.5f;
    return highest (lowest (d + h, half) - highest (d - h, -half), zero);
}

inline void keepLarger (float* coverage, Rows c) noexcept
{
    Rows old;
    std::memcpy (&old, coverage, sizeof old);
    old = highest (old, c);
    std::memcpy (coverage, &old, sizeof old);
}

// Rows r0..r1 of a column at distances |s0 + r * sr| from a line, kept where larger.
inline void coverRows (float* coverage, int r0, int r1, float s0, float sr, float halfWidth) noexcept
{
    const Rows steps = { 0.0f, 1.0f, 2.0f, 3.0f };
    const Rows zero {};
    for (int r = r0; r <= r1; r += rowsAtOnce)
    {
        const Rows row = steps + (float) r;
        const Rows s = s0 + row * sr;
        const Rows c = lineCoverage (s, halfWidth);
        keepLarger (coverage + r, row <= (float) r1 ? c : zero); // the last step may reach past the rows
    }
}

typedef uint32 Pixels __attribute__ ((vector_size (16)));
typedef juce::uint16 Channels __attribute__ ((vector_size (16)));

// Four pixels at once, by weights a (0..256): each channel in a 16-bit lane of its own, so that
// every product is one 16-bit multiply (blue and red, then green beside the unused alpha).
inline Pixels blend (Pixels p, Pixels a, Pixels rb, Pixels g) noexcept
{
    const Channels weight = (Channels) (a | (a << 16)), rest = 256 - weight;
    const Channels outRb = ((Channels) rb * weight + (Channels) (p & 0x00ff00ffu) * rest) >> 8;
    const Channels outG = ((Channels) g * weight + (Channels) ((p >> 8) & 0x000000ffu) * rest) >> 8;
    return 0xff000000u | (Pixels) outRb | ((Pixels) outG << 8);
}

inline void blendRun (uint32* pixels, int count, uint32 rb, uint32 g, uint32 a) noexcept
{
    const Pixels zero {}, weight = zero + a, rbs = zero + rb, gs = zero + (g >> 8);
    int i = 0;
    for (; i + rowsAtOnce <= count; i += rowsAtOnce)
    {
        Pixels p;
        std::memcpy (&p, pixels + i, sizeof p);
        p = blend (p, weight, rbs, gs);
        std::memcpy (pixels + i, &p, sizeof p);
    }
    for (; i < count; ++i)
        pixels[i] = blend (pixels[i], rb, g, a);
}

// Rows r0..r1 of a column blended by their coverage, which is cleared; four at a time where
// the rows allow.
inline void blendCoverage (uint32* pixels, float* coverage, int r0, int r1, float alpha, uint32 rb, uint32 g) noexcept
{
    const Rows zero {}, one = zero + 1.0f, scale = zero + alpha * 256.0f;
    const Pixels rbs = Pixels {} + rb, gs = Pixels {} + (g >> 8);
    int r = r0;
    for (; r + rowsAtOnce - 1 <= r1; r += rowsAtOnce)
    {
        Rows c;
        std::memcpy (&c, coverage + r, sizeof c);
        const Pixels a = __builtin_convertvector(highest (lowest (c, one), zero) * scale + 0.5f, Pixels);
        Pixels p;
        std::memcpy (&p, pixels + r, sizeof p);
        p = blend (p, a, rbs, gs);
        std::memcpy (pixels + r, &p, sizeof p);
        std::memset (coverage + r, 0, sizeof c);
    }
    for (; r <= r1; ++r)
    {
        pixels[r] = blend (pixels[r], rb, g, (uint32) (std::clamp (coverage[r], 0.0f, 1.0f) * alpha * 256.0f + 0.5f));
        coverage[r] = 0.0f;
    }
}

// The segments of the stroke being drawn, field by field so that a step of eight loads at once:
// field f of segment k at values[f * stride + k]. Each field has room for a step past the last.
enum Field
{
    start, // the segment's first x
    dxLow,
    dxHigh,
    alongLow,
    alongStep,
    alongWidth,
    acrossLow,
    acrossStep,
    acrossWidth,
    distance,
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

// Of the segments from `first` on that reach the column at cx, the rows they cover, kept where
// larger, and the first and last of them. A start past cx + reach ends the segments (the one
// after the last has an infinite start).
inline void coverColumnSegments (float* rows, SegmentFields f, int first, float cx, float reach, float lastRow,
                                 float halfWidth, int& top, int& bottom) noexcept
{
    for (int k = first; f[start][k] <= cx + reach; ++k)
    {
        const float dx = cx - f[start][k];
        if (dx < f[dxLow][k] || dx > f[dxHigh][k])
            continue;
        const float along = f[alongLow][k] + f[alongStep][k] * dx, across = f[acrossLow][k] + f[acrossStep][k] * dx;
        const float firstRow = std::max ({ 0.0f, along, across });
        const float lastOne = std::min ({ lastRow, along + f[alongWidth][k], across + f[acrossWidth][k] });
        if (! (firstRow <= lastOne))
            continue;
        int r0 = (int) firstRow; // at least 0: truncation rounds down
        r0 += (float) r0 < firstRow ? 1 : 0;
        const int r1 = (int) lastOne;
        if (r0 > r1)
            continue;
        coverRows (rows, r0, r1, f[distance][k] + f[distanceStep][k] * dx, f[distancePerRow][k], halfWidth);
        top = std::min (top, r0);
        bottom = std::max (bottom, r1);
    }
}

// What a column's fill blends by coverage: rows first..end - 1, which its pieces reach down to
// `last`; the floor row, if any, loses `cut` of its coverage.
struct PartialRows
{
    int first, end, last, floorRow;
    float cut;
};

// Rows partial.first..partial.end - 1 blended by the coverage of the pieces: in the row buffer
// (left cleared), each piece's rows as it crosses them in turn, then the rows below each one.
template <class Piece>
inline void coverPieces (uint32* pixels, float* __restrict rows, const Piece* pieces, int count, PartialRows partial,
                         float alpha, uint32 rb, uint32 g) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto& p = pieces[i];
        rows[p.r0] += p.first;
        if (p.r1 > p.r0)
        {
            for (int r = p.r0 + 1; r < p.r1; ++r)
                rows[r] += p.perRow * ((float) r + p.offset);
            rows[p.r1] += p.last;
        }
    }
    for (int i = 0; i < count; ++i)
        for (int r = pieces[i].r1 + 1; r < partial.end; ++r)
            rows[r] += pieces[i].width;
    if (partial.floorRow >= 0)
        rows[partial.floorRow] -= partial.cut;
    blendCoverage (pixels, rows, partial.first, partial.end - 1, alpha, rb, g);
    std::fill (rows + partial.end, rows + std::max (partial.end, partial.last + 1), 0.0f); // rows past the floor
}

struct PortableLoops
{
    template <class Piece>
    static void coverPieces (uint32* p, float* rows, const Piece* pieces, int count, PartialRows partial, float alpha,
                             uint32 rb, uint32 g) noexcept
    {
        ::coverPieces (p, rows, pieces, count, partial, alpha, rb, g);
    }
    static int bands (float*, size_t, const float*, const float*, int from, int, float) noexcept { return from; }
    static void coverColumn (float* rows, SegmentFields f, int first, float cx, float reach, float lastRow, float h,
                             int& top, int& bottom) noexcept
    {
        coverColumnSegments (rows, f, first, cx, reach, lastRow, h, top, bottom);
    }
    static void coverRows (float* c, int r0, int r1, float s0, float sr, float h) noexcept
    {
        ::coverRows (c, r0, r1, s0, sr, h);
    }
    static void blendCoverage (uint32* p, float* c, int r0, int r1, float alpha, uint32 rb, uint32 g) noexcept
    {
        ::blendCoverage (p, c, r0, r1, alpha, rb, g);
    }
    static void blendRun (uint32* p, int count, uint32 rb, uint32 g, uint32 a) noexcept
    {
        ::blendRun (p, count, rb, g, a);
    }
};

#if PELINQUART_X86
// The same loops eight rows at a time. AVX2 only, never FMA: a multiply and add fused into
// one rounding would change the coverage and so the pixels.
#pragma GCC push_options
#pragma GCC target("avx2")
typedef float Rows8 __attribute__ ((vector_size (32)));
typedef uint32 Pixels8 __attribute__ ((vector_size (32)));
typedef juce::uint16 Channels8 __attribute__ ((vector_size (32)));

inline Rows8 lowest (Rows8 a, Rows8 b) noexcept
{
    return __builtin_ia32_minps256 (a, b);
}
inline Rows8 highest (Rows8 a, Rows8 b) noexcept
{
    return __builtin_ia32_maxps256 (a, b);
}

inline Pixels8 blend (Pixels8 p, Pixels8 a, Pixels8 rb, Pixels8 g) noexcept
{
    const Channels8 weight = (Channels8) (a | (a << 16)), rest = 256 - weight;
    const Channels8 outRb = ((Channels8) rb * weight + (Channels8) (p & 0x00ff00ffu) * rest) >> 8;
    const Channels8 outG = ((Channels8) g * weight + (Channels8) ((p >> 8) & 0x000000ffu) * rest) >> 8;
    return 0xff000000u | (Pixels8) outRb | ((Pixels8) outG << 8);
}

inline void coverRowsAvx2 (float* coverage, int r0, int r1, float s0, float sr, float halfWidth) noexcept
{
    const Rows8 steps = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    const Rows8 zero {}, half = zero + 0.5f;
    for (int r = r0; r <= r1; r += widestStep)
    {
        const Rows8 row = steps + (float) r;
        const Rows8 s = s0 + row * sr;
        const Rows8 c = highest (lowest (s + halfWidth, half) - highest (s - halfWidth, -half), zero);
        Rows8 old;
        std::memcpy (&old, coverage + r, sizeof old);
        old = highest (old, row <= (float) r1 ? c : zero);
        std::memcpy (coverage + r, &old, sizeof old);
    }
}

// Eight rows where the portable loop takes two steps of four, the rest as it does.
inline void blendCoverageAvx2 (uint32* pixels, float* coverage, int r0, int r1, float alpha, uint32 rb,
                               uint32 g) noexcept
{
    const Rows8 zero {}, one = zero + 1.0f, scale = zero + alpha * 256.0f;
    const Pixels8 rbs = Pixels8 {} + rb, gs = Pixels8 {} + (g >> 8);
    int r = r0;
    for (; r + widestStep - 1 <= r1; r += widestStep)
    {
        Rows8 c;
        std::memcpy (&c, coverage + r, sizeof c);
        const Pixels8 a = __builtin_convertvector(highest (lowest (c, one), zero) * scale + 0.5f, Pixels8);
        Pixels8 p;
        std::memcpy (&p, pixels + r, sizeof p);
        p = blend (p, a, rbs, gs);
        std::memcpy (pixels + r, &p, sizeof p);
        std::memset (coverage + r, 0, sizeof c);
    }
    blendCoverage (pixels, coverage, r, r1, alpha, rb, g);
}

inline void blendRunAvx2 (uint32* pixels, int count, uint32 rb, uint32 g, uint32 a) noexcept
{
    const Pixels8 zero {}, weight = zero + a, rbs = zero + rb, gs = zero + (g >> 8);
    int i = 0;
    for (; i + widestStep <= count; i += widestStep)
    {
        Pixels8 p;
        std::memcpy (&p, pixels + i, sizeof p);
        p = blend (p, weight, rbs, gs);
        std::memcpy (pixels + i, &p, sizeof p);
    }
    blendRun (pixels + i, count - i, rb, g, a);
}

typedef int Ints8 __attribute__ ((vector_size (32)));

inline Rows8 load8 (const float* p) noexcept
{
    Rows8 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

// coverColumnSegments eight segments at a time: each lane works out its segment's rows as that
// loop does, and the lanes whose rows are not empty cover them in turn.
inline void coverColumnAvx2 (float* rows, SegmentFields f, int first, float cx, float reach, float lastRow,
                             float halfWidth, int& top, int& bottom) noexcept
{
    const Rows8 zero {}, bottomRow = zero + lastRow, limit = zero + (cx + reach);
    for (int k = first;; k += widestStep)
    {
        const Rows8 starts = load8 (f[start] + k);
        const Ints8 near = starts <= limit;
        const Rows8 dx = cx - starts;
        const Rows8 along = load8 (f[alongLow] + k) + load8 (f[alongStep] + k) * dx;
        const Rows8 across = load8 (f[acrossLow] + k) + load8 (f[acrossStep] + k) * dx;
        const Rows8 firstRow = highest (highest (zero, along), across);
        const Rows8 lastOne =
            lowest (lowest (bottomRow, along + load8 (f[alongWidth] + k)), across + load8 (f[acrossWidth] + k));
        Ints8 r0 = __builtin_convertvector(firstRow, Ints8);
        r0 -= __builtin_convertvector(r0, Rows8) < firstRow; // true is -1
        const Ints8 r1 = __builtin_convertvector(lastOne, Ints8);
        const Ints8 used =
            near & ~(dx < load8 (f[dxLow] + k)) & ~(dx > load8 (f[dxHigh] + k)) & (firstRow <= lastOne) & (r0 <= r1);
        const Rows8 s0 = load8 (f[distance] + k) + load8 (f[distanceStep] + k) * dx;
        for (int lanes = __builtin_ia32_movmskps256 ((Rows8) used); lanes != 0; lanes &= lanes - 1)
        {
            const int i = __builtin_ctz (lanes);
            coverRowsAvx2 (rows, r0[i], r1[i], s0[i], f[distancePerRow][k + i], halfWidth);
            top = std::min (top, r0[i]);
            bottom = std::max (bottom, r1[i]);
        }
        if (near[widestStep - 1] == 0)
            return;
    }
}

inline void store8 (float* p, Rows8 v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

inline Rows8 magnitude (Rows8 v) noexcept
{
    return (Rows8) ((Ints8) v & 0x7fffffff);
}

// The segments' fields from `from` on, eight segments at a time, worked out lane by lane as
// TraceRaster::band does (the same operations, each rounded as there). Returns the first
// segment left to it.
inline int bandsAvx2 (float* table, size_t stride, const float* x, const float* y, int from, int end,
                      float halfWidth) noexcept
{
    constexpr float far = 1.0e30f;
    const Rows8 zero {}, half = zero + 0.5f, farOff = zero + far, wide = zero + 2.0f * far;
    const Rows8 h = zero + halfWidth, reach = zero + (halfWidth + 0.5f);
    int k = from;
    for (; k + widestStep <= end; k += widestStep)
    {
        const Rows8 x0 = load8 (x + k), y0 = load8 (y + k), vx = load8 (x + k + 1) - x0, vy = load8 (y + k + 1) - y0;
        const Rows8 length2 = vx * vx + vy * vy, length = __builtin_ia32_sqrtps256 (length2), ends = h * length;
        const Ints8 level = vy == zero, upright = vx == zero, point = length2 <= zero;
        // along the segment
        const Rows8 e0 = y0 - ends / vy, e1 = y0 + (length2 + ends) / vy;
        const Rows8 alongLow = level ? -farOff : lowest (e1, e0) - half;
        const Rows8 alongStep = level ? zero : -vx / vy, alongWidth = level ? wide : magnitude (e1 - e0);
        const Rows8 before = -ends / vx, after = (length2 + ends) / vx;
        Rows8 dxLow = level ? lowest (after, before) : -farOff, dxHigh = level ? highest (after, before) : farOff;
        // across it
        const Rows8 span = reach * length / magnitude (vx);
        const Rows8 acrossLow = upright ? -farOff : y0 - half - span;
        const Rows8 acrossStep = upright ? zero : vy / vx, acrossWidth = upright ? wide : 2.0f * span;
        dxLow = upright ? highest (-reach, dxLow) : dxLow;
        dxHigh = upright ? lowest (reach, dxHigh) : dxHigh;
        const Rows8 fields[fieldCount] = { x0,
                                           point ? farOff : dxLow,
                                           point ? farOff : dxHigh,
                                           point ? -farOff : alongLow,
                                           point ? zero : alongStep,
                                           point ? wide : alongWidth,
                                           point ? -farOff : acrossLow,
                                           point ? zero : acrossStep,
                                           point ? wide : acrossWidth,
                                           point ? zero : (y0 - half) * vx / length,
                                           point ? zero : vy / length,
                                           point ? zero : -vx / length };
        for (int f = 0; f < fieldCount; ++f)
            store8 (table + (size_t) f * stride + (size_t) k, fields[f]);
    }
    return k;
}

// The same coverage eight rows at a time in a register, blended straight from it: every piece
// adds to the rows in the same order as there, and nothing goes through the row buffer.
template <class Piece>
inline void coverPiecesAvx2 (uint32* pixels, const Piece* pieces, int count, PartialRows partial, float alpha,
                             uint32 rb, uint32 g) noexcept
{
    const Rows8 steps = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    const Rows8 zero {}, one = zero + 1.0f, scale = zero + alpha * 256.0f;
    const Pixels8 rbs = Pixels8 {} + rb, gs = Pixels8 {} + (g >> 8);
    for (int base = partial.first; base < partial.end; base += widestStep)
    {
        const Rows8 row = steps + (float) base;
        Rows8 covered = zero;
        for (int i = 0; i < count; ++i)
        {
            const auto& p = pieces[i];
            const float r0 = (float) p.r0, r1 = (float) p.r1;
            const Rows8 share = row == r0 ? zero + p.first : (row == r1 ? zero + p.last : p.perRow * (row + p.offset));
            covered = row >= r0 && row <= r1 ? covered + share : covered;
        }
        for (int i = 0; i < count; ++i)
            covered = row > (float) pieces[i].r1 ? covered + pieces[i].width : covered;
        covered = row == (float) partial.floorRow ? covered - partial.cut : covered;
        if (base + widestStep <= partial.end)
        {
            const Pixels8 a = __builtin_convertvector(highest (lowest (covered, one), zero) * scale + 0.5f, Pixels8);
            Pixels8 p;
            std::memcpy (&p, pixels + base, sizeof p);
            p = blend (p, a, rbs, gs);
            std::memcpy (pixels + base, &p, sizeof p);
        }
        else
        {
            float rows[widestStep];
            store8 (rows, covered);
            blendCoverage (pixels + base, rows, 0, partial.end - 1 - base, alpha, rb, g);
        }
    }
}

struct Avx2Loops
{
    template <class Piece>
    static void coverPieces (uint32* p, float*, const Piece* pieces, int count, PartialRows partial, float alpha,
                             uint32 rb, uint32 g) noexcept
    {
        coverPiecesAvx2 (p, pieces, count, partial, alpha, rb, g);
    }
    static int bands (float* table, size_t stride, const float* x, const float* y, int from, int end, float h) noexcept
    {
        return bandsAvx2 (table, stride, x, y, from, end, h);
    }
    static void coverColumn (float* rows, SegmentFields f, int first, float cx, float reach, float lastRow, float h,
                             int& top, int& bottom) noexcept
    {
        coverColumnAvx2 (rows, f, first, cx, reach, lastRow, h, top, bottom);
    }
    static void coverRows (float* c, int r0, int r1, float s0, float sr, float h) noexcept
    {
        coverRowsAvx2 (c, r0, r1, s0, sr, h);
    }
    static void blendCoverage (uint32* p, float* c, int r0, int r1, float alpha, uint32 rb, uint32 g) noexcept
    {
        blendCoverageAvx2 (p, c, r0, r1, alpha, rb, g);
    }
    static void blendRun (uint32* p, int count, uint32 rb, uint32 g, uint32 a) noexcept
    {
        blendRunAvx2 (p, count, rb, g, a);
    }
};
#pragma GCC pop_options
#endif

} // namespace

#if PELINQUART_X86
// The column loops compiled for AVX2, with everything they call inlined into them, so that the
// eight-row loops inline too.
#define PELINQUART_AVX2_COLUMNS __attribute__ ((target ("avx2"), flatten))
struct TraceRaster::Avx2
{
    PELINQUART_AVX2_COLUMNS static void fill (TraceRaster&, Columns, const float* x, const float* y, int n,
                                              float bottom, const Paint&) noexcept;
    PELINQUART_AVX2_COLUMNS static void stroke (TraceRaster&, Columns, StrokeColumns, const float* x, const float* y,
                                                int n, const Paint&) noexcept;
};
#endif

TraceRaster::RowLoops TraceRaster::widest() noexcept
{
#if PELINQUART_X86
    static const RowLoops loops = __builtin_cpu_supports ("avx2") ? RowLoops::avx2 : RowLoops::portable;
    return loops;
#else
    return RowLoops::portable;
#endif
}

void TraceRaster::reserve (int maxHeight, int maxPoints)
{
    // strokes write whole steps of rows
    const size_t rows = (size_t) std::max (maxHeight, 1) + 1 + widestStep;
    if (coverage.size() < rows)
        coverage.assign (rows, 0.0f);
    if (segmentCapacity < maxPoints)
    {
        segmentCapacity = maxPoints;
        segments.assign ((size_t) fieldCount * segmentStride(), 0.0f);
        pieces.resize ((size_t) maxPoints);
    }
    pieceCount = 0;
    firstRow = INT_MAX;
    lastPartialRow = -1;
    columnWidth = 0.0f;
}

//==============================================================================
// The area under the line

void TraceRaster::fillUnder (Columns picture, const float* x, const float* y, int n, float floorY,
                             juce::Colour colour) noexcept
{
    const Paint paint (colour);
    if (n < 2 || paint.alpha <= 0.0f || picture.height <= 0 || (int) coverage.size() <= picture.height + widestStep)
        return;
    const float bottom = std::min (floorY, (float) picture.height);
#if PELINQUART_X86
    if (wideRows)
        return Avx2::fill (*this, picture, x, y, n, bottom, paint);
#endif
    fillColumns<PortableLoops> (picture, x, y, n, bottom, paint);
}

template <class Loops>
void TraceRaster::fillColumns (Columns picture, const float* x, const float* y, int n, float bottom,
                               const Paint& paint) noexcept
{
    const float left = (float) picture.first, right = (float) (picture.first + picture.width);
    int current = INT_MIN;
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
                    flushFill<Loops> (picture, current, bottom, paint);
                current = c;
            }
            addPiece (xa, xb, y[i] + (xa - x0) * slope, y[i] + (xb - x0) * slope, bottom, picture.height);
        }
    }
    if (current != INT_MIN)
        flushFill<Loops> (picture, current, bottom, paint);
}

// One straight piece of the line inside the current column, kept for the column's blend: the
// rows it crosses get their exact share, the rows below it are wholly covered over its width.
void TraceRaster::addPiece (float xa, float xb, float ya, float yb, float floorY, int height) noexcept
{
    const float dx = xb - xa;
    ya = std::clamp (ya, 0.0f, floorY);
    yb = std::clamp (yb, 0.0f, floorY);
    const float lo = std::min (ya, yb), hi = std::max (ya, yb);
    const int r0 = std::min ((int) lo, height - 1), r1 = std::min ((int) hi, height - 1);
    if (pieceCount == (int) pieces.size())
        return;
    auto& piece = pieces[(size_t) pieceCount++];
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
    columnWidth += dx;
}

// Blends the finished column from its first touched row down to the floor: the rows the pieces
// crossed by their coverage, the rows below all of them as one run.
template <class Loops>
void TraceRaster::flushFill (Columns picture, int column, float floorY, const Paint& paint) noexcept
{
    uint32* pixels = picture.pixels + (size_t) (column - picture.first) * (size_t) picture.height;
    const int end = std::min (picture.height, (int) std::ceil (floorY)); // rows reaching below the floor are cut
    const int wholeEnd = std::min (end, (int) floorY);
    const int partialEnd = std::min (lastPartialRow + 1, end);
    if (firstRow < partialEnd)
    {
        const PartialRows partial { firstRow, partialEnd, lastPartialRow,
                                    wholeEnd < partialEnd ? wholeEnd : -1, // the floor row, partly below the floor
                                    columnWidth * ((float) wholeEnd + 1.0f - floorY) };
        Loops::coverPieces (pixels, coverage.data(), pieces.data(), pieceCount, partial, paint.alpha, paint.rb,
                            paint.g);
    }
    const int r = std::max (firstRow, partialEnd);
    if (r < wholeEnd)
        Loops::blendRun (pixels + r, wholeEnd - r, paint.rb, paint.g, paint.weight (columnWidth));
    if (std::max (r, wholeEnd) < end)
        pixels[end - 1] =
            blend (pixels[end - 1], paint.rb, paint.g, paint.weight (columnWidth * (floorY - (float) wholeEnd)));
    firstRow = INT_MAX;
    lastPartialRow = -1;
    columnWidth = 0.0f;
    pieceCount = 0;
}

//==============================================================================
// The line itself

void TraceRaster::stroke (Columns picture, const float* x, const float* y, int n, float width,
                          juce::Colour colour) noexcept
{
    const Paint paint (colour);
    if (n < 1 || paint.alpha <= 0.0f || width <= 0.0f || picture.height <= 0
        || (int) coverage.size() <= picture.height + widestStep || segmentCapacity < n)
        return;
    const float halfWidth = 0.5f * width, reach = halfWidth + 0.5f; // no pixel centre further off is touched
    const int c0 = std::max (picture.first, (int) std::floor (x[0] - reach));
    const int c1 = std::min (picture.first + picture.width - 1, (int) std::floor (x[n - 1] + reach));
    if (c0 > c1)
        return;
    // the segments that may reach the window: from the one ending at or after the first column's reach
    int firstSegment = std::max (0, (int) (std::lower_bound (x, x + n, (float) c0 + 0.5f - reach) - x) - 1);
    const int end = std::min (n - 1, (int) (std::upper_bound (x, x + n, (float) c1 + 0.5f + reach) - x));
    const StrokeColumns columns { c0, c1, firstSegment, end, halfWidth };
#if PELINQUART_X86
    if (wideRows)
        return Avx2::stroke (*this, picture, columns, x, y, n, paint);
#endif
    strokeColumns<PortableLoops> (picture, columns, x, y, n, paint);
}

template <class Loops>
void TraceRaster::strokeColumns (Columns picture, StrokeColumns columns, const float* x, const float* y, int n,
                                 const Paint& paint) noexcept
{
    const size_t stride = segmentStride();
    const int end = columns.segmentEnd;
    for (int k = Loops::bands (segments.data(), stride, x, y, columns.firstSegment, end, columns.halfWidth); k < end;
         ++k)
        putSegment (k, x[k], band (x[k], y[k], x[k + 1], y[k + 1], columns.halfWidth));
    float* const starts = segments.data() + (size_t) start * stride;
    std::fill (starts + end, starts + end + widestStep, INFINITY); // no segment past the last

    const float reach = columns.halfWidth + 0.5f;
    int firstSegment = columns.firstSegment;
    for (int c = columns.first; c <= columns.last; ++c)
    {
        const float cx = (float) c + 0.5f;
        while (firstSegment + 2 < n && x[firstSegment + 1] < cx - reach)
            ++firstSegment;
        strokeColumn<Loops> (picture, c, firstSegment, columns.halfWidth, paint);
    }
}

// Each segment covers the band around it, run on by half the width past both ends, so that
// consecutive bands overlap at the joints; of overlapping bands the larger coverage is kept.
template <class Loops>
void TraceRaster::strokeColumn (Columns picture, int c, int firstSegment, float halfWidth, const Paint& paint) noexcept
{
    const float cx = (float) c + 0.5f, reach = halfWidth + 0.5f;
    const SegmentFields fields { segments.data(), segmentStride() };
    int top = INT_MAX, bottom = -1;
    Loops::coverColumn (coverage.data(), fields, firstSegment, cx, reach, (float) (picture.height - 1), halfWidth, top,
                        bottom);
    if (top <= bottom)
        Loops::blendCoverage (picture.pixels + (size_t) (c - picture.first) * (size_t) picture.height, coverage.data(),
                              top, bottom, paint.alpha, paint.rb, paint.g);
}

size_t TraceRaster::segmentStride() const noexcept
{
    return (size_t) (segmentCapacity + widestStep);
}

void TraceRaster::putSegment (int k, float x0, const Segment& b) noexcept
{
    const size_t stride = segmentStride();
    const float values[fieldCount] = { x0,          b.dxLow,        b.dxHigh,
                                       b.alongLow,  b.alongStep,    b.alongWidth,
                                       b.acrossLow, b.acrossStep,   b.acrossWidth,
                                       b.distance,  b.distanceStep, b.distancePerRow };
    for (int f = 0; f < fieldCount; ++f)
        segments[(size_t) f * stride + (size_t) k] = values[f];
}

// What a column needs of the segment from (x0, y0) to (x1, y1): for a column dx right of x0, the
// rows (centres at r + 0.5) whose nearest point on the segment's line lies between its ends, run
// on by half the width, and within reach of the line; and the signed distance from the line.
TraceRaster::Segment TraceRaster::band (float x0, float y0, float x1, float y1, float halfWidth) noexcept
{
    constexpr float far = 1.0e30f;
    const float reach = halfWidth + 0.5f;
    const float vx = x1 - x0, vy = y1 - y0, length2 = vx * vx + vy * vy;
    Segment b { -far, far, -far, 0.0f, 2.0f * far, -far, 0.0f, 2.0f * far, 0.0f, 0.0f, 0.0f };
    if (length2 <= 0.0f)
    {
        b.dxLow = far; // nothing: the vertex alone draws no line
        return b;
    }
    const float length = std::sqrt (length2), ends = halfWidth * length;
    // along the segment: -ends <= dx * vx + (y - y0) * vy <= length² + ends
    if (vy != 0.0f)
    {
        const float e0 = y0 - ends / vy, e1 = y0 + (length2 + ends) / vy;
        b.alongLow = std::min (e0, e1) - 0.5f;
        b.alongStep = -vx / vy;
        b.alongWidth = std::abs (e1 - e0);
    }
    else
    {
        b.dxLow = std::min (-ends / vx, (length2 + ends) / vx);
        b.dxHigh = std::max (-ends / vx, (length2 + ends) / vx);
    }
    // across it: |dx * vy - (y - y0) * vx| <= reach * length
    if (vx != 0.0f)
    {
        const float span = reach * length / std::abs (vx);
        b.acrossLow = y0 - 0.5f - span;
        b.acrossStep = vy / vx;
        b.acrossWidth = 2.0f * span;
    }
    else
    {
        b.dxLow = std::max (b.dxLow, -reach);
        b.dxHigh = std::min (b.dxHigh, reach);
    }
    // (dx, r + 0.5 - y0) x direction
    b.distance = (y0 - 0.5f) * vx / length;
    b.distanceStep = vy / length;
    b.distancePerRow = -vx / length;
    return b;
}

//==============================================================================

void TraceRaster::fillRect (Columns picture, juce::Rectangle<float> area, juce::Colour colour) noexcept
{
    const Paint paint (colour);
    const auto window =
        juce::Rectangle<float> ((float) picture.first, 0.0f, (float) picture.width, (float) picture.height);
    const auto bounds = area.getIntersection (window);
    if (bounds.isEmpty() || paint.alpha <= 0.0f)
        return;
    auto overlap = [] (float lo, float hi, int k) {
        return std::max (0.0f, std::min (hi, k + 1.0f) - std::max (lo, (float) k));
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
            ::blendRun (pixels + r0 + 1, r1 - 2 - r0, paint.rb, paint.g, paint.weight (across));
            const float lastShare = overlap (bounds.getY(), bounds.getBottom(), r1 - 1);
            pixels[r1 - 1] = blend (pixels[r1 - 1], paint.rb, paint.g, paint.weight (across * lastShare));
        }
    }
}

//==============================================================================

#if PELINQUART_X86
PELINQUART_AVX2_COLUMNS void TraceRaster::Avx2::fill (TraceRaster& r, Columns picture, const float* x, const float* y,
                                                      int n, float bottom, const Paint& paint) noexcept
{
    r.fillColumns<Avx2Loops> (picture, x, y, n, bottom, paint);
}

PELINQUART_AVX2_COLUMNS void TraceRaster::Avx2::stroke (TraceRaster& r, Columns picture, StrokeColumns columns,
                                                        const float* x, const float* y, int n,
                                                        const Paint& paint) noexcept
{
    r.strokeColumns<Avx2Loops> (picture, columns, x, y, n, paint);
}
#endif
