/*
 * Checks the listening chain by what comes out of it: band gain measured on steady sines, monitor
 * modes on single sample pairs, and allocations and locks counted while it runs. The usual order
 * is prepare for the rate, updateFilters for edges and slope, then band on samples or blocks.
 * Filter states carry over from one band call to the next, so the table-driven filter tests build
 * new chains for each case. Where leftover state is itself the subject, a played chain is compared
 * with a new one.
 */
#include "processor/ListeningChain.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Gain of channel 0's band filter for a steady sine, after the filters have settled: sample
// by sample, or block-wise in blocks of the given size as the processing block runs it.
double sineGainDb (ListeningChain& chain, double frequency, int blockSize = 0)
{
    // The first half second is discarded and the second is measured, 24000 samples each at 48 kHz.
    // The span holds whole cycles of the test frequencies, for example 500 cycles at 1000 Hz, so
    // no partial cycle biases the power.
    const int settle = (int) (chain.sampleRate / 2), span = (int) (chain.sampleRate / 2);
    std::vector<float> x ((size_t) (settle + span)), y;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / chain.sampleRate);
    // The filter works in place on the copy, leaving x as the input to compare with.
    y = x;
    // A block size of 0 means sample by sample; jmax turns it into a step of 1, without which the
    // loop would not advance.
    for (size_t start = 0; start < y.size(); start += (size_t) juce::jmax (1, blockSize))
    {
        // The last block is cut to what remains: 48000 samples in blocks of 333 end with one of
        // 48.
        if (blockSize == 0)
            y[start] = chain.band (0, y[start]);
        else
            chain.band (0, y.data() + start, (int) juce::jmin ((size_t) blockSize, y.size() - start));
    }
    // Both sums cover the same settled samples, so their length cancels in the ratio. They are
    // powers, hence 10 rather than 20 times the logarithm.
    double in = 0.0, out = 0.0;
    for (size_t i = (size_t) settle; i < x.size(); ++i)
    {
        in += (double) x[i] * x[i];
        out += (double) y[i] * y[i];
    }
    return 10.0 * std::log10 (out / in);
}

ListeningChain preparedChain (double rate)
{
    ListeningChain chain;
    chain.prepare (rate);
    return chain;
}
} // namespace

struct EdgeCase
{
    double rate;
    float low, high;
    float expectedLow, expectedHigh;
};

