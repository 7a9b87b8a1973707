// The loops are compiled once per instruction set (Highway's foreach_target includes this file
// again for each) and the widest the processor has is chosen at run time.
#include "analysis/dsp/SpectrumKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "analysis/dsp/SpectrumKernels.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#ifndef PELINQUART_SPECTRUM_KERNELS_SHARED
#define PELINQUART_SPECTRUM_KERNELS_SHARED
// What every instruction set shares, compiled once: the scalar forms of the per-bin step, for the
// bins a vector step leaves over.
namespace spectrum_kernels
{
constexpr float silenceDb = -120.0f;
constexpr uint32_t silentBits = 0x179abe15u; // the bits of 1e-24, the power of silence
constexpr uint32_t infinityBits = 0x7f800000u;
constexpr uint32_t rootTwoMantissa = 0x3504f3u; // the mantissa of the square root of 2
constexpr float ln2 = 0.693147181f, dBPerNeper = 4.342944819f;

inline uint32_t bitsOf (float f) noexcept
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

inline float floatOf (uint32_t u) noexcept
{
    float f;
    std::memcpy (&f, &u, sizeof f);
    return f;
}

// The series for ln m, 0.707 <= m < 1.414, where it converges fast: r = (m - 1) / (m + 1).
inline float lnSeries (float r) noexcept
{
    const float r2 = r * r;
    return 2.0f * r * (1.0f + r2 * (1.0f / 3.0f + r2 * (0.2f + r2 * (1.0f / 7.0f + r2 * (1.0f / 9.0f)))));
}

// Built from the float's exponent and a short series for the mantissa, with integer selects only,
// as the vector loops do it.
inline float decibels (float power) noexcept
{
    static_assert (sizeof (float) == sizeof (uint32_t));
    const uint32_t bits = bitsOf (power);
    const uint32_t mantissa = bits & 0x007fffffu;
    const uint32_t upper = mantissa > rootTwoMantissa ? 1u : 0u;
    const float m = floatOf (mantissa | (0x3f800000u - (upper << 23)));
    const int exponent = (int) ((bits >> 23) & 0xffu) - 127 + (int) upper;
    const float dB = dBPerNeper * (lnSeries ((m - 1.0f) / (m + 1.0f)) + (float) exponent * ln2);
    return bits > silentBits && bits < infinityBits ? dB : silenceDb;
}

inline void step (float* pw, float* lv, float* hd, int k, float p, float a) noexcept
{
    const float q = pw[k] * a + p;
    pw[k] = q;
    const float dB = decibels (q);
    lv[k] = dB;
    hd[k] = hd[k] < dB ? dB : hd[k];
}

// Four times the traces of a pair, from Z[k] = (z[2k], z[2k + 1]) and its partner
// Z[N - k] = (y[2k], y[2k + 1]); the quarter goes into the scale.
// Channels: 0.5 (|L|^2 + |R|^2), from |Z[k]|^2 + |Z[N - k]|^2 = 2 (|L|^2 + |R|^2).
// Mid and side: |M|^2 and |S|^2, with M = (Z[k] + conj Z[N - k]) / 2, S = (Z[k] - conj Z[N - k]) / 2i.
inline float channelsPower (const float* z, const float* y, int k) noexcept
{
    return z[2 * k] * z[2 * k] + z[2 * k + 1] * z[2 * k + 1] + y[2 * k] * y[2 * k] + y[2 * k + 1] * y[2 * k + 1];
}

inline float midPower (const float* z, const float* y, int k) noexcept
{
    const float re = z[2 * k] + y[2 * k], im = z[2 * k + 1] - y[2 * k + 1];
    return re * re + im * im;
}

inline float sidePower (const float* z, const float* y, int k) noexcept
{
    const float re = z[2 * k] - y[2 * k], im = z[2 * k + 1] + y[2 * k + 1];
    return re * re + im * im;
}

struct PairPass
{
    const float* z;
    SpectrumKernels::Bins first, second;
    int fftSize;
    float g0, g1, a; // each trace's quarter bin scale times 1 - a, 0 for a silent member
};

constexpr int blockBins = 256;
} // namespace spectrum_kernels
#endif // PELINQUART_SPECTRUM_KERNELS_SHARED

