/*
 * Plays synthetic mix and reference pairs through the loudness matcher and checks the gains and
 * status it decides on, with libebur128 as an independent measure of the weighted power. After
 * prepare, feed passes the audio to measure block by block, which fills a window of up to three
 * seconds. decide then combines that window with the levels of the last block and the true peaks
 * supplied by the caller. The window and filter states persist between feeds, so tests that reuse
 * one matcher call restart first.
 */
#include "processor/LoudnessMatch.h"
#include "support/AudioFixtures.h"
#include "support/RealtimeGuard.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Minus infinity stands for a true peak that is not known. For the reference it sets no headroom
// limit; for the mix it makes the safe comparison use the block peak.
constexpr double noPeak = -std::numeric_limits<double>::infinity();

float gainOf (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

// Drives the measurement like the processing block does, in blocks; returns the last block's levels.
LoudnessMatch::BlockLevels feed (LoudnessMatch& match, const juce::AudioBuffer<float>& mix,
                                 const juce::AudioBuffer<float>& ref, int blockSize = 512)
{
    // Only the last block's levels are kept, because decide looks at them to see whether both
    // sides are still audible at the moment of the request.
    LoudnessMatch::BlockLevels last;
    for (int start = 0; start < mix.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: three seconds at 48 kHz in blocks of 512 end with 128
        // samples.
        const int n = juce::jmin (blockSize, mix.getNumSamples() - start);
        last = match.measure (mix.getReadPointer (0, start), mix.getReadPointer (1, start),
                              ref.getReadPointer (0, start), ref.getReadPointer (1, start), n);
    }
    return last;
}

// The buffer is taken by value, so the caller's audio keeps its level and can serve as the other
// side of the pair.
juce::AudioBuffer<float> scaled (juce::AudioBuffer<float> audio, double db)
{
    audio.applyGain (gainOf (db));
    return audio;
}

// libebur128's loudness of the last three seconds of a stereo buffer.
double shortTermLufs (const juce::AudioBuffer<float>& audio, double rate)
{
    // Short-term mode is what makes the library keep the three-second window, the same length as
    // the matcher's.
    ebur128_state* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_S);
    std::vector<float> frames ((size_t) audio.getNumSamples() * 2);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            frames[(size_t) i * 2 + (size_t) ch] = audio.getSample (ch, i);
    ebur128_add_frames_float (state, frames.data(), (size_t) audio.getNumSamples());
    double lufs = 0.0;
    ebur128_loudness_shortterm (state, &lufs);
    ebur128_destroy (&state);
    return lufs;
}

double powerLufs (double meanPower)
{
    // The BS.1770 loudness formula. It expects a power that is already K-weighted and summed over
    // both channels; a power of 1 gives -0.691 LUFS.
    return -0.691 + 10.0 * std::log10 (meanPower);
}
} // namespace

class LoudnessMatchTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;

    void SetUp() override { match.prepare (rate); }

    // Three seconds of pink noise on the mix and the same noise offset by refOffsetDb on the
    // reference; the louder side peaks at 0.5.
    LoudnessMatch::BlockLevels playNoise (double refOffsetDb, double seconds = 3.0)
    {
        const auto noise = fixtures::pinkNoise (rate, seconds, 0.5f);
        // Only a louder reference lowers the mix: at +4 the mix drops by 4 dB and the reference
        // returns to the 0.5 peak, at -6 the mix stays and the reference drops.
        const auto mix = scaled (noise, juce::jmin (0.0, -refOffsetDb));
        return feed (match, mix, scaled (mix, refOffsetDb));
    }

    LoudnessMatch match;
};

struct MatchCase
{
    const char* name;
    // The true peaks are handed to decide as given and not measured from the noise, so a case can
    // combine any peak with any offset.
    double refOffsetDb, refTruePeak;
    bool safe;
    double mixTruePeak;
    float trim, mixTrim;
    MatchStatus status;
};

TEST_F (LoudnessMatchTest, MatchesTheReferenceToTheMix)
{
    // The reference may rise to -1 dBTP. In the first case it needs +6 dB but peaks at -3, so it
    // gets only +2. Safe comparison keeps that +2 and lowers the mix by the missing 4 dB, so the
    // pair is matched. In the -60 case the wanted gain is clamped to +30 and a 40 dBTP peak would
    // call for 71 dB of reduction; the floor stops it at 60, leaving 30 - 60 = -30 for the
    // reference.
    const MatchCase cases[] = {
        { "6 dB quieter, -3 dBTP: limited by headroom", -6.0, -3.0, false, noPeak, 2.0f, 0.0f,
          MatchStatus::headroomLimited },
        { "the same with safe comparison, mix at -0.5 dBTP", -6.0, -3.0, true, -0.5, 2.0f, -4.0f,
          MatchStatus::matched },
        { "4 dB louder", 4.0, -3.0, false, noPeak, -4.0f, 0.0f, MatchStatus::matched },
        { "within 0.05 dB of the headroom counts as matched", -6.0, -6.97, false, noPeak, 5.97f, 0.0f,
          MatchStatus::matched },
        { "45 dB quieter: gain clamped to +30", -45.0, noPeak, false, noPeak, 30.0f, 0.0f, MatchStatus::matched },
        { "45 dB louder: gain clamped to -30", 45.0, -3.0, false, noPeak, -30.0f, 0.0f, MatchStatus::matched },
        { "safe reduction floors at -60", -45.0, 40.0, true, -0.5, -30.0f, -60.0f, MatchStatus::matched },
        { "safe with room on both sides lowers nothing", -6.0, -20.0, true, -12.0, 6.0f, 0.0f, MatchStatus::matched },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The matcher is shared by the whole table, so the previous case's window has to go first.
        match.restart();
        const auto block = playNoise (c.refOffsetDb);
        const auto outcome = match.decide (true, true, block, c.refTruePeak, c.safe, c.mixTruePeak);
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_NEAR (outcome.trim, c.trim, 0.01);
        EXPECT_NEAR (outcome.mixTrim, c.mixTrim, 0.01);
    }
}

