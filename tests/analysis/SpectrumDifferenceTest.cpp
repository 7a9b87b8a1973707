#include "SpectrumTesting.h"

#include <ebur128.h>

#include <cmath>
#include <numeric>

using Probe = SpectrumViewProbe;

namespace
{
float uniform (juce::Random& random)
{
    return random.nextFloat() * 2.0f - 1.0f;
}

// White noise through a +4 dB high shelf at 3 kHz: the mix and the reference that is the mix
// with more top end.
struct ShelvedPair
{
    explicit ShelvedPair (double rate)
    {
        auto shelf = juce::dsp::IIR::Coefficients<float>::makeHighShelf (rate, 3000.0, 1.0f, std::pow (10.0f, 0.2f));
        for (auto& f : filters)
            f.coefficients = shelf;
    }

    // n frames of both sides into the analyser's four channels.
    void write (juce::AudioBuffer<float>& ring, int n)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = 0.25f * uniform (random);
                ring.setSample (ch, i, x);
                ring.setSample (ch + 2, i, filters[(size_t) ch].processSample (x));
            }
    }

    juce::Random random { 11 };
    std::array<juce::dsp::IIR::Filter<float>, 2> filters;
};

struct Range
{
    float mean, lowest, highest;
};

Range over (const std::vector<float>& dB, const std::vector<float>& hz, float from, float to)
{
    Range r { 0.0f, 1e9f, -1e9f };
    int count = 0;
    for (size_t i = 0; i < dB.size(); ++i)
        if (hz[i] >= from && hz[i] <= to)
        {
            r.mean += dB[i];
            r.lowest = std::min (r.lowest, dB[i]);
            r.highest = std::max (r.highest, dB[i]);
            ++count;
        }
    r.mean /= (float) std::max (count, 1);
    return r;
}

// Pink noise: white noise through a filter within 0.05 dB of -3 dB per octave above 10 Hz.
juce::AudioBuffer<float> pink (double rate, double seconds, uint32_t seed)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> out (2, n);
    juce::Random random ((juce::int64) seed);
    for (int ch = 0; ch < 2; ++ch)
    {
        double b[7] = {};
        for (int i = 0; i < n; ++i)
        {
            const double w = uniform (random);
            b[0] = 0.99886 * b[0] + w * 0.0555179;
            b[1] = 0.99332 * b[1] + w * 0.0750759;
            b[2] = 0.96900 * b[2] + w * 0.1538520;
            b[3] = 0.86650 * b[3] + w * 0.3104856;
            b[4] = 0.55000 * b[4] + w * 0.5329522;
            b[5] = -0.7616 * b[5] - w * 0.0168980;
            out.setSample (ch, i, (float) (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362));
            b[6] = w * 0.115926;
        }
    }
    return out;
}

double integratedLufs (const juce::AudioBuffer<float>& audio, double rate)
{
    auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I);
    std::vector<float> frames ((size_t) audio.getNumSamples() * 2);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            frames[(size_t) i * 2 + (size_t) ch] = audio.getSample (ch, i);
    ebur128_add_frames_float (st, frames.data(), (size_t) audio.getNumSamples());
    double lufs = 0.0;
    ebur128_loudness_global (st, &lufs);
    ebur128_destroy (&st);
    return lufs;
}
} // namespace

// A reference that is the mix with a +4 dB shelf above 3 kHz: the difference trace reads the
// shelf, 4 dB higher above 5 kHz than below 1 kHz and flat inside each range, at every smoothing.
TEST (SpectrumDifference, ReadsAShelvedReferenceAsTheShelf)
{
    for (const int smoothing : { 0, 1, 2 })
    {
        SCOPED_TRACE (smoothing);
        Analyser a;
        a.host.processor.differenceShown = true;
        a.host.processor.differenceSmoothing = smoothing;
        a.set (ParameterIds::average, 3.0f);
        a.view.setSize (1100, 500);
        a.view.refresh(); // builds the 8192-point transform
        ShelvedPair pair (48000.0);
        for (int i = 0; i < 120; ++i)
        {
            pair.write (Probe::ring (a.view), 8192);
            Probe::analyse (a.view);
        }
        Probe::pretend (a.view, 8192, 48000.0);

        std::vector<float> dB, hz;
        Probe::difference (a.view, dB, hz);
        ASSERT_FALSE (dB.empty());
        const auto low = over (dB, hz, 40.0f, 1000.0f), high = over (dB, hz, 5000.0f, 16000.0f);
        EXPECT_NEAR (high.mean - low.mean, 4.0f, 0.5f);
        EXPECT_NEAR (low.mean, 0.0f, 0.5f);
        for (const auto& r : { low, high })
        {
            EXPECT_GT (r.lowest, r.mean - 0.5f);
            EXPECT_LT (r.highest, r.mean + 0.5f);
        }
    }
}

