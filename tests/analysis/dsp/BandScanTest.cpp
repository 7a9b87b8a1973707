#include "analysis/SpectrumTesting.h"

#include <cmath>

namespace
{
struct RandomTraces
{
    RandomTraces (int bins, uint32_t seed) : levels ((size_t) bins), holds ((size_t) bins), powers ((size_t) bins)
    {
        juce::Random random ((juce::int64) seed);
        for (size_t b = 0; b < (size_t) bins; ++b)
        {
            levels[b] = -130.0f + 140.0f * random.nextFloat(); // some below the -120 dB start
            holds[b] = levels[b] + 20.0f * random.nextFloat();
            powers[b] = random.nextInt (50) == 0 ? 0.0f : std::pow (10.0f, -16.0f * random.nextFloat());
        }
    }

    std::vector<float> levels, holds, powers;
};

// The statistics of a band, read bin by bin.
struct PlainBand
{
    float maxLevel = -120.0f, maxHold = -120.0f;
    double sum = 0.0;
};

PlainBand plainBand (const RandomTraces& t, int lo, int hi)
{
    PlainBand band;
    for (int b = lo; b <= hi; ++b)
    {
        band.maxLevel = std::max (band.maxLevel, t.levels[(size_t) b]);
        band.maxHold = std::max (band.maxHold, t.holds[(size_t) b]);
        band.sum += t.powers[(size_t) b];
    }
    return band;
}

// The mean over bin positions a..b (within 1..top) of the powers joined by straight lines between
// bins, integrated piece by piece between the bins it crosses.
double plainMean (const std::vector<float>& p, double a, double b, int top)
{
    a = juce::jlimit (1.0, (double) top, a);
    b = juce::jlimit (a, (double) top, b);
    auto at = [&p] (double x) {
        const int k = std::min ((int) x, (int) p.size() - 2);
        return p[(size_t) k] + (x - k) * ((double) p[(size_t) k + 1] - p[(size_t) k]);
    };
    if (b - a < 1e-3)
        return at (0.5 * (a + b));
    double area = 0.0;
    for (double x = a; x < b;)
    {
        const double next = std::min (b, std::floor (x) + 1.0);
        area += 0.5 * (at (x) + at (next)) * (next - x);
        x = next;
    }
    return area / (b - a);
}

// The display rules for one point as written: every bin under the point is read.
struct PlainPoint
{
    float level, hold;
};

PlainPoint plainPoint (const SpectrumView& view, const RandomTraces& t, float x, float halfStep, float smoothing,
                       float slope, int n, double rate)
{
    const float fc = view.frequency (x);
    const float fLo = smoothing > 0.0f ? fc * std::pow (2.0f, -smoothing / 2.0f) : view.frequency (x - halfStep);
    const float fHi = smoothing > 0.0f ? fc * std::pow (2.0f, smoothing / 2.0f) : view.frequency (x + halfStep);
    const int bLo = juce::jlimit (1, n / 2, (int) (fLo * n / rate));
    const int bHi = std::max (std::min ((int) std::ceil (fHi * n / rate), n / 2), bLo);
    const auto band = plainBand (t, bLo, bHi);

    PlainPoint p { band.maxLevel, band.maxHold };
    if (smoothing > 0.0f)
    {
        const double mean = plainMean (t.powers, fLo * n / rate, fHi * n / rate, n / 2);
        p.level = mean > 0.0 ? (float) (10.0 * std::log10 (mean)) : -120.0f;
    }
    else if ((fHi - fLo) * n / rate < 1.5)
    {
        const double pos = juce::jlimit (1.0, n / 2.0, fc * n / rate);
        const int i0 = (int) pos, i1 = std::min (i0 + 1, n / 2);
        const float u = (float) (pos - i0), weight = (3.0f - 2.0f * u) * u * u;
        p.level = t.levels[(size_t) i0] + (t.levels[(size_t) i1] - t.levels[(size_t) i0]) * weight;
        p.hold = t.holds[(size_t) i0] + (t.holds[(size_t) i1] - t.holds[(size_t) i0]) * weight;
    }
    const float tilt = slope * std::log2 (fc / 1000.0f);
    return { p.level + tilt, p.hold + tilt };
}
} // namespace