TEST_F (LoudnessMatchTest, SafeComparisonFallsBackToTheBlockPeakWithoutAMeteredTruePeak)
{
    // A full-scale 1 kHz sine peaks at exactly 1 in every block: the mix needs 1 dB of room.
    const auto mix = fixtures::sine (rate, 3.0, 1000.0, 1.0f);
    const auto block = feed (match, mix, scaled (mix, -6.0));
    EXPECT_FLOAT_EQ (block.mixPeak, 1.0f);
    EXPECT_NEAR (block.refPeak, gainOf (-6.0), 1e-6);

    // The reference has ample room, -20 + 6 = -14 dBTP, so the mix alone sets the reduction: its
    // block peak of 0 dB must come down to -1. The reference gives up the same 1 dB, and 6 becomes
    // 5.
    const auto outcome = match.decide (true, true, block, -20.0, true, noPeak);
    EXPECT_EQ (outcome.status, MatchStatus::matched);
    EXPECT_NEAR (outcome.mixTrim, -1.0f, 0.01);
    EXPECT_NEAR (outcome.trim, 5.0f, 0.01);
}

struct RefusalCase
{
    const char* name;
    bool haveStream, isPlaying;
    double seconds;
    bool silentMixEnd, silentRefEnd; // the last quarter second silent
    MatchStatus status;
};

TEST_F (LoudnessMatchTest, RefusesWithoutEnoughAudibleMeasurement)
{
    const RefusalCase cases[] = {
        { "no stream", false, true, 3.0, false, false, MatchStatus::refused },
        { "host stopped", true, false, 3.0, false, false, MatchStatus::refused },
        { "under 2.9 s", true, true, 2.85, false, false, MatchStatus::refused },
        { "exactly 2.9 s is enough", true, true, 2.9, false, false, MatchStatus::matched },
        { "mix silent in the last block", true, true, 3.0, true, false, MatchStatus::refused },
        { "reference silent in the last block", true, true, 3.0, false, true, MatchStatus::refused },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        match.restart();
        auto mix = fixtures::pinkNoise (rate, c.seconds, 0.5f);
        // Copied before anything is cleared, so silencing one side leaves the other playing.
        auto ref = scaled (mix, -3.0);
        // Long enough for the K-weighting to ring out; the window as a whole stays loud.
        const int quiet = (int) (rate / 4), start = mix.getNumSamples() - quiet;
        if (c.silentMixEnd)
            mix.clear (start, quiet);
        if (c.silentRefEnd)
            ref.clear (start, quiet);

        const auto block = feed (match, mix, ref);
        // With the reference peaking at -10, the +3 dB it needs fits easily, so headroom cannot
        // affect the status of the case that is long enough.
        EXPECT_EQ (match.decide (c.haveStream, c.isPlaying, block, -10.0, false, noPeak).status, c.status);
    }
}

TEST_F (LoudnessMatchTest, RefusesAWindowThatIsSilentButForItsLastBlock)
{
    // The last 240 samples are loud enough as a block (power ~3e-7), but spread over three
    // seconds they stay below the window's silence threshold.
    juce::AudioBuffer<float> audio (2, (int) (3 * rate));
    audio.clear();
    // 240 samples are five full cycles of the 1 kHz tone and exactly one block in the feed below.
    // Spread over the window's 600 blocks, about 3e-7 becomes about 5e-10.
    const int tail = 240, start = audio.getNumSamples() - tail;
    for (int i = 0; i < tail; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, start + i,
                             5e-4f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate));

    const auto block = feed (match, audio, audio, tail);
    // Both blocks have to be audible on their own, otherwise the refusal could come from the
    // last-block check and say nothing about the window.
    ASSERT_GT (block.mixBlockPower, 1e-7);
    ASSERT_GT (block.refBlockPower, 1e-7);
    EXPECT_LT (match.mixMeanPower, 1e-9);
    EXPECT_EQ (match.decide (true, true, block, -10.0, false, noPeak).status, MatchStatus::refused);
}

