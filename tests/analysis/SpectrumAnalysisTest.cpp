#include "SpectrumTesting.h"
#include "support/RealtimeGuard.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <limits>

using Probe = SpectrumViewProbe;

namespace
{
// White noise as a function of the frame, so that both channels can carry the same samples.
std::function<float (int, int64_t)> noise (uint32_t seed, bool mono)
{
    return [=] (int channel, int64_t i) {
        uint32_t x = (uint32_t) i * 2654435761u ^ (seed + (mono ? 0u : (uint32_t) channel * 977u)) * 40503u;
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        return 0.5f * ((float) (x & 0xffffu) / 32768.0f - 1.0f);
    };
}

bool allAt (const std::vector<float>& values, int bins, float v)
{
    return std::all_of (values.begin(), values.begin() + bins, [v] (float x) { return x == v; });
}
} // namespace

TEST (SpectrumAnalysis, FullScaleSineReadsZeroDbInTheMixTraceAtItsBin)
{
    Analyser a;
    const int bin = 171; // 1001.95 Hz at 8192 points and 48 kHz, centred on its bin
    a.feed (8192 * 2, Analyser::sine (bin * 48000.0 / 8192.0, 48000.0));
    ASSERT_TRUE (Probe::analysed (a.view));

    auto& levels = Probe::levels (a.view, 0);
    EXPECT_NEAR (levels[(size_t) bin], 0.0f, 0.1f);
    EXPECT_LT (levels[(size_t) bin + 10], -40.0f);
    EXPECT_TRUE (allAt (Probe::levels (a.view, 1), 4097, -120.0f)); // no reference

    // Every level is the power in dB, as precisely as floats allow.
    auto& powers = Probe::powers (a.view, 0);
    for (int k = 0; k <= 4096; ++k)
    {
        if (powers[(size_t) k] > 1e-24f)
        {
            const float exact = 10.0f * std::log10 (powers[(size_t) k]);
            ASSERT_NEAR (levels[(size_t) k], exact, std::max (2e-5f, 3e-7f * std::abs (exact))) << "bin " << k;
        }
    }
}

// Every view's side traces of a mono mix: exactly silent, although each side's two channels
// share one complex transform whose split leaves rounding noise in a member that has none.
TEST (SpectrumAnalysis, MonoSignalGivesASilentSideTrace)
{
    struct Case
    {
        float view;
        std::vector<int> silent, loud;
    };
    for (const auto& c : { Case { 1.0f, { 1 }, { 0 } }, Case { 2.0f, { 1, 2, 3 }, { 0 } } })
    {
        Analyser a;
        a.set (ParameterIds::view, c.view);
        a.feed (8192 * 3, noise (7, true));
        ASSERT_TRUE (Probe::analysed (a.view));
        for (const int t : c.silent)
            EXPECT_TRUE (allAt (Probe::levels (a.view, t), 4097, -120.0f)) << "view " << c.view << ", trace " << t;
        for (const int t : c.loud)
        {
            const auto& level = Probe::levels (a.view, t);
            EXPECT_GT (*std::max_element (level.begin(), level.begin() + 4097), -60.0f) << "view " << c.view;
        }
    }
}