HWY_BEFORE_NAMESPACE();
namespace spectrum_kernels
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using Floats = hn::ScalableTag<float>;
using Vector = hn::Vec<Floats>;

// decibels, a vector of bins at a time.
HWY_INLINE Vector decibels (Vector power) noexcept
{
    const Floats d;
    const hn::RebindToSigned<Floats> ints;
    const auto bits = hn::BitCast (ints, power);
    const auto mantissa = hn::And (bits, hn::Set (ints, 0x007fffff));
    const auto upper =
        hn::IfThenElseZero (hn::Gt (mantissa, hn::Set (ints, (int32_t) rootTwoMantissa)), hn::Set (ints, 1));
    const auto m = hn::BitCast (d, hn::Or (mantissa, hn::Sub (hn::Set (ints, 0x3f800000), hn::ShiftLeft<23> (upper))));
    const auto exponent =
        hn::Add (hn::Sub (hn::And (hn::ShiftRight<23> (bits), hn::Set (ints, 0xff)), hn::Set (ints, 127)), upper);
    const auto one = hn::Set (d, 1.0f);
    const auto r = hn::Div (hn::Sub (m, one), hn::Add (m, one));
    const auto r2 = hn::Mul (r, r);
    auto series = hn::MulAdd (r2, hn::Set (d, 1.0f / 9.0f), hn::Set (d, 1.0f / 7.0f));
    series = hn::MulAdd (r2, series, hn::Set (d, 0.2f));
    series = hn::MulAdd (r2, series, hn::Set (d, 1.0f / 3.0f));
    series = hn::MulAdd (r2, series, one);
    const auto lnM = hn::Mul (hn::Add (r, r), series);
    const auto dB = hn::Mul (hn::Set (d, dBPerNeper), hn::MulAdd (hn::ConvertTo (d, exponent), hn::Set (d, ln2), lnM));
    // As signed integers, negative powers (and negative NaN) lie below the silent bits.
    const auto keep = hn::And (hn::Gt (bits, hn::Set (ints, (int32_t) silentBits)),
                               hn::Lt (bits, hn::Set (ints, (int32_t) infinityBits)));
    return hn::IfThenElse (hn::RebindMask (d, keep), dB, hn::Set (d, silenceDb));
}

// Averages p into bins k.. of a trace, converts them to dB and keeps the peak hold.
HWY_INLINE void stepBins (float* HWY_RESTRICT pw, float* HWY_RESTRICT lv, float* HWY_RESTRICT hd, int k, Vector p,
                          Vector a) noexcept
{
    const Floats d;
    const auto q = hn::MulAdd (hn::LoadU (d, pw + k), a, p);
    hn::StoreU (q, d, pw + k);
    const auto dB = decibels (q);
    hn::StoreU (dB, d, lv + k);
    hn::StoreU (hn::Max (hn::LoadU (d, hd + k), dB), d, hd + k);
}

// to[i] = the (re, im) pair at from - i, a vector of pairs at a time.
void reversePairs (const float* from, float* to, int count) noexcept
{
    const hn::ScalableTag<uint64_t> pairs;
    const int lanes = (int) hn::Lanes (pairs);
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        const auto* source = reinterpret_cast<const uint64_t*> (from - 2 * (i + lanes - 1));
        hn::StoreU (hn::Reverse (pairs, hn::LoadU (pairs, source)), pairs, reinterpret_cast<uint64_t*> (to + 2 * i));
    }
    for (; i < count; ++i)
    {
        to[2 * i] = from[-2 * i];
        to[2 * i + 1] = from[-2 * i + 1];
    }
}

