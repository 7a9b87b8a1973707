#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace
{
constexpr double rate = 48000.0;

// Uses the same seed, 3, as most mixes below, so file and mix are the same noise at different
// peaks: 0.25 against 0.5 is 6.02 dB. A failed write is only an EXPECT, because a fatal assertion
// cannot return from a function that has a result.
juce::File writeNoise (const fixtures::TempFolder& temp, const char* name, float peak, double seconds = 10.0)
{
    const auto file = temp.file (name);
    EXPECT_TRUE (fixtures::writeAudio (file, fixtures::pinkNoise (rate, seconds, peak, 3), rate, 32));
    return file;
}

// Processes whole blocks only, so up to one block less than asked: with 512 frames, 1.0 s gives 93
// blocks or 0.992 s, and 0.02 s gives a single block. The tolerances of 0.02 s on metered times
// allow for this.
void processNoise (Host& host, const juce::AudioBuffer<float>& mix, double seconds)
{
    juce::AudioBuffer<float> block (2, host.blockSize);
    const int frames = (int) (seconds * rate);
    for (int done = 0; done + host.blockSize <= frames; done += host.blockSize)
    {
        // The mix is read at the play head, so it follows jumps and stays in line with a reference
        // file. The remainder keeps a full block within the buffer and makes a short mix repeat;
        // the mix must be longer than one block.
        const int start = (int) std::llround (host.head.seconds * rate) % (mix.getNumSamples() - host.blockSize);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, mix, ch, start, host.blockSize);
        host.process (block);
    }
}

TEST (AnalysisFeed, ReadsAtMost8192FramesAtATime)
{
    Host host (rate, 500);
    const ReferenceProcessor::AnalysisReader reader (host.processor);
    host.run (20000.0 / rate); // 40 blocks of 500
    juce::AudioBuffer<float> out;
    std::vector<int> reads;
    while (host.processor.readAnalysis (out))
    {
        EXPECT_EQ (out.getNumChannels(), 4);
        reads.push_back (out.getNumSamples());
    }
    EXPECT_EQ (reads, (std::vector<int> { 8192, 8192, 3616 }));
}

TEST (AnalysisFeed, CountsADropOncePerBlockThatDidNotFit)
{
    Host host (rate, 512);
    const ReferenceProcessor::AnalysisReader reader (host.processor);
    host.run (63 * 512 / rate); // 63 blocks fill 32256 of the 32767 free frames
    EXPECT_EQ (host.processor.analysisDrops.load(), 0);
    host.run (3 * 512 / rate);
    EXPECT_EQ (host.processor.analysisDrops.load(), 3);
}

TEST (AnalysisFeed, CarriesTheTrimmedReferenceWhileAIsHeard)
{
    fixtures::TempFolder temp;
    Host host;
    ASSERT_TRUE (host.load (0, writeNoise (temp, "ref.wav", 0.5f)));
    host.processor.setTrim (0, -6.0f);
    host.head.seconds = 1.0;
    const ReferenceProcessor::AnalysisReader reader (host.processor);
    juce::AudioBuffer<float> out;
    while (host.processor.readAnalysis (out)) {}

    auto mix = fixtures::pinkNoise (rate, 1.0, 0.3f, 11);
    processNoise (host, mix, 0.1);
    ASSERT_TRUE (host.processor.readAnalysis (out));

    const auto reference = host.processor.stream (0);
    const auto g = std::pow (10.0f, -6.0f / 20.0f);
    for (int i = 0; i < out.getNumSamples(); i += 97)
    {
        float frame[2];
        reference->mapped->getSample (48000 + i, frame);
        ASSERT_NEAR (out.getSample (2, i), frame[0] * g, 1e-6f) << i;
        ASSERT_NEAR (out.getSample (3, i), frame[1] * g, 1e-6f) << i;
    }
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
}