TEST (ListeningChain, ClampsTheBandEdgesToTheRate)
{
    // The low edge is held between 10 Hz and 0.45 x rate, the high edge between 1 Hz above the low
    // one and 0.499 x rate. The last case shows that the high edge follows the clamped low edge:
    // 22000 becomes 19845, so 19000 is raised to 19846, not to 22001.
    const EdgeCase cases[] = {
        { 48000.0, 5.0f, 20000.0f, 10.0f, 20000.0f },                                         // low floor
        { 48000.0, 1000.0f, 500.0f, 1000.0f, 1001.0f },                                       // never inverts
        { 48000.0, 22000.0f, 23900.0f, 21600.0f, 23900.0f },                                  // 0.45 x rate
        { 44100.0, 20.0f, 23900.0f, 20.0f, (float) (0.499 * 44100.0) },                       // ~22006 Hz
        { 44100.0, 22000.0f, 23900.0f, (float) (0.45 * 44100.0), (float) (0.499 * 44100.0) }, // 19845 Hz
        { 44100.0, 22000.0f, 19000.0f, (float) (0.45 * 44100.0), (float) (0.45 * 44100.0) + 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, low " << c.low << ", high " << c.high);
        auto chain = preparedChain (c.rate);
        chain.updateFilters (c.low, c.high, 1.0f);
        EXPECT_FLOAT_EQ (chain.lastLow, c.expectedLow);
        EXPECT_FLOAT_EQ (chain.lastHigh, c.expectedHigh);
        // Edges inside Nyquist give stable filters.
        EXPECT_TRUE (std::isfinite (sineGainDb (chain, 1000.0)));
    }
}

struct ResponseCase
{
    double rate;
    float slope, low, high;
    // Limits on the measured gain in dB; a minimum of -200 leaves the lower side practically open
    // where only enough attenuation matters.
    double frequency, minDb, maxDb;
};

TEST (ListeningChain, BandSoloMagnitudeOnSines)
{
    // For the single pair, a second-order Butterworth edge loses 10 log10(1 + 1/16), about 0.26
    // dB, one octave inside. At 2000 Hz both edges are one octave away, which adds up to about 0.5
    // dB and explains the range of -0.8 to -0.2. One octave outside it loses 10 log10(1 + 16),
    // about 12.3 dB.
    const ResponseCase cases[] = {
        // 48 dB/oct: -3 dB at the edges, at least 45 dB down one octave outside.
        { 48000.0, 1.0f, 1000.0f, 4000.0f, 2000.0, -0.2, 0.2 },
        { 48000.0, 1.0f, 1000.0f, 4000.0f, 1000.0, -3.3, -2.7 },
        { 48000.0, 1.0f, 1000.0f, 4000.0f, 4000.0, -3.3, -2.7 },
        { 48000.0, 1.0f, 1000.0f, 4000.0f, 500.0, -200.0, -45.0 },
        { 48000.0, 1.0f, 1000.0f, 4000.0f, 8000.0, -200.0, -45.0 },
        { 44100.0, 1.0f, 2500.0f, 6000.0f, 1250.0, -200.0, -45.0 },
        { 44100.0, 1.0f, 2500.0f, 6000.0f, 12000.0, -200.0, -45.0 },
        // 12 dB/oct: one Butterworth pair, about 12 dB down one octave out.
        { 48000.0, 0.0f, 1000.0f, 4000.0f, 2000.0, -0.8, -0.2 },
        { 48000.0, 0.0f, 1000.0f, 4000.0f, 1000.0, -3.3, -2.7 },
        { 48000.0, 0.0f, 1000.0f, 4000.0f, 4000.0, -3.3, -2.7 },
        { 48000.0, 0.0f, 1000.0f, 4000.0f, 500.0, -13.0, -11.5 },
        { 48000.0, 0.0f, 1000.0f, 4000.0f, 8000.0, -14.5, -12.5 },
    };
    for (const auto& c : cases)
    {
        for (int blockSize : { 0, 1024, 333 }) // sample by sample, then block-wise
        {
            SCOPED_TRACE (testing::Message() << "slope " << c.slope << ", " << c.frequency << " Hz at " << c.rate
                                             << ", blocks of " << blockSize);
            // Each block size gets its own chain, so no run starts from the states of the one
            // before.
            auto chain = preparedChain (c.rate);
            chain.updateFilters (c.low, c.high, c.slope);
            const double gain = sineGainDb (chain, c.frequency, blockSize);
            EXPECT_GE (gain, c.minDb);
            EXPECT_LE (gain, c.maxDb);
        }
    }
}

struct RebuildCase
{
    float startSlope, newLow, newSlope;
    // True when the change must leave the chain sounding exactly like one that has never played.
    bool clearsState;
};

TEST (ListeningChain, OnlyASlopeChangeClearsTheFilterStates)
{
    const RebuildCase cases[] = {
        { 1.0f, 200.0f, 0.0f, true },  { 0.0f, 200.0f, 1.0f, true },  { 1.0f, 300.0f, 1.0f, false }, // edge moved
        { 0.0f, 300.0f, 0.0f, false }, { 1.0f, 200.0f, 1.9f, false }, // same slope once truncated: nothing rebuilt
    };
    // The first samples after the change, on both channels.
    auto response = [] (ListeningChain& chain) {
        std::vector<float> out;
        for (int i = 0; i < 8; ++i)
            for (int ch = 0; ch < 2; ++ch)
                out.push_back (chain.band (ch, 0.25f));
        return out;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "slope " << c.startSlope << " -> " << c.newSlope << ", low " << c.newLow);
        // Neither chain is prepared here, so both run at the rate a new chain starts with.
        ListeningChain played;
        played.updateFilters (200.0f, 2000.0f, c.startSlope);
        // Fills the states of both channels with something other than silence; the phase offset
        // gives the channels different histories.
        for (int i = 0; i < 480; ++i)
            for (int ch = 0; ch < 2; ++ch)
                played.band (ch, (float) std::sin (0.13 * i + ch));
        played.updateFilters (c.newLow, 2000.0f, c.newSlope);

        ListeningChain fresh;
        // Set straight to the final edges and slope, this chain has the same filters as the played
        // one but no history.
        fresh.updateFilters (c.newLow, 2000.0f, c.newSlope);

        // Exact comparison is intended: equal filters with cleared states give identical samples,
        // while any remaining history shows up within the first eight.
        const bool same = response (played) == response (fresh);
        EXPECT_EQ (same, c.clearsState);
    }
}