// Each side's two channels go through one complex transform; the traces must be those of the
// trace table computed from each channel's own real transform.
TEST (SpectrumAnalysis, PairedTransformsGiveTheTracesOfEachChannelsOwnTransform)
{
    struct Case
    {
        float view, source;
        std::vector<int> traces;
    };
    const int n = 8192, bins = n / 2 + 1;
    for (const auto& c : { Case { 0.0f, 0.0f, { 0, 1 } }, Case { 1.0f, 0.0f, { 0, 1 } }, Case { 1.0f, 1.0f, { 0, 1 } },
                           Case { 2.0f, 0.0f, { 0, 1, 2, 3 } } })
    {
        Analyser a;
        a.set (ParameterIds::view, c.view);
        a.set (ParameterIds::msSource, c.source);
        a.view.refresh();
        ASSERT_EQ (Probe::size (a.view), n);
        // Four different channels, one of them 60 dB down and one nearly the negative of its partner.
        auto& ring = Probe::ring (a.view);
        const float gains[4] = { 1.0f, 0.001f, 0.8f, -0.8f };
        const auto signal = noise (11, false), other = noise (23, false);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < n; ++i)
                ring.setSample (ch, i, gains[ch] * (ch == 3 ? signal (2, i) + 0.01f * other (0, i) : signal (ch, i)));
        Probe::analyse (a.view);

        std::vector<std::vector<float>> spectra (4, std::vector<float> ((size_t) n + 2));
        RealTransform real (13);
        for (int ch = 0; ch < 4; ++ch)
            SpectrumView::transform (real, ring.getReadPointer (ch), 0, Probe::window (a.view).data(),
                                     spectra[(size_t) ch].data());
        const float* const channels[4] = { spectra[0].data(), spectra[1].data(), spectra[2].data(), spectra[3].data() };
        // Within float rounding of the loudest trace: a pair's split and the real transforms'
        // sum and difference both round relative to the louder member.
        std::vector<std::vector<double>> expected (4, std::vector<double> ((size_t) bins));
        std::vector<float> squared ((size_t) bins);
        double loudest = 0.0;
        for (const int t : c.traces)
        {
            SpectrumView::tracePowers ((int) c.view, (int) c.source, t, channels, bins, squared.data());
            for (int k = 0; k < bins; ++k)
            {
                const double want = squared[(size_t) k] * SpectrumView::binScale (k, n, Probe::windowSum (a.view));
                expected[(size_t) t][(size_t) k] = want;
                loudest = std::max (loudest, want);
            }
        }
        for (const int t : c.traces)
        {
            double worst = 0.0;
            for (int k = 0; k < bins; ++k)
                worst = std::max (worst,
                                  std::abs (Probe::powers (a.view, t)[(size_t) k] - expected[(size_t) t][(size_t) k]));
            EXPECT_LT (worst, 1e-6 * loudest) << "view " << c.view << ", source " << c.source << ", trace " << t;
        }
    }
}

TEST (SpectrumAnalysis, FirstAnalysisOnTheNthFrameThenEveryHop)
{
    Analyser a;
    a.view.refresh();
    ASSERT_EQ (Probe::size (a.view), 8192);
    ASSERT_EQ (Probe::hop (a.view), 4096);
    auto& power = Probe::powers (a.view, 0)[100];

    power = 1.0f; // the first analysis after a reset takes the new power unaveraged
    a.feed (8191);
    EXPECT_FALSE (Probe::analysed (a.view));
    EXPECT_EQ (Probe::filled (a.view), 8191);
    a.feed (1);
    EXPECT_TRUE (Probe::analysed (a.view));
    EXPECT_EQ (power, 0.0f);
    EXPECT_EQ (Probe::sinceLast (a.view), 0);

    power = 1.0f;
    a.feed (4095);
    EXPECT_EQ (power, 1.0f);
    EXPECT_EQ (Probe::sinceLast (a.view), 4095);
    a.feed (1);
    EXPECT_LT (power, 0.01f);
    EXPECT_EQ (Probe::sinceLast (a.view), 0);

    // The hop follows "overlap" at the next refresh, without a reset.
    a.set (ParameterIds::overlap, 75.0f);
    power = 1.0f;
    a.feed (2047);
    EXPECT_EQ (power, 1.0f);
    a.feed (1);
    EXPECT_LT (power, 0.1f);
    EXPECT_TRUE (Probe::analysed (a.view));
}

TEST (SpectrumAnalysis, AveragingCoefficientsOfTheThreeExamples)
{
    struct Case
    {
        int order;
        float overlap, average;
        double expected;
    };
    const Case cases[] = { { 2, 50.0f, 0.05f, 0.000386 }, { 4, 50.0f, 0.3f, 0.00530 }, { 0, 75.0f, 0.05f, 0.374 } };
    for (const auto& c : cases)
    {
        Analyser a;
        a.set (ParameterIds::fftOrder, (float) c.order);
        a.set (ParameterIds::overlap, c.overlap);
        a.set (ParameterIds::average, c.average);
        a.view.refresh();
        const int n = Probe::size (a.view), hop = Probe::hop (a.view);
        a.feed (n); // the first analysis, of silence
        ASSERT_TRUE (Probe::analysed (a.view));
        Probe::powers (a.view, 0)[10] = 1.0f;
        a.feed (hop);
        const double measured = Probe::powers (a.view, 0)[10];
        const double exact = std::exp (hop * std::log (0.01) / (c.average * 48000.0));
        EXPECT_NEAR (measured, exact, exact * 1e-5) << "N " << n;
        EXPECT_NEAR (measured, c.expected, c.expected * 0.005) << "N " << n;
    }
}

