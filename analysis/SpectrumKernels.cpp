#include "analysis/SpectrumKernels.h"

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

struct NoPower
{
    float operator() (const float*, const float*, int) const noexcept { return 0.0f; }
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

struct Pass
{
    const float* l;
    const float* r;
    SpectrumKernels::Bins bins;
    int half;
    float g2, a;
};

// Bins 1..N/2 - 1 in one loop; DC and Nyquist, which have no negative-frequency twin, get a
// quarter of the power.
template <typename Power>
__attribute__ ((always_inline)) inline void updateLoop (const float* __restrict l, const float* __restrict r,
                                                        float* __restrict pw, float* __restrict lv,
                                                        float* __restrict hd, int half, float g2, float a) noexcept
{
    const Power power;
    const float b = 1.0f - a;
    for (int k = 1; k < half; ++k)
        step (pw, lv, hd, k, b * (power (l, r, k) * g2), a);
    for (const int k : { 0, half })
        step (pw, lv, hd, k, b * (0.25f * power (l, r, k) * g2), a);
}

__attribute__ ((always_inline)) inline void windowLoop (const float* __restrict x, const float* __restrict w,
                                                        float* __restrict out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = x[i] * w[i];
}

// The loops once per instruction set. Each wrapper is compiled for its own set, with the loops
// inlined into it.
#define PELINQUART_KERNELS(set, attributes)                                                          \
    template <typename Power> attributes void update_##set (const Pass& p) noexcept                  \
    {                                                                                                \
        updateLoop<Power> (p.l, p.r, p.bins.powers, p.bins.levels, p.bins.holds, p.half, p.g2, p.a); \
    }                                                                                                \
    attributes void window_##set (const float* x, const float* w, float* out, int n) noexcept        \
    {                                                                                                \
        windowLoop (x, w, out, n);                                                                   \
    }

PELINQUART_KERNELS (portable, )
#if PELINQUART_X86
PELINQUART_KERNELS (avx2, __attribute__ ((target ("avx2,fma"))))
PELINQUART_KERNELS (avx512, __attribute__ ((target ("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma"))))
#endif
#undef PELINQUART_KERNELS

template <typename Power> void updateWith (const Pass& p, SpectrumKernels::InstructionSet set) noexcept
{
#if PELINQUART_X86
    if (set == SpectrumKernels::InstructionSet::avx512)
        return update_avx512<Power> (p);
    if (set == SpectrumKernels::InstructionSet::avx2)
        return update_avx2<Power> (p);
#endif
    (void) set;
    update_portable<Power> (p);
}
} // namespace

void SpectrumKernels::window (const float* samples, const float* w, float* out, int n, InstructionSet set) noexcept
{
#if PELINQUART_X86
    if (set == InstructionSet::avx512)
        return window_avx512 (samples, w, out, n);
    if (set == InstructionSet::avx2)
        return window_avx2 (samples, w, out, n);
#endif
    (void) set;
    window_portable (samples, w, out, n);
}

void SpectrumKernels::update (Power kind, const float* l, const float* r, Bins bins, int fftSize, float windowSum,
                              float a, InstructionSet set) noexcept
{
    const Pass p { l, r, bins, fftSize / 2, binScale (1, fftSize, windowSum), a };
    switch (kind)
    {
        case Power::mean: return updateWith<MeanPower> (p, set);
        case Power::mid: return updateWith<SumPower<1>> (p, set);
        case Power::side: return updateWith<SumPower<-1>> (p, set);
        case Power::none: return updateWith<NoPower> (p, set);
    }
}

float SpectrumKernels::power (Power kind, const float* l, const float* r, int k) noexcept
{
    switch (kind)
    {
        case Power::mean: return MeanPower() (l, r, k);
        case Power::mid: return SumPower<1>() (l, r, k);
        case Power::side: return SumPower<-1>() (l, r, k);
        case Power::none: break;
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