TEST (AnalysisFeed, CopiesNothingWithoutAReaderAndStartsAfreshForTheFirst)
{
    Host host (rate, 512);
    host.run (10 * 512 / rate);
    juce::AudioBuffer<float> out;
    EXPECT_FALSE (host.processor.readAnalysis (out));

    std::optional<ReferenceProcessor::AnalysisReader> view;
    view.emplace (host.processor);
    host.run (4 * 512 / rate);
    ASSERT_TRUE (host.processor.readAnalysis (out));
    EXPECT_EQ (out.getNumSamples(), 4 * 512);

    host.run (3 * 512 / rate); // left in the feed when the view closes
    view.reset();
    host.run (5 * 512 / rate);
    const ReferenceProcessor::AnalysisReader reopened (host.processor);
    EXPECT_FALSE (host.processor.readAnalysis (out));
    host.run (2 * 512 / rate);
    ASSERT_TRUE (host.processor.readAnalysis (out));
    EXPECT_EQ (out.getNumSamples(), 2 * 512);
    EXPECT_EQ (host.processor.analysisDrops.load(), 0);
}

TEST (MeterHandOff, MetersTheUntreatedSidesAndRestartsOnJumps)
{
    fixtures::TempFolder temp;
    Host host;
    ASSERT_TRUE (host.load (0, writeNoise (temp, "ref.wav", 0.25f, 30.0)));
    auto mix = fixtures::pinkNoise (rate, 30.0, 0.5f, 3);
    // B is heard and trimmed by 12 dB here; if either reached the meters, the difference of 6.02
    // below would be off.
    host.setParameter (ParameterIds::ab, 1.0f);
    host.processor.setTrim (0, 12.0f); // the meters never see trims
    processNoise (host, mix, 4.0);
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (10000));
    auto before = host.processor.meters.read();
    EXPECT_NEAR (before.mix.seconds, 4.0, 0.02);
    // Same noise at half the amplitude: 6.02 dB apart, trims notwithstanding.
    EXPECT_NEAR (before.mix.integrated - before.reference.integrated, 6.02, 0.05);

    host.head.playing = false;
    host.run (0.1);
    // The jump happens while no audio is being metered, so it has to be noticed once playback
    // resumes. The 4 s from before must then be gone, leaving only the new second.
    host.head.seconds = 20.0; // relocated while stopped
    host.run (0.1);
    host.head.playing = true;
    processNoise (host, mix, 1.0);
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (10000));
    const auto after = host.processor.meters.read();
    EXPECT_NEAR (after.mix.seconds, 1.0, 0.02);
    EXPECT_NEAR (after.reference.seconds, 1.0, 0.02);

    // With the flag off the same kind of jump no longer restarts anything: 0.5 s is added to the
    // 1.0 s already measured.
    host.processor.resetOnSeek = false;
    host.head.seconds = 5.0;
    processNoise (host, mix, 0.5);
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (10000));
    EXPECT_NEAR (host.processor.meters.read().mix.seconds, 1.5, 0.02);
}