TEST (SpectrumAnalysis, FreezeKeepsTheTracesAndRestartsTheHopCount)
{
    Analyser a;
    a.feed (8192 + 4096 * 2, Analyser::sine (1000.0, 48000.0, 0.5f));
    const auto before = Probe::levels (a.view, 0);

    a.set (ParameterIds::freeze, 1.0f);
    a.feed (4096 * 3 + 100); // silence would pull the traces down if analyses ran
    EXPECT_EQ (Probe::levels (a.view, 0), before);
    EXPECT_EQ (Probe::sinceLast (a.view), 100); // restarted at every due point
    EXPECT_TRUE (Probe::analysed (a.view));

    a.set (ParameterIds::freeze, 0.0f);
    a.feed (4096 - 101);
    EXPECT_EQ (Probe::levels (a.view, 0), before);
    a.feed (1);
    // The averaging goes on from the frozen powers: silence in the ring scales them by the coefficient.
    const float coefficient = std::exp (4096.0f * std::log (0.01f) / (0.05f * 48000.0f));
    EXPECT_NEAR (Probe::levels (a.view, 0)[171], before[171] + 10.0f * std::log10 (coefficient), 0.01f);
}

TEST (SpectrumAnalysis, OverflowResetsOnceAndDropsSeenFollowsTheCounter)
{
    Analyser a;
    a.feed (8192, Analyser::sine (1000.0, 48000.0));
    ASSERT_TRUE (Probe::analysed (a.view));

    a.host.run (1.0); // nobody reads: the feed overflows
    const auto drops = (uint64_t) a.host.processor.analysisDrops.load();
    ASSERT_GT (drops, 0u);
    a.view.refresh();
    EXPECT_EQ (Probe::dropsSeen (a.view), drops);
    EXPECT_FALSE (Probe::analysed (a.view));
    EXPECT_EQ (Probe::filled (a.view), 0); // the queued audio was thrown away
    EXPECT_TRUE (allAt (Probe::levels (a.view, 0), 4097, -120.0f));

    a.feed (8000);
    EXPECT_EQ (Probe::filled (a.view), 8000); // no second reset
    EXPECT_EQ (Probe::dropsSeen (a.view), drops);
}

TEST (SpectrumAnalysis, ABadSampleFromUpstreamStartsAfreshAndCleanAudioBringsTheTraceBack)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 1e20f })
    {
        SCOPED_TRACE (bad);
        Analyser a;
        const auto tone = Analyser::sine (1000.0, 48000.0, 0.5f);
        a.feed (8192, tone);
        ASSERT_TRUE (Probe::analysed (a.view));
        const float clean = Probe::levels (a.view, 0)[171];

        a.feed (4096, [&] (int channel, int64_t frame) {
            return channel == 0 && frame == 8192 + 1000 ? bad : tone (channel, frame);
        });
        EXPECT_FALSE (Probe::analysed (a.view)) << "the block was counted as lost";

        a.feed (8192, tone);
        ASSERT_TRUE (Probe::analysed (a.view));
        const auto& levels = Probe::levels (a.view, 0);
        EXPECT_TRUE (std::all_of (levels.begin(), levels.begin() + 4097, [] (float v) { return std::isfinite (v); }));
        EXPECT_NEAR (levels[171], clean, 0.5f);
    }
}

TEST (SpectrumAnalysis, ChangingTheFftOrderRebuildsAndWaitsForNNewFrames)
{
    Analyser a;
    a.feed (8192 * 2, Analyser::sine (1000.0, 48000.0));
    ASSERT_TRUE (Probe::analysed (a.view));

    a.set (ParameterIds::fftOrder, 4.0f);
    a.view.refresh();
    EXPECT_EQ (Probe::size (a.view), 32768);
    EXPECT_FALSE (Probe::analysed (a.view));
    EXPECT_TRUE (allAt (Probe::levels (a.view, 0), SpectrumView::maxBins, -120.0f));
    a.feed (32767, Analyser::sine (1000.0, 48000.0));
    EXPECT_FALSE (Probe::analysed (a.view));
    a.feed (1, Analyser::sine (1000.0, 48000.0));
    EXPECT_TRUE (Probe::analysed (a.view));
}