TEST (BandScan, AnswersEveryBandOrderLikeAPlainScan)
{
    const int bins = 5000;
    const RandomTraces t (bins, 5);
    juce::Random random (9);
    for (const bool forward : { true, false })
    {
        for (const int widest : { 1, 7, 450 })
        {
            BandScan scan (bins);
            scan.start (t.levels.data(), t.holds.data(), t.powers.data(), bins, widest, false);
            int lo = 0, hi = 0;
            for (int i = 0; i < 3000; ++i)
            {
                if (forward) // both ends move up, by steps from none to several hundred bins
                {
                    lo = std::min (bins - 1, lo + random.nextInt (random.nextBool() ? 3 : 200));
                    hi = std::min ({ bins - 1, lo + widest - 1, std::max (lo, hi + random.nextInt (250)) });
                }
                else
                {
                    lo = random.nextInt (bins);
                    hi = std::min (bins - 1, lo + random.nextInt (widest));
                }
                const auto band = plainBand (t, lo, hi);
                ASSERT_EQ (scan.maxLevel (lo, hi), band.maxLevel) << lo << ".." << hi;
                ASSERT_EQ (scan.maxHold (lo, hi), band.maxHold) << lo << ".." << hi;
                ASSERT_NEAR (scan.powerSum (lo, hi), band.sum, 1e-9 * band.sum) << lo << ".." << hi;
            }
        }
    }
}

// The running scan draws what the rules say, point by point, on random spectra under random
// axes, sizes, smoothing and tilt.
TEST (BandScan, SpectrumPointsEqualThePlainRulesOnRandomTraces)
{
    Analyser a;
    juce::Random random (3);
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    for (int c = 0; c < 120; ++c)
    {
        const int width = c < 2 ? (c == 0 ? 1100 : 600) : 60 + random.nextInt (2000);
        const int n = 2048 << random.nextInt (5);
        const double rate = rates[random.nextInt (3)];
        const float smoothing = random.nextBool() ? 0.0f : (float) (1 + random.nextInt (48)) / 48.0f;
        const float slope = -6.0f + 12.0f * random.nextFloat();
        const float lo = 10.0f + 990.0f * random.nextFloat() * random.nextFloat();
        const float hi = 100.0f + 23900.0f * random.nextFloat();

        a.setRate (rate);
        a.set (ParameterIds::smoothing, smoothing);
        a.set (ParameterIds::displaySlope, slope);
        a.set (ParameterIds::freqLo, lo);
        a.set (ParameterIds::freqHi, hi);
        a.set (ParameterIds::hold, 1.0f);
        a.view.setSize (width, c % 3 == 0 ? 200 : 500);

        const RandomTraces t (n / 2 + 1, (uint32_t) c);
        std::copy (t.levels.begin(), t.levels.end(), SpectrumViewProbe::levels (a.view, 0).begin());
        std::copy (t.holds.begin(), t.holds.end(), SpectrumViewProbe::holds (a.view, 0).begin());
        std::copy (t.powers.begin(), t.powers.end(), SpectrumViewProbe::powers (a.view, 0).begin());
        SpectrumViewProbe::pretend (a.view, n, rate);

        std::vector<float> level, hold, plainLevel, plainHold;
        SpectrumViewProbe::points (a.view, 0, false, level, hold);
        SpectrumViewProbe::points (a.view, 0, true, plainLevel, plainHold);

        const float plotW = (float) std::max (width - 86, 0);
        const int points = juce::jlimit (100, 1800, (int) (2.0f * plotW));
        ASSERT_EQ ((int) level.size(), points);
        const float halfStep = plotW / (float) (points - 1) * 0.5f;
        for (int i = 0; i < points; ++i)
        {
            const float x = (float) i * plotW / (float) (points - 1) + 48.0f;
            const auto expected = plainPoint (a.view, t, x, halfStep, smoothing, slope, n, rate);
            // Smoothed levels come from running integrals: roundings of the whole trace's size.
            const float near = smoothing > 0.0f ? 1e-4f : 2e-5f;
            ASSERT_NEAR (level[(size_t) i], expected.level, near) << "case " << c << ", point " << i;
            ASSERT_NEAR (hold[(size_t) i], expected.hold, 2e-5f) << "case " << c << ", point " << i;
            ASSERT_NEAR (plainLevel[(size_t) i], expected.level, near) << "case " << c << ", point " << i;
        }
    }
}