struct MonitorCase
{
    // A plain int, so that values outside the enumeration, 5 and -1, can be tried as well.
    int mode;
    float left, right;
    float expectedLeft, expectedRight;
};

TEST (ListeningChain, MonitorModes)
{
    // Mid is half the sum and side half the difference, with the right output negated: 0.5 and
    // -0.25 give 0.125 on both sides for mid, and 0.375 and -0.375 for side.
    const MonitorCase cases[] = {
        { 0, 0.5f, -0.25f, 0.5f, -0.25f },                                   // Stereo
        { 1, 0.5f, -0.25f, 0.125f, 0.125f },                                 // Mono / Mid
        { 1, 0.5f, 0.5f, 0.5f, 0.5f },        { 2, 0.5f, 0.5f, 0.0f, 0.0f }, // Side of a mono source is silent
        { 2, 0.5f, 0.0f, 0.25f, -0.25f },                                    // Side of left only: +L/2, -L/2
        { 2, 0.5f, -0.25f, 0.375f, -0.375f }, { 3, 0.0f, 0.7f, 0.0f, 0.0f }, // Left of a right-only signal is silent
        { 3, 0.3f, 0.7f, 0.3f, 0.3f },        { 4, 0.3f, 0.7f, 0.7f, 0.7f }, // Right
        { 5, 0.3f, 0.7f, 0.3f, 0.7f },                                       // unknown modes leave the pair alone
        { -1, 0.3f, 0.7f, 0.3f, 0.7f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " on (" << c.left << ", " << c.right << ")");
        float left = c.left, right = c.right;
        ListeningChain::monitor ((MonitorMode) c.mode, left, right);
        EXPECT_FLOAT_EQ (left, c.expectedLeft);
        EXPECT_FLOAT_EQ (right, c.expectedRight);
    }
}

TEST (ListeningChain, NeverAllocatesOrLocksWhileFiltering)
{
    if (! RealtimeGuard::available())
        GTEST_SKIP() << "allocation counting needs the plain allocator";

    // Prepared before the guard exists, so only updateFilters, monitor and band are counted.
    auto chain = preparedChain (44100.0);
    RealtimeCounts counts;
    {
        RealtimeGuard guard;
        // Cycling through these covers moved edges, slope changes in both directions and the
        // clamps: at 44.1 kHz, 23900 comes down to about 22006, and the pair 5 and 1 becomes 10
        // and 11. Twenty blocks use each row four times.
        const float settings[][3] = {
            { 20, 20000, 1 }, { 60, 250, 1 }, { 60, 250, 0 }, { 2500, 23900, 0 }, { 5, 1, 1 }
        };
        for (int block = 0; block < 20; ++block)
        {
            const auto* s = settings[block % 5];
            chain.updateFilters (s[0], s[1], s[2]);
            float blockwise[2][64];
            for (int i = 0; i < 64; ++i)
            {
                float left = (float) std::sin (0.05 * i), right = -left;
                ListeningChain::monitor ((MonitorMode) (block % 5), left, right);
                blockwise[0][i] = left;
                blockwise[1][i] = right;
                left = chain.band (0, left);
                right = chain.band (1, right);
            }
            // The block version runs on the same chain right after the single-sample one, so both
            // paths are counted.
            chain.band (0, blockwise[0], 64);
            chain.band (1, blockwise[1], 64);
        }
        // Taken while the guard is still active; the expectation and its message come after its
        // scope, where they may allocate freely.
        counts = guard.counts();
    }
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees, " << counts.locks
                                 << " locks, " << counts.sleeps << " sleeps";
}