// The bins of a block of one trace, from the pair's transform z and the partners y: one trace per
// loop, so that the block's bins stay in the first-level cache for the second.
template <int trace> // 0: the channels' mean, 1: mid, 2: side
void traceBlock (const float* z, const float* y, SpectrumKernels::Bins bins, int count, float g, float a) noexcept
{
    const Floats d;
    const auto gains = hn::Set (d, g), as = hn::Set (d, a);
    const int lanes = (int) hn::Lanes (d);
    int k = 0;
    for (; k + lanes <= count; k += lanes)
    {
        Vector zr, zi, yr, yi;
        hn::LoadInterleaved2 (d, z + 2 * k, zr, zi);
        hn::LoadInterleaved2 (d, y + 2 * k, yr, yi);
        Vector power;
        if constexpr (trace == 0)
            power = hn::MulAdd (zr, zr, hn::MulAdd (zi, zi, hn::MulAdd (yr, yr, hn::Mul (yi, yi))));
        else
        {
            const auto re = trace == 1 ? hn::Add (zr, yr) : hn::Sub (zr, yr);
            const auto im = trace == 1 ? hn::Sub (zi, yi) : hn::Add (zi, yi);
            power = hn::MulAdd (re, re, hn::Mul (im, im));
        }
        stepBins (bins.powers, bins.levels, bins.holds, k, hn::Mul (power, gains), as);
    }
    for (; k < count; ++k)
    {
        const float power =
            trace == 0 ? channelsPower (z, y, k) : (trace == 1 ? midPower (z, y, k) : sidePower (z, y, k));
        step (bins.powers, bins.levels, bins.holds, k, power * g, a);
    }
}

// Bins k0.. of the pair's traces, whose partners are y.
template <bool midSide> void pairBins (const PairPass& p, const float* y, int k0, int count, float scale) noexcept
{
    auto from = [k0] (SpectrumKernels::Bins b) {
        return SpectrumKernels::Bins { b.powers + k0, b.levels + k0, b.holds + k0 };
    };
    if constexpr (midSide)
    {
        traceBlock<1> (p.z + 2 * k0, y, from (p.first), count, p.g0 * scale, p.a);
        traceBlock<2> (p.z + 2 * k0, y, from (p.second), count, p.g1 * scale, p.a);
    }
    else
        traceBlock<0> (p.z + 2 * k0, y, from (p.first), count, p.g0 * scale, p.a);
}

// Bins 1..N/2 - 1 in blocks, each with its partners copied front to back first so that both
// run forwards; DC and Nyquist, their own partners and without a negative-frequency twin, get a
// quarter of the power.
template <bool midSide> void pairLoop (const PairPass& p) noexcept
{
    HWY_ALIGN float partners[2 * blockBins];
    const int n = p.fftSize, half = n / 2;
    for (int k0 = 1; k0 < half; k0 += blockBins)
    {
        const int count = std::min (blockBins, half - k0);
        reversePairs (p.z + 2 * (n - k0), partners, count);
        pairBins<midSide> (p, partners, k0, count, 1.0f);
    }
    for (const int k : { 0, half })
        pairBins<midSide> (p, p.z + 2 * k, k, 1, 0.25f);
}

void pairChannels (const PairPass& p)
{
    pairLoop<false> (p);
}

void pairMidSide (const PairPass& p)
{
    pairLoop<true> (p);
}

void fade (SpectrumKernels::Bins bins, int count, float a)
{
    const Floats d;
    const auto as = hn::Set (d, a);
    const int lanes = (int) hn::Lanes (d);
    int k = 0;
    for (; k + lanes <= count; k += lanes)
        stepBins (bins.powers, bins.levels, bins.holds, k, hn::Zero (d), as);
    for (; k < count; ++k)
        step (bins.powers, bins.levels, bins.holds, k, 0.0f, a);
}