TEST (SpectrumAnalysis, ChangingTheMidSideSourceResetsInEveryView)
{
    for (int view = 0; view < 3; ++view)
    {
        Analyser a;
        a.set (ParameterIds::view, (float) view);
        a.feed (8192, noise (3, false));
        ASSERT_TRUE (Probe::analysed (a.view));
        a.set (ParameterIds::msSource, 1.0f);
        a.view.refresh();
        EXPECT_FALSE (Probe::analysed (a.view)) << "view " << view;
        EXPECT_TRUE (allAt (Probe::levels (a.view, 0), 4097, -120.0f)) << "view " << view;
    }
}

TEST (SpectrumAnalysis, AllFourTracesOfTheMixAndReferenceMidAndSide)
{
    Analyser a;
    a.set (ParameterIds::view, 2.0f);
    // left only: the mix mid and side carry the same power, the reference nothing
    a.feed (8192, [] (int channel, int64_t i) { return channel == 0 ? (float) std::sin (0.13 * (double) i) : 0.0f; });
    const auto& mid = Probe::levels (a.view, 0);
    const auto& side = Probe::levels (a.view, 1);
    const int peak = (int) (std::max_element (mid.begin(), mid.begin() + 4097) - mid.begin());
    EXPECT_NEAR (mid[(size_t) peak], side[(size_t) peak], 1e-4f);
    EXPECT_NEAR (mid[(size_t) peak], -6.0f, 1.5f); // half the amplitude of a full-scale sine
    EXPECT_TRUE (allAt (Probe::levels (a.view, 2), 4097, -120.0f));
    EXPECT_TRUE (allAt (Probe::levels (a.view, 3), 4097, -120.0f));
}

TEST (SpectrumAnalysis, ARateChangeRebuilds)
{
    Analyser a;
    a.feed (8192, Analyser::sine (1000.0, 48000.0));
    ASSERT_TRUE (Probe::analysed (a.view));
    EXPECT_EQ (Probe::rate (a.view), 48000.0);

    a.setRate (44100.0);
    a.view.refresh();
    EXPECT_EQ (Probe::rate (a.view), 44100.0);
    EXPECT_FALSE (Probe::analysed (a.view));
    EXPECT_EQ (Probe::filled (a.view), 0);
}

TEST (SpectrumAnalysis, PeakHoldKeepsTheMaximumSinceTheLastReset)
{
    Analyser a;
    a.feed (8192 * 2, Analyser::sine (1000.0, 48000.0, 0.5f));
    a.feed (48000); // silence: the level falls, the hold stays
    const int bin = (int) std::round (1000.0 * 8192 / 48000.0);
    EXPECT_LT (Probe::levels (a.view, 0)[(size_t) bin], -100.0f);
    EXPECT_NEAR (Probe::holds (a.view, 0)[(size_t) bin], 20.0f * std::log10 (0.5f), 2.0f);
    a.view.reset();
    EXPECT_EQ (Probe::holds (a.view, 0)[(size_t) bin], -120.0f);
}

TEST (SpectrumAnalysis, AnalysesWithoutAllocatingOrLocking)
{
    if (! RealtimeGuard::available())
        GTEST_SKIP() << "the allocation counter is off in sanitizer builds";
    for (int view = 0; view < 3; ++view)
        for (int order = 0; order < 5; ++order)
        {
            Analyser a;
            a.set (ParameterIds::view, (float) view);
            a.set (ParameterIds::fftOrder, (float) order);
            a.feed (65536, noise (1, false)); // builds the transform and grows the feed's buffer

            RealtimeCounts counts;
            {
                RealtimeGuard guard;
                Probe::analyse (a.view);
                counts = guard.counts();
            }
            EXPECT_TRUE (counts.clean()) << "view " << view << ", order " << order << ": " << counts.allocations
                                         << " allocations, " << counts.frees << " frees, " << counts.locks << " locks, "
                                         << counts.sleeps << " sleeps";
        }
}

TEST (SpectrumAnalysis, TransformsWithTheFftwEngine)
{
    Analyser a;
    a.view.refresh();
    // The view's transform loads the shared FFTW library and keeps it loaded.
    void* fftw = dlopen ("libfftw3f.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE (fftw, nullptr) << "the view fell back to JUCE's own, much slower FFT";
    if (fftw != nullptr)
        dlclose (fftw);
}
