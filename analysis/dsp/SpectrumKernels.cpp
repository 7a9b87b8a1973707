#include "analysis/dsp/SpectrumKernels.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

// Wider instruction sets are compiled in beside the portable code and chosen at run time.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define PELINQUART_X86 1
#else
#define PELINQUART_X86 0
#endif

namespace
{
constexpr float silenceDb = -120.0f;
constexpr float silentPower = 1e-24f;

// Built from the float's exponent and a short series for the mantissa, with integer selects
// only, so that the per-bin loop vectorises.
__attribute__ ((always_inline)) inline float decibels (float power) noexcept
{
    constexpr uint32_t silentBits = __builtin_bit_cast(uint32_t, silentPower);
    constexpr uint32_t infinityBits = 0x7f800000u;
    const uint32_t bits = __builtin_bit_cast(uint32_t, power);
    const uint32_t mantissa = bits & 0x007fffffu;
    const uint32_t upper = mantissa > 0x3504f3u ? 1u : 0u; // above the square root of 2
    // 0.707 <= m < 1.414, where the series converges fast
    const float m = __builtin_bit_cast(float, mantissa | (0x3f800000u - (upper << 23)));
    const int exponent = (int) ((bits >> 23) & 0xffu) - 127 + (int) upper;
    const float r = (m - 1.0f) / (m + 1.0f);
    const float r2 = r * r;
    const float lnM = 2.0f * r * (1.0f + r2 * (1.0f / 3.0f + r2 * (0.2f + r2 * (1.0f / 7.0f + r2 * (1.0f / 9.0f)))));
    const float dB = 4.342944819f * (lnM + (float) exponent * 0.693147181f);
    const uint32_t keep = bits > silentBits && bits < infinityBits ? 0xffffffffu : 0u;
    return __builtin_bit_cast(
        float, (__builtin_bit_cast(uint32_t, dB) & keep) | (__builtin_bit_cast(uint32_t, silenceDb) & ~keep));
}

// The squared magnitudes, one type each, so that every pass compiles into its own loop.
struct MeanPower
{
    float operator() (const float* l, const float* r, int k) const noexcept
    {
        return 0.5f
            * (l[2 * k] * l[2 * k] + l[2 * k + 1] * l[2 * k + 1] + r[2 * k] * r[2 * k] + r[2 * k + 1] * r[2 * k + 1]);
    }
};

template <int sign> // mid (+1) or side (-1)
struct SumPower
{
    float operator() (const float* l, const float* r, int k) const noexcept
    {
        const float re = l[2 * k] + (float) sign * r[2 * k], im = l[2 * k + 1] + (float) sign * r[2 * k + 1];
        return 0.25f * (re * re + im * im);
    }
};

__attribute__ ((always_inline)) inline void step (float* __restrict pw, float* __restrict lv, float* __restrict hd,
                                                  int k, float p, float a) noexcept
{
    const float q = pw[k] * a + p;
    pw[k] = q;
    const float dB = decibels (q);
    lv[k] = dB;
    hd[k] = hd[k] < dB ? dB : hd[k];
}

// Four times the traces of a pair, from Z[k] = (z[2k], z[2k + 1]) and its partner
// Z[N - k] = (y[2k], y[2k + 1]); the quarter goes into the scale.
struct ChannelsPower // 0.5 (|L|^2 + |R|^2), from |Z[k]|^2 + |Z[N - k]|^2 = 2 (|L|^2 + |R|^2)
{
    static constexpr int traces = 1;
    float first (const float* z, const float* y, int k) const noexcept
    {
        return z[2 * k] * z[2 * k] + z[2 * k + 1] * z[2 * k + 1] + y[2 * k] * y[2 * k] + y[2 * k + 1] * y[2 * k + 1];
    }
};

struct MidSidePower // |M|^2 and |S|^2, with M = (Z[k] + conj Z[N - k]) / 2, S = (Z[k] - conj Z[N - k]) / 2i
{
    static constexpr int traces = 2;
    float first (const float* z, const float* y, int k) const noexcept
    {
        const float re = z[2 * k] + y[2 * k], im = z[2 * k + 1] - y[2 * k + 1];
        return re * re + im * im;
    }
    float second (const float* z, const float* y, int k) const noexcept
    {
        const float re = z[2 * k] - y[2 * k], im = z[2 * k + 1] + y[2 * k + 1];
        return re * re + im * im;
    }
};

struct PairPass
{
    const float* z;
    SpectrumKernels::Bins first, second;
    int fftSize;
    float g0, g1, a; // each trace's quarter bin scale times 1 - a, 0 for a silent member
};

constexpr int blockBins = 256;

// to[i] = the (re, im) pair at from - i.
__attribute__ ((always_inline)) inline void reversePairs (const float* __restrict from, float* __restrict to,
                                                          int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        to[2 * i] = from[-2 * i];
        to[2 * i + 1] = from[-2 * i + 1];
    }
}