TEST (MeterHandOff, RestartsTheReferenceWhenItsSlotOrStreamChanges)
{
    fixtures::TempFolder temp;
    const auto first = writeNoise (temp, "first.wav", 0.25f), second = writeNoise (temp, "second.wav", 0.5f);
    auto mix = fixtures::pinkNoise (rate, 10.0, 0.5f, 3);
    struct Case
    {
        const char* what;
        bool emptySlots;
        std::function<void (Host&)> change;
    };
    // Three ways for the reference to become another one: a different loaded slot, a different
    // slot with nothing in either, and a new file in the slot that is playing. The empty case
    // shows that the reference's time runs and restarts without any stream.
    const Case cases[] = {
        { "another loaded slot", false, [] (Host& h) { h.setParameter (ParameterIds::slot, 1.0f); } },
        { "one empty slot for another", true, [] (Host& h) { h.setParameter (ParameterIds::slot, 2.0f); } },
        { "the playing slot reloaded", false, [&] (Host& h) { h.processor.loadReference (0, second, true); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Host host;
        if (c.emptySlots)
            host.setParameter (ParameterIds::slot, 1.0f);
        else
        {
            ASSERT_TRUE (host.load (0, first));
            ASSERT_TRUE (host.load (1, second));
        }
        processNoise (host, mix, 2.0);
        c.change (host);
        // Loading runs in the background. If the new stream arrived during the second played
        // below, the reference would restart late and show less than 1.0 s.
        ASSERT_TRUE (waitForLoads (host.processor));
        processNoise (host, mix, 1.0);
        ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (10000));
        const auto readings = host.processor.meters.read();
        EXPECT_NEAR (readings.mix.seconds, 3.0, 0.02);       // the mix goes on
        EXPECT_NEAR (readings.reference.seconds, 1.0, 0.02); // the reference starts over
    }
}

TEST (MeterHandOff, PublishesTheLastAudioWhenTheTransportStops)
{
    // 96 blocks of 512 frames: 1.024 s, past the last 50 ms publication at 1.0 s. Without a
    // publish on stop the readings would stay at 1.0 s until the transport moves again.
    Host host;
    host.run (96 * 512 / rate);
    host.head.playing = false;
    // One block with the transport stopped, since the processor learns of the stop only when it is
    // called again.
    host.run (512 / rate);
    const double played = 96.0 * 512.0 / rate;
    double seconds = 0.0;
    // Polls for up to about 10 s, as the publish comes from the worker at a time of its own. The
    // exact comparison only ends the wait early; the check afterwards allows for rounding.
    for (int waited = 0; waited < 10000 && seconds != played; waited += 2)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        seconds = host.processor.meters.read().mix.seconds;
    }
    EXPECT_DOUBLE_EQ (seconds, played);
    EXPECT_DOUBLE_EQ (host.processor.meters.read().reference.seconds, played);
}

TEST (Match, SetsTheReferenceTrimFromThreeSecondsOfPlayback)
{
    fixtures::TempFolder temp;
    Host host;
    ASSERT_TRUE (host.load (0, writeNoise (temp, "ref.wav", 0.25f, 30.0)));
    auto mix = fixtures::pinkNoise (rate, 30.0, 0.5f, 3); // the same noise, 6.02 dB louder
    // Starting at 2.0 s makes the play head pass 3 s before the first request, so a refusal shows
    // that time played counts and not the position.
    host.head.seconds = 2.0;

    processNoise (host, mix, 2.5);
    host.processor.matchRequested = true;
    processNoise (host, mix, 0.02);
    // Taking the status with exchange clears it, so the second request cannot pass or fail on the
    // answer to the first. About 2.5 s have been played here, and about 3.5 s at the second
    // request.
    EXPECT_EQ (host.processor.matchStatus.exchange (0), (int) MatchStatus::refused); // too early

    processNoise (host, mix, 1.0);
    host.processor.matchRequested = true;
    processNoise (host, mix, 0.02);
    EXPECT_EQ (host.processor.matchStatus.exchange (0), (int) MatchStatus::matched);
    EXPECT_NEAR (host.processor.trim (0), 6.02f, 0.05f);
    EXPECT_FLOAT_EQ (host.processor.mixTrim (0), 0.0f);
    EXPECT_FALSE (host.processor.matchRequested.load());

    host.processor.clearMatch();
    EXPECT_FLOAT_EQ (host.processor.trim (0), 0.0f);
}

// One bad sample from upstream, then clean audio: the match needs its usual three seconds again,
// no more, and matches as if nothing had happened.
TEST (Match, ComesBackThreeSecondsAfterABadSample)
{
    fixtures::TempFolder temp;
    const auto reference = writeNoise (temp, "ref.wav", 0.25f, 30.0);
    auto mix = fixtures::pinkNoise (rate, 30.0, 0.5f, 3); // the same noise, 6.02 dB louder
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e20f })
    {
        SCOPED_TRACE (bad);
        Host host;
        ASSERT_TRUE (host.load (0, reference));
        host.head.seconds = 2.0;
        processNoise (host, mix, 2.0);

        juce::AudioBuffer<float> block (2, host.blockSize);
        block.clear();
        block.setSample (1, 100, bad);
        host.process (block);
        EXPECT_GT (host.processor.analysisDrops.load(), 0) << "the spectrum hears of the lost block";

        processNoise (host, mix, 2.5);
        host.processor.matchRequested = true;
        processNoise (host, mix, 0.02);
        EXPECT_EQ (host.processor.matchStatus.exchange (0), (int) MatchStatus::refused) << "the bad block still counts";

        processNoise (host, mix, 0.6);
        host.processor.matchRequested = true;
        processNoise (host, mix, 0.02);
        EXPECT_EQ (host.processor.matchStatus.exchange (0), (int) MatchStatus::matched);
        EXPECT_NEAR (host.processor.trim (0), 6.02f, 0.05f);
    }
}