// Nothing to compare with until both sides sound: no trace rather than one pinned to the edge.
TEST (SpectrumDifference, DrawnOnlyWhenBothSidesHaveSoundAndNotInMidSide)
{
    Analyser a;
    a.host.processor.differenceShown = true;
    a.view.setSize (1100, 500);
    a.feed (16384, Analyser::sine (1000.0, 48000.0, 0.5f)); // the mix alone
    std::vector<float> dB, hz;
    Probe::difference (a.view, dB, hz);
    EXPECT_TRUE (dB.empty());

    std::fill (Probe::powers (a.view, 1).begin(), Probe::powers (a.view, 1).end(), 1e-6f);
    Probe::difference (a.view, dB, hz);
    EXPECT_FALSE (dB.empty());

    a.set (ParameterIds::view, 1.0f); // one side's mid and side: nothing to subtract
    Probe::difference (a.view, dB, hz);
    EXPECT_TRUE (dB.empty());
    a.host.processor.differenceShown = false;
    a.set (ParameterIds::view, 0.0f);
    Probe::difference (a.view, dB, hz);
    EXPECT_TRUE (dB.empty());
}

TEST (SpectrumDifference, ReadoutText)
{
    struct Case
    {
        float dB, hz;
        const char* text;
    };
    const Case cases[] = {
        { 3.14f, 4210.0f, "+3.1 dB at 4.2 kHz" },  { -0.44f, 850.2f, "-0.4 dB at 850 Hz" },
        { 0.02f, 63.0f, "0.0 dB at 63 Hz" },       { -0.04f, 12500.0f, "0.0 dB at 12.5 kHz" },
        { 24.0f, 1000.0f, "+24.0 dB at 1.0 kHz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SpectrumView::differenceText (c.dB, c.hz), c.text);
}

// Smoothed curves have no steps: on a spectrum rising bin by bin, every point of every smoothing
// reads above the one before it, at every FFT length, where whole-bin bands repeat a value for
// several points in a row.
TEST (SpectrumDifference, SmoothedTracesRiseWithoutSteps)
{
    Analyser a;
    a.view.setSize (1100, 500);
    a.set (ParameterIds::displaySlope, 0.0f);
    for (const int n : { 2048, 8192, 32768 })
        for (const float octaves : { 1.0f / 48.0f, 1.0f / 6.0f, 1.0f / 3.0f, 1.0f })
        {
            a.set (ParameterIds::smoothing, octaves);
            auto& p = Probe::powers (a.view, 0);
            for (int k = 0; k <= n / 2; ++k)
                p[(size_t) k] = 1e-6f * (float) (k + 1);
            Probe::pretend (a.view, n, 48000.0);
            std::vector<float> level, hold;
            Probe::points (a.view, 0, false, level, hold);
            for (size_t i = 1; i < level.size(); ++i)
            {
                const float x = (float) (i - 1) * 1014.0f / (float) (level.size() - 1) + 48.0f;
                if (a.view.frequency (x) < 2.0f * 48000.0f / (float) n)
                    continue; // below bin 1 there is nothing to read but bin 1
                ASSERT_GT (level[i], level[i - 1]) << n << " points, " << octaves << " octave, point " << i;
            }
        }
}

// The defaults of a new instance read on a mix: pink noise at -25 LUFS draws flat within 2 dB
// from 100 Hz to 10 kHz, well clear of the floor. The long averaging keeps the noise's own
// randomness out of the reading.
TEST (SpectrumDifference, PinkNoiseAtMinus25LufsReadsFlatWithTheDefaults)
{
    Analyser a;
    const auto& params = a.host.processor.parameters;
    EXPECT_NEAR (params.getRawParameterValue (ParameterIds::smoothing)->load(), 1.0f / 6.0f, 1e-6f);
    EXPECT_EQ (params.getRawParameterValue (ParameterIds::displaySlope)->load(), 3.0f);
    EXPECT_EQ (params.getRawParameterValue (ParameterIds::floor)->load(), -84.0f);
    a.set (ParameterIds::average, 3.0f);
    a.view.setSize (1100, 500);

    auto noise = pink (48000.0, 24.0, 5);
    noise.applyGain ((float) std::pow (10.0, (-25.0 - integratedLufs (noise, 48000.0)) / 20.0));
    ASSERT_NEAR (integratedLufs (noise, 48000.0), -25.0, 0.05);
    a.feed (noise.getNumSamples(), [&noise] (int ch, int64_t i) { return noise.getSample (ch, (int) i); });

    std::vector<float> level, hold;
    Probe::points (a.view, 0, false, level, hold);
    std::vector<float> inRange;
    for (size_t i = 0; i < level.size(); ++i)
    {
        const float f = a.view.frequency ((float) i * 1014.0f / (float) (level.size() - 1) + 48.0f);
        if (f >= 100.0f && f <= 10000.0f)
            inRange.push_back (level[i]);
    }
    const float mean = std::accumulate (inRange.begin(), inRange.end(), 0.0f) / (float) inRange.size();
    for (const float v : inRange)
        ASSERT_NEAR (v, mean, 2.0f);
    EXPECT_GT (mean, -84.0f + 20.0f); // the plot's lower third and above
}