// The pair's samples windowed; re and im collect each member's magnitude bits, zero for a silent one.
template <bool midSide>
int windowPairLoop (const float* HWY_RESTRICT l, const float* HWY_RESTRICT r, const float* HWY_RESTRICT w,
                    float* HWY_RESTRICT out, int n) noexcept
{
    const Floats d;
    const hn::RebindToUnsigned<Floats> u;
    const auto half = hn::Set (d, 0.5f);
    const auto magnitude = hn::Set (u, 0x7fffffffu);
    auto re = hn::Zero (u), im = hn::Zero (u);
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        // The sum and difference before the window, so that a mono side is exactly zero: no
        // fused multiply-add can leave a product's rounding in it.
        const auto left = hn::LoadU (d, l + i), right = hn::LoadU (d, r + i), window = hn::LoadU (d, w + i);
        const auto first = midSide ? hn::Mul (half, hn::Add (left, right)) : left;
        const auto second = midSide ? hn::Mul (half, hn::Sub (left, right)) : right;
        const auto ua = hn::Mul (first, window), va = hn::Mul (second, window);
        hn::StoreInterleaved2 (ua, va, d, out + 2 * i);
        re = hn::Or (re, hn::And (hn::BitCast (u, ua), magnitude));
        im = hn::Or (im, hn::And (hn::BitCast (u, va), magnitude));
    }
    uint32_t reBits = hn::AllTrue (u, hn::Eq (re, hn::Zero (u))) ? 0u : 1u;
    uint32_t imBits = hn::AllTrue (u, hn::Eq (im, hn::Zero (u))) ? 0u : 1u;
    for (; i < n; ++i)
    {
        const float ua = (midSide ? 0.5f * (l[i] + r[i]) : l[i]) * w[i];
        const float va = (midSide ? 0.5f * (l[i] - r[i]) : r[i]) * w[i];
        out[2 * i] = ua;
        out[2 * i + 1] = va;
        reBits |= bitsOf (ua) & 0x7fffffffu;
        imBits |= bitsOf (va) & 0x7fffffffu;
    }
    return (reBits == 0 ? 1 : 0) | (imBits == 0 ? 2 : 0);
}

int windowChannels (const float* l, const float* r, const float* w, float* out, int n)
{
    return windowPairLoop<false> (l, r, w, out, n);
}

int windowMidSide (const float* l, const float* r, const float* w, float* out, int n)
{
    return windowPairLoop<true> (l, r, w, out, n);
}

void window (const float* HWY_RESTRICT x, const float* HWY_RESTRICT w, float* HWY_RESTRICT out, int n)
{
    const Floats d;
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (hn::Mul (hn::LoadU (d, x + i), hn::LoadU (d, w + i)), d, out + i);
    for (; i < n; ++i)
        out[i] = x[i] * w[i];
}

// z[k] = E[k] + t[k] O[k] and z[k + n / 2] = E[k] - t[k] O[k].
void joinHalves (const float* HWY_RESTRICT halves, const float* HWY_RESTRICT t, float* HWY_RESTRICT z, int n)
{
    const Floats d;
    const float* const e = halves;
    const float* const o = halves + n;
    float* const upper = z + n;
    const int half = n / 2, lanes = (int) hn::Lanes (d);
    int k = 0;
    for (; k + lanes <= half; k += lanes)
    {
        Vector er, ei, orr, oi, tr, ti;
        hn::LoadInterleaved2 (d, e + 2 * k, er, ei);
        hn::LoadInterleaved2 (d, o + 2 * k, orr, oi);
        hn::LoadInterleaved2 (d, t + 2 * k, tr, ti);
        const auto re = hn::MulSub (orr, tr, hn::Mul (oi, ti));
        const auto im = hn::MulAdd (orr, ti, hn::Mul (oi, tr));
        hn::StoreInterleaved2 (hn::Add (er, re), hn::Add (ei, im), d, z + 2 * k);
        hn::StoreInterleaved2 (hn::Sub (er, re), hn::Sub (ei, im), d, upper + 2 * k);
    }
    for (; k < half; ++k)
    {
        const float re = o[2 * k] * t[2 * k] - o[2 * k + 1] * t[2 * k + 1];
        const float im = o[2 * k] * t[2 * k + 1] + o[2 * k + 1] * t[2 * k];
        z[2 * k] = e[2 * k] + re;
        z[2 * k + 1] = e[2 * k + 1] + im;
        upper[2 * k] = e[2 * k] - re;
        upper[2 * k + 1] = e[2 * k + 1] - im;
    }
}