TEST (Match, SafeComparisonLowersBothSidesByTheMixTruePeak)
{
    // A mix that peaks above -1 dBTP against a quiet sine, whose true peak leaves it room: the
    // mix's true peak alone sets the shared reduction.
    fixtures::TempFolder temp;
    const auto file = temp.file ("sine.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, fixtures::sine (rate, 30.0, 1000.0, 0.1f), rate, 32));
    const auto mix = fixtures::pinkNoise (rate, 3.0, 0.95f, 3); // repeats: its peak plays before the match

    // Each call builds a new host, so the two runs share no meter state or trims. The peak is read
    // before the request and again after the block that carries it out, which brackets the value
    // the match used.
    auto match = [&] (bool safe, double& meteredBefore, double& meteredAfter) {
        Host host;
        EXPECT_TRUE (host.load (0, file));
        host.processor.safeComparison = safe;
        processNoise (host, mix, 3.5);
        EXPECT_TRUE (host.processor.meters.waitUntilCaughtUp (10000));
        meteredBefore = host.processor.meters.read().mix.truePeakMax;
        host.processor.matchRequested = true;
        processNoise (host, mix, 0.02);
        EXPECT_EQ (host.processor.matchStatus.load(), (int) MatchStatus::matched);
        EXPECT_TRUE (host.processor.meters.waitUntilCaughtUp (10000));
        meteredAfter = host.processor.meters.read().mix.truePeakMax;
        return std::make_pair (host.processor.trim (0), host.processor.mixTrim (0));
    };

    double before = 0.0, after = 0.0;
    const auto plain = match (false, before, after);
    EXPECT_FLOAT_EQ (plain.second, 0.0f);
    const auto [trim, mixTrim] = match (true, before, after);

    // The match read the meters between the two readings; the reduction is what that peak needs.
    ASSERT_GT (before, -1.0);
    // The maximum can only rise, so the peak used lies between the two readings, and the reduction
    // between -1 - after and -1 - before. A peak of +0.5 dBTP, for example, needs -1.5 dB.
    EXPECT_LE (mixTrim, -1.0 - before + 1e-4);
    EXPECT_GE (mixTrim, -1.0 - after - 1e-4);
    // The first run has no reduction, so its trim is the plain loudness difference; taking the
    // shared reduction off the second run's trim must give the same number.
    EXPECT_NEAR (trim - mixTrim, plain.first, 0.01); // B - A is still the loudness difference
}

TEST (Trims, AreClampedAndATrimThatIsNoNumberIsNone)
{
    fixtures::TempFolder temp;
    Host host;
    ASSERT_TRUE (host.load (0, writeNoise (temp, "ref.wav", 0.25f)));
    struct Case
    {
        float dB, stored;
    };
    const Case cases[] = { { 40.0f, 30.0f },
                           { -80.0f, -80.0f }, // as deep as a safe match goes
                           { -100.0f, -90.0f },
                           { -6.0f, -6.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f } };
    for (const auto& c : cases)
        for (int slot : { 0, 1 }) // with a stream and without
        {
            SCOPED_TRACE (testing::Message() << c.dB << " dB, slot " << slot);
            host.processor.setTrim (slot, c.dB);
            EXPECT_EQ (host.processor.trim (slot), c.stored);
        }

    // The last trim, NaN, leaves B audible at unity.
    host.head.seconds = 1.0;
    host.run (0.02);
    EXPECT_NEAR (host.processor.refPeakDb.load(), -12.0f, 6.0f);
}
} // namespace