template <typename Power>
__attribute__ ((always_inline)) inline void pairBlock (const float* __restrict z, const float* __restrict y,
                                                       float* __restrict pw0, float* __restrict lv0,
                                                       float* __restrict hd0, float* __restrict pw1,
                                                       float* __restrict lv1, float* __restrict hd1, int count,
                                                       float g0, float g1, float a) noexcept
{
    const Power power;
    // One trace per loop (the block's bins stay in the first-level cache for the second).
    for (int k = 0; k < count; ++k)
        step (pw0, lv0, hd0, k, power.first (z, y, k) * g0, a);
    if constexpr (Power::traces == 2)
        for (int k = 0; k < count; ++k)
            step (pw1, lv1, hd1, k, power.second (z, y, k) * g1, a);
}

template <typename Power>
__attribute__ ((always_inline)) inline void pairBins (const PairPass& p, const float* y, int k0, int count,
                                                      float scale) noexcept
{
    const auto& f = p.first;
    const auto& s = p.second;
    pairBlock<Power> (p.z + 2 * k0, y, f.powers + k0, f.levels + k0, f.holds + k0, s.powers + k0, s.levels + k0,
                      s.holds + k0, count, p.g0 * scale, p.g1 * scale, p.a);
}

// Bins 1..N/2 - 1 in blocks, each with its partners copied front to back first so that both
// run forwards; DC and Nyquist, their own partners and without a negative-frequency twin, get a
// quarter of the power.
template <typename Power> __attribute__ ((always_inline)) inline void pairLoop (const PairPass& p) noexcept
{
    alignas (64) float partners[2 * blockBins];
    const int n = p.fftSize, half = n / 2;
    for (int k0 = 1; k0 < half; k0 += blockBins)
    {
        const int count = std::min (blockBins, half - k0);
        reversePairs (p.z + 2 * (n - k0), partners, count);
        pairBins<Power> (p, partners, k0, count, 1.0f);
    }
    for (const int k : { 0, half })
        pairBins<Power> (p, p.z + 2 * k, k, 1, 0.25f);
}

__attribute__ ((always_inline)) inline void fadeLoop (SpectrumKernels::Bins bins, int count, float a) noexcept
{
    float* __restrict pw = bins.powers;
    float* __restrict lv = bins.levels;
    float* __restrict hd = bins.holds;
    for (int k = 0; k < count; ++k)
        step (pw, lv, hd, k, 0.0f, a);
}

// The pair's samples windowed; re and im collect each member's magnitude bits, zero for a silent one.
template <bool midSide>
__attribute__ ((always_inline)) inline int windowPairLoop (const float* __restrict l, const float* __restrict r,
                                                           const float* __restrict w, float* __restrict out,
                                                           int n) noexcept
{
    uint32_t re = 0, im = 0;
    for (int i = 0; i < n; ++i)
    {
        // The sum and difference before the window, so that a mono side is exactly zero: no
        // fused multiply-add can leave a product's rounding in it.
        const float u = (midSide ? 0.5f * (l[i] + r[i]) : l[i]) * w[i];
        const float v = (midSide ? 0.5f * (l[i] - r[i]) : r[i]) * w[i];
        out[2 * i] = u;
        out[2 * i + 1] = v;
        re |= __builtin_bit_cast(uint32_t, u) & 0x7fffffffu;
        im |= __builtin_bit_cast(uint32_t, v) & 0x7fffffffu;
    }
    return (re == 0 ? 1 : 0) | (im == 0 ? 2 : 0);
}

__attribute__ ((always_inline)) inline void windowLoop (const float* __restrict x, const float* __restrict w,
                                                        float* __restrict out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = x[i] * w[i];
}

__attribute__ ((always_inline)) inline void joinLoop (const float* __restrict e, const float* __restrict o,
                                                      const float* __restrict t, float* __restrict z, int half) noexcept
{
    float* __restrict upper = z + 2 * half;
    for (int k = 0; k < half; ++k)
    {
        const float re = o[2 * k] * t[2 * k] - o[2 * k + 1] * t[2 * k + 1];
        const float im = o[2 * k] * t[2 * k + 1] + o[2 * k + 1] * t[2 * k];
        z[2 * k] = e[2 * k] + re;
        z[2 * k + 1] = e[2 * k + 1] + im;
        upper[2 * k] = e[2 * k] - re;
        upper[2 * k + 1] = e[2 * k + 1] - im;
    }
}

// The loops once per instruction set. Each wrapper is compiled for its own set, with the loops
// inlined into it.
#define PELINQUART_KERNELS(set, attributes)                                                                      \
    template <typename Power> attributes void pair_##set (const PairPass& p) noexcept                            \
    {                                                                                                            \
        pairLoop<Power> (p);                                                                                     \
    }                                                                                                            \
    attributes void fade_##set (SpectrumKernels::Bins bins, int count, float a) noexcept                         \
    {                                                                                                            \
        fadeLoop (bins, count, a);                                                                               \
    }                                                                                                            \
    template <bool midSide>                                                                                      \
    attributes int windowPair_##set (const float* l, const float* r, const float* w, float* out, int n) noexcept \
    {                                                                                                            \
        return windowPairLoop<midSide> (l, r, w, out, n);                                                        \
    }                                                                                                            \
    attributes void window_##set (const float* x, const float* w, float* out, int n) noexcept                    \
    {                                                                                                            \
        windowLoop (x, w, out, n);                                                                               \
    }                                                                                                            \
    attributes void join_##set (const float* h, const float* t, float* z, int n) noexcept                        \
    {                                                                                                            \
        joinLoop (h, h + n, t, z, n / 2);                                                                        \
    }