TEST_F (LoudnessMatchTest, WindowHoldsOnlyTheLastThreeSeconds)
{
    // Two seconds with the reference 12 dB louder, then four with it 6 dB quieter.
    const auto noise = fixtures::pinkNoise (rate, 6.0, 0.5f, 3);
    auto ref = scaled (noise, -6.0);
    // The reference is already 6 dB down, so +18 makes these two seconds 12 dB louder than the
    // mix.
    ref.applyGain (0, (int) (2 * rate), gainOf (18.0));
    const auto block = feed (match, noise, ref);
    // The count stops at the window's capacity, 144000 samples, although 288000 were fed. The
    // window then starts one second after the level change, so any trace of the loud part would
    // pull the trim away from 6.
    EXPECT_EQ (match.windowCount, (int) (3 * rate));
    EXPECT_NEAR (match.decide (true, true, block, noPeak, false, noPeak).trim, 6.0f, 0.01);
}

TEST_F (LoudnessMatchTest, RestartStartsAFreshMeasurement)
{
    const auto noise = fixtures::pinkNoise (rate, 3.0, 0.5f, 5);
    const auto ref = scaled (noise, -6.0);
    // The roles are swapped in this first run, so anything surviving the restart would push the
    // later measurement the wrong way.
    feed (match, ref, noise);
    match.restart();
    EXPECT_EQ (match.windowCount, 0);
    EXPECT_EQ (match.mixMeanPower, 0.0);

    // After the restart the same audio measures exactly as on a new instance: window, sums
    // and filter states are all clear.
    LoudnessMatch fresh;
    fresh.prepare (rate);
    const auto block = feed (match, noise, ref);
    feed (fresh, noise, ref);
    // Exact equality is meant: the same samples in the same blocks from cleared states go through
    // the same arithmetic.
    EXPECT_EQ (match.mixMeanPower, fresh.mixMeanPower);
    EXPECT_EQ (match.refMeanPower, fresh.refMeanPower);
    EXPECT_EQ (match.decide (true, true, block, noPeak, false, noPeak).status, MatchStatus::matched);
}

struct WeightingCase
{
    double rate;
    double frequency; // 0: pink noise
};

TEST (LoudnessMatch, KWeightedPowerAgreesWithLibebur128)
{
    const WeightingCase cases[] = {
        { 48000.0, 0.0 },     { 44100.0, 0.0 },    { 96000.0, 0.0 },     { 48000.0, 40.0 },
        { 48000.0, 100.0 },   { 48000.0, 1000.0 }, { 48000.0, 2000.0 },  { 48000.0, 4000.0 },
        { 48000.0, 12000.0 }, { 44100.0, 100.0 },  { 44100.0, 10000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz at " << c.rate);
        // At 3.5 seconds the audio is longer than the window, so both meters have dropped the
        // start-up of their filters and cover the same last three seconds.
        const auto mix = c.frequency > 0.0 ? fixtures::sine (c.rate, 3.5, c.frequency, 0.3f)
                                           : fixtures::pinkNoise (c.rate, 3.5, 0.8f, 11);
        const auto ref = fixtures::pinkNoise (c.rate, 3.5, 0.2f, 12);
        LoudnessMatch match;
        match.prepare (c.rate);
        feed (match, mix, ref);
        // 0.01 LU corresponds to a power difference of roughly 0.23 percent, tight enough to show
        // a filter that is slightly off at one rate or frequency.
        EXPECT_NEAR (powerLufs (match.mixMeanPower), shortTermLufs (mix, c.rate), 0.01);
        EXPECT_NEAR (powerLufs (match.refMeanPower), shortTermLufs (ref, c.rate), 0.01);
    }
}

TEST_F (LoudnessMatchTest, NeverAllocatesOrLocksOnTheAudioThread)
{
    if (! RealtimeGuard::available())
        GTEST_SKIP() << "allocation counting needs the plain allocator";

    // The buffers are made before the guard starts, since building them allocates.
    const auto mix = fixtures::pinkNoise (rate, 4.0, 0.5f);
    const auto ref = scaled (mix, -6.0);
    RealtimeCounts counts;
    int statuses = 0;
    {
        RealtimeGuard guard;
        match.restart();
        const auto block = feed (match, mix, ref); // wraps the ring
        // These two calls repeat the first two rows of the matching table, so one is limited by
        // headroom and the other matched. Their statuses are summed to keep expectations out of
        // the guarded scope.
        statuses += (int) match.decide (true, true, block, -3.0, false, noPeak).status;
        statuses += (int) match.decide (true, true, block, -3.0, true, -0.5).status;
        match.restart();
        counts = guard.counts();
    }
    // 4 is the sum of the numeric values of those two statuses, so renumbering MatchStatus means
    // changing it here.
    EXPECT_EQ (statuses, 4);
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees, " << counts.locks
                                 << " locks, " << counts.sleeps << " sleeps";
}