int64_t target()
{
    return HWY_TARGET;
}
} // namespace HWY_NAMESPACE
} // namespace spectrum_kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace spectrum_kernels
{
HWY_EXPORT (window);
HWY_EXPORT (windowChannels);
HWY_EXPORT (windowMidSide);
HWY_EXPORT (joinHalves);
HWY_EXPORT (pairChannels);
HWY_EXPORT (pairMidSide);
HWY_EXPORT (fade);
HWY_EXPORT (target);

// The squared magnitudes of a bin of a side's two spectra.
float meanPower (const float* l, const float* r, int k) noexcept
{
    return 0.5f
        * (l[2 * k] * l[2 * k] + l[2 * k + 1] * l[2 * k + 1] + r[2 * k] * r[2 * k] + r[2 * k + 1] * r[2 * k + 1]);
}

template <int sign> // mid (+1) or side (-1)
float sumPower (const float* l, const float* r, int k) noexcept
{
    const float re = l[2 * k] + (float) sign * r[2 * k], im = l[2 * k + 1] + (float) sign * r[2 * k + 1];
    return 0.25f * (re * re + im * im);
}
} // namespace spectrum_kernels

void SpectrumKernels::window (const float* samples, const float* w, float* out, int n) noexcept
{
    using namespace spectrum_kernels; // the dispatch names each instruction set's namespace
    HWY_DYNAMIC_DISPATCH (window) (samples, w, out, n);
}

void SpectrumKernels::joinHalves (const float* halves, const float* twiddles, float* z, int n) noexcept
{
    using namespace spectrum_kernels; // the dispatch names each instruction set's namespace
    HWY_DYNAMIC_DISPATCH (joinHalves) (halves, twiddles, z, n);
}

int SpectrumKernels::windowPair (Pairing pairing, const float* left, const float* right, const float* w, float* out,
                                 int n) noexcept
{
    using namespace spectrum_kernels; // the dispatch names each instruction set's namespace
    if (pairing == Pairing::midSide)
        return HWY_DYNAMIC_DISPATCH (windowMidSide) (left, right, w, out, n);
    return HWY_DYNAMIC_DISPATCH (windowChannels) (left, right, w, out, n);
}

void SpectrumKernels::updatePair (Pairing pairing, const float* z, Bins first, Bins second, int fftSize,
                                  float windowSum, float a, int silent) noexcept
{
    using namespace spectrum_kernels; // the dispatch names each instruction set's namespace
    const float g = 0.25f * binScale (1, fftSize, windowSum) * (1.0f - a);
    const spectrum_kernels::PairPass p {
        z, first, second, fftSize, (silent & 1) != 0 ? 0.0f : g, (silent & 2) != 0 ? 0.0f : g, a
    };
    if (pairing == Pairing::midSide)
        return HWY_DYNAMIC_DISPATCH (pairMidSide) (p);
    // One trace from both members, which needs no split: it is silent only when both are.
    auto mean = p;
    mean.second = first; // not written
    mean.g0 = silent == 3 ? 0.0f : g;
    HWY_DYNAMIC_DISPATCH (pairChannels) (mean);
}

void SpectrumKernels::fade (Bins bins, int fftSize, float a) noexcept
{
    using namespace spectrum_kernels; // the dispatch names each instruction set's namespace
    HWY_DYNAMIC_DISPATCH (fade) (bins, fftSize / 2 + 1, a);
}

float SpectrumKernels::power (Power kind, const float* l, const float* r, int k) noexcept
{
    switch (kind)
    {
        case Power::mean: return spectrum_kernels::meanPower (l, r, k);
        case Power::mid: return spectrum_kernels::sumPower<1> (l, r, k);
        case Power::side: return spectrum_kernels::sumPower<-1> (l, r, k);
    }
    return 0.0f;
}

float SpectrumKernels::binScale (int bin, int fftSize, float windowSum) noexcept
{
    // Every bin but DC and Nyquist stands for its negative-frequency twin too.
    const float g = (bin == 0 || bin == fftSize / 2 ? 1.0f : 2.0f) / windowSum;
    return g * g;
}

float SpectrumKernels::powerToDb (float power) noexcept
{
    return spectrum_kernels::decibels (power);
}

const char* SpectrumKernels::instructionSet() noexcept
{
    using namespace spectrum_kernels; // the dispatch names each instruction set's namespace
    return hwy::TargetName (HWY_DYNAMIC_DISPATCH (target)());
}
#endif // HWY_ONCE