PELINQUART_KERNELS (portable, )
#if PELINQUART_X86
PELINQUART_KERNELS (avx2, __attribute__ ((target ("avx2,fma"))))
PELINQUART_KERNELS (avx512, __attribute__ ((target ("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma"))))
#endif
#undef PELINQUART_KERNELS

// Calls a kernel's version for the instruction set.
#if PELINQUART_X86
#define PELINQUART_DISPATCH(set, call)                  \
    if (set == SpectrumKernels::InstructionSet::avx512) \
        return call (avx512);                           \
    if (set == SpectrumKernels::InstructionSet::avx2)   \
        return call (avx2);                             \
    return call (portable)
#else
#define PELINQUART_DISPATCH(set, call) return call (portable)
#endif

template <typename Power> void pairWith (const PairPass& p, SpectrumKernels::InstructionSet set) noexcept
{
#define PELINQUART_CALL(s) pair_##s<Power> (p)
    PELINQUART_DISPATCH (set, PELINQUART_CALL);
#undef PELINQUART_CALL
}
} // namespace

void SpectrumKernels::window (const float* samples, const float* w, float* out, int n, InstructionSet set) noexcept
{
#define PELINQUART_CALL(s) window_##s (samples, w, out, n)
    PELINQUART_DISPATCH (set, PELINQUART_CALL);
#undef PELINQUART_CALL
}

void SpectrumKernels::joinHalves (const float* halves, const float* twiddles, float* z, int n,
                                  InstructionSet set) noexcept
{
#define PELINQUART_CALL(s) join_##s (halves, twiddles, z, n)
    PELINQUART_DISPATCH (set, PELINQUART_CALL);
#undef PELINQUART_CALL
}

int SpectrumKernels::windowPair (Pairing pairing, const float* left, const float* right, const float* w, float* out,
                                 int n, InstructionSet set) noexcept
{
    if (pairing == Pairing::midSide)
    {
#define PELINQUART_CALL(s) windowPair_##s<true> (left, right, w, out, n)
        PELINQUART_DISPATCH (set, PELINQUART_CALL);
#undef PELINQUART_CALL
    }
#define PELINQUART_CALL(s) windowPair_##s<false> (left, right, w, out, n)
    PELINQUART_DISPATCH (set, PELINQUART_CALL);
#undef PELINQUART_CALL
}

void SpectrumKernels::updatePair (Pairing pairing, const float* z, Bins first, Bins second, int fftSize,
                                  float windowSum, float a, int silent, InstructionSet set) noexcept
{
    const float g = 0.25f * binScale (1, fftSize, windowSum) * (1.0f - a);
    const PairPass p { z, first, second, fftSize, (silent & 1) != 0 ? 0.0f : g, (silent & 2) != 0 ? 0.0f : g, a };
    if (pairing == Pairing::midSide)
        return pairWith<MidSidePower> (p, set);
    // One trace from both members, which needs no split: it is silent only when both are.
    PairPass mean = p;
    mean.second = first; // not written
    mean.g0 = silent == 3 ? 0.0f : g;
    pairWith<ChannelsPower> (mean, set);
}

void SpectrumKernels::fade (Bins bins, int fftSize, float a, InstructionSet set) noexcept
{
#define PELINQUART_CALL(s) fade_##s (bins, fftSize / 2 + 1, a)
    PELINQUART_DISPATCH (set, PELINQUART_CALL);
#undef PELINQUART_CALL
}

float SpectrumKernels::power (Power kind, const float* l, const float* r, int k) noexcept
{
    switch (kind)
    {
        case Power::mean: return MeanPower() (l, r, k);
        case Power::mid: return SumPower<1>() (l, r, k);
        case Power::side: return SumPower<-1>() (l, r, k);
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
    return decibels (power);
}

SpectrumKernels::InstructionSet SpectrumKernels::best() noexcept
{
#if PELINQUART_X86
    static const InstructionSet set = [] {
        if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
            && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512dq"))
            return InstructionSet::avx512;
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return InstructionSet::avx2;
        return InstructionSet::portable;
    }();
    return set;
#else
    return InstructionSet::portable;
#endif
}

const char* SpectrumKernels::describe (InstructionSet set)
{
    switch (set)
    {
        case InstructionSet::avx512: return "AVX-512";
        case InstructionSet::avx2: return "AVX2";
        case InstructionSet::portable: break;
    }
    return "portable (SSE2 on x86-64)";
}
