#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
// The longest ramp has 60 * 48000 = 2,880,000 frames. That is below 2^22, so its values stay under
// 1.0, and well within the 24 bits a float holds exactly.
constexpr float rampScale = 1.0f / 4194304.0f; // 2^-22: frame k holds k * scale exactly

// A mono float file whose frame k holds k * 2^-22, so every output sample names its frame.
juce::File writeRamp (const fixtures::TempFolder& temp, const char* name, double fileRate, double seconds)
{
    juce::AudioBuffer<float> ramp (1, (int) (fileRate * seconds));
    for (int k = 0; k < ramp.getNumSamples(); ++k)
        ramp.setSample (0, k, (float) k * rampScale);
    const auto file = temp.file (name);
    // Written with 32 bits, as 16-bit samples would round away steps of 2^-22 and many frames
    // would look alike.
    EXPECT_TRUE (fixtures::writeAudio (file, ramp, fileRate, 32));
    return file;
}

// With the same value in every frame, the position does not matter and the output shows the gain
// directly.
juce::File writeConstant (const fixtures::TempFolder& temp, const char* name, float value, double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (rate * seconds));
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (audio.getWritePointer (ch), value, audio.getNumSamples());
    const auto file = temp.file (name);
    EXPECT_TRUE (fixtures::writeAudio (file, audio, rate, 32));
    return file;
}

// Listens to B and lets the 20 ms fade-in finish.
void listenToB (Host& host)
{
    host.setParameter (ParameterIds::ab, 1.0f);
    const bool playing = host.head.playing;
    // B is silent while the host is stopped, so playback is forced for 50 ms, well beyond the
    // fade, and the caller's state is then put back. The playhead's time is not restored; tests
    // that depend on it set their own.
    host.head.playing = true;
    host.run (0.05);
    host.head.playing = playing;
}

// The block starts cleared, so whatever it holds afterwards came from the reference and not from
// the input.
juce::AudioBuffer<float> processAt (Host& host, double seconds, int n = 512)
{
    host.head.seconds = seconds;
    juce::AudioBuffer<float> block (2, n);
    block.clear();
    host.process (block);
    return block;
}

class Playback : public ::testing::Test
{
protected:
    // A failed ASSERT here also skips the test body. The file lasts 60 s, which the cases for
    // looping the whole file and for playing past its end rely on.
    void SetUp() override
    {
        ASSERT_TRUE (host.load (0, writeRamp (temp, "ramp.wav", rate, 60.0)));
        listenToB (host);
    }

    // Expects the block to hold frames first, first + 1, ... (or silence where first < 0).
    static void expectFrames (const juce::AudioBuffer<float>& block, int64_t first)
    {
        // The comparison is exact from sample 0, so a jump or a new setting must hold at once,
        // without a fade. The mono file has to reach both channels.
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float expected = first < 0 ? 0.0f : (float) (first + i) * rampScale;
            ASSERT_EQ (block.getSample (0, i), expected) << "sample " << i;
            ASSERT_EQ (block.getSample (1, i), expected) << "sample " << i;
        }
    }

    fixtures::TempFolder temp;
    Host host;
};

TEST_F (Playback, ABlockLongerThanAnnouncedPlaysEveryFrameInItsPlace)
{
    // Announced: 512 frames. Sent: longer blocks, up to the 65536 frames that the buffers always
    // hold (a longer one passes through untouched, as a block the processor cannot take).
    double seconds = 2.0;
    for (const int n : { 1024, 4096, 65536 })
    {
        SCOPED_TRACE (n);
        const auto first = std::llround (seconds * rate);
        const auto block = processAt (host, seconds, n);
        int wrong = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                wrong += std::abs (block.getSample (ch, i) - (float) (first + i) * rampScale) > 0.5f * rampScale;
        EXPECT_EQ (wrong, 0);
        seconds += n / rate;
    }
}

TEST_F (Playback, FollowsTheHostTimelineWithOffsetAndSections)
{
    auto& p = host.processor;
    struct Case
    {
        const char* what;
        double offset;
        int section;
        bool loop;
        double hostTime;
        int64_t frame;
    };
    // The frame is (host time - offset) * 48000, wrapped when looping; -1 means silence. Build
    // runs from 30 to 45 s, so at 50 s it is 20 s past its start: 20 mod 15 = 5, which gives 35 s.
    // Looping the whole file at 70 s gives 70 mod 60 = 10 s. Section -1 selects none.
    const Case cases[] = {
        { "no offset", 0.0, -1, false, 10.0, 480000 },
        { "before the offset", 2.0, -1, false, 1.0, -1 },
        { "after the offset", 2.0, -1, false, 3.0, 48000 },
        { "negative offset", -10.0, -1, false, 0.0, 480000 },
        { "loop of Build at 50 s", 0.0, 2, true, 50.0, 35 * 48000 },
        { "before the loop plays on", 0.0, 2, true, 10.0, 10 * 48000 },
        { "section without loop", 0.0, 2, false, 50.0, 50 * 48000 },
        { "whole-file loop", 0.0, -1, true, 70.0, 10 * 48000 },
        { "past the end", 0.0, -1, false, 61.0, -1 },
    };
    p.editSection (0, 2, 30.0, 45.0, "Build");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.setOffset (0, c.offset);
        p.selectSection (0, c.section);
        p.setLoop (0, c.loop);
        expectFrames (processAt (host, c.hostTime), c.frame);
    }
}

TEST_F (Playback, StaysInStepAcrossAndWithinBlocks)
{
    host.head.seconds = 5.0;
    for (int n : { 512, 17, 1, 4096, 333 })
    {
        // Rounds to the nearest frame, because a time in seconds may lie a hair below the frame it
        // means and truncating would then give the frame before.
        const auto start = (int64_t) std::llround (host.head.seconds * rate);
        juce::AudioBuffer<float> block (2, n);
        block.clear();
        host.process (block);
        expectFrames (block, start);
    }
}

TEST_F (Playback, LoopWrapsInsideABlockAndTinyLoopsAreIgnored)
{
    auto& p = host.processor;
    p.editSection (0, 0, 1.0, 1.01, "Intro"); // 480 frames
    p.selectSection (0, 0);
    p.setLoop (0, true);
    // 1000 samples cross the loop's end twice: at 480 and at 960, after which 40 samples from
    // 48000 on remain.
    const auto block = processAt (host, 1.0, 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (block.getSample (0, i), (float) (48000 + i % 480) * rampScale) << i;

    p.editSection (0, 0, 1.0, 1.0 + 1.0 / rate, "Intro"); // one sample: no looping
    // Frame 96000 lies past the one-sample section. Hearing it shows that playback runs on instead
    // of repeating frame 48000.
    expectFrames (processAt (host, 2.0), 96000);
}

TEST_F (Playback, IsSilentWhileStoppedButFollowsThePlayhead)
{
    host.head.playing = false;
    host.processor.setOffset (0, 1.0);
    expectFrames (processAt (host, 7.0), -1);
    // The position is 7 s less the 1 s offset. It is not moved on by the block's length, as it
    // would be during playback.
    EXPECT_DOUBLE_EQ (host.processor.referencePosition.load(), 6.0);

    host.processor.setPlayHead (nullptr); // a host without a play head is a stopped host at 0
    expectFrames (processAt (host, 7.0), -1);
    // Time 0 less the 1 s offset lies before the file, yet the position reads 0 and not -1.
    EXPECT_DOUBLE_EQ (host.processor.referencePosition.load(), 0.0);
}

TEST_F (Playback, HostsThatReportOnlyChangesKeepBRolling)
{
    // The first block carries the position; later blocks carry none until the host relocates.
    expectFrames (processAt (host, 10.0), 480000);
    host.head.hasPosition = false;
    // The 0.0 passed here is hidden from the processor, which has to count on by itself: 480512,
    // 481024, 481536. Had it taken the time as 0, frame 0 would be heard.
    for (int b = 1; b <= 3; ++b)
        expectFrames (processAt (host, 0.0), 480000 + 512 * b);

    host.head.hasPosition = true;
    expectFrames (processAt (host, 20.0), 960000);
    host.head.playing = false;
    expectFrames (processAt (host, 20.0), -1);
    host.head.hasPosition = false;
    expectFrames (processAt (host, 0.0), -1); // still stopped
    // Blocks without a position do not move a stopped playhead on.
    EXPECT_DOUBLE_EQ (host.processor.referencePosition.load(), 20.0);
}

TEST_F (Playback, AHostTimeThatIsNoNumberCountsAsAbsent)
{
    // JUCE's VST3 wrapper divides the context's samples by its rate: 0/0 seconds without a
    // context, infinity from a host that leaves the rate at 0.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double seconds;
        juce::Optional<int64_t> samples;
        bool loop;
        int64_t frame;
    };
    const Case cases[] = {
        { "NaN seconds: the samples hold", nan, 480000, false, 480000 },
        { "infinite seconds: the samples hold", inf, 480000, true, 480000 },
        { "minus infinite seconds: the samples hold", -inf, 96000, false, 96000 },
        { "NaN seconds alone: time 0", nan, {}, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // No section is selected, so this loops the whole file. Wrapping an infinite or NaN time
        // would give NaN again, so such a time has to be dropped before the loop is applied.
        host.processor.setLoop (0, c.loop);
        host.head.samples = c.samples;
        expectFrames (processAt (host, c.seconds), c.frame);
        // While playing, the position is that of the block's end: for frame 480000 it is 480512 /
        // 48000, about 10.0107 s.
        EXPECT_DOUBLE_EQ (host.processor.referencePosition.load(), (double) (c.frame + 512) / rate);
    }

    // What the wrapper reports without a process context: stopped, 0 samples, 0/0 seconds.
    host.head.playing = false;
    host.head.samples = 0;
    expectFrames (processAt (host, nan), -1);
    EXPECT_DOUBLE_EQ (host.processor.referencePosition.load(), 0.0);
}

TEST (PlaybackRate, AStreamAtAnotherRatePlaysAtItsOwnSpeed)
{
    fixtures::TempFolder temp;
    Host host (44100.0);
    ASSERT_TRUE (host.load (0, writeRamp (temp, "ramp441.wav", 44100.0, 10.0)));
    ASSERT_NE (host.processor.stream (0)->mapped, nullptr);

    host.processor.prepareToPlay (rate, 512); // the host changes rate; the stream keeps its own
    // Comes after prepareToPlay, which starts B's fade-in over again.
    listenToB (host);
    const auto block = processAt (host, 2.0);
    for (int i = 0; i < 512; ++i)
    {
        // At 2 s the stream is at frame 88200, and each output sample moves it on by 44100 / 48000
        // = 0.91875 frames. On a ramp, a value between two frames is simply the position between
        // them, so two frames of tolerance are enough.
        const double position = 2.0 * 44100.0 + i * 44100.0 / rate;
        ASSERT_NEAR (block.getSample (0, i), (float) (position * rampScale), 2.0f * rampScale) << i;
    }
}

TEST (PassThrough, OfflineRenderAndNeutralSettingsReturnTheInputBitForBit)
{
    fixtures::TempFolder temp;
    Host host;
    ASSERT_TRUE (host.load (0, writeConstant (temp, "loud.wav", 0.5f, 5.0)));
    auto noise = fixtures::pinkNoise (rate, 0.2, 0.8f);

    auto check = [&] (const char* what) {
        SCOPED_TRACE (what);
        // 0.2 s are 9600 frames, which make 18 whole blocks; the remaining 384 are not used.
        for (int start = 0; start + 512 <= noise.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, start, 512);
            host.process (block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (block.getSample (ch, i), noise.getSample (ch, start + i));
        }
    };

    check ("A with neutral settings");
    host.setParameter (ParameterIds::ab, 1.0f);
    host.setParameter (ParameterIds::filter, 1.0f);
    host.setParameter (ParameterIds::monitor, (float) MonitorMode::side);
    host.processor.setTrim (0, -6.0f);
    // B, the solo, side listening and the trim would each change the sound, but an offline render
    // must ignore them from its first sample, with no fade out of them.
    host.processor.setNonRealtime (true);
    check ("bounce with B, solo and side listening on");
}

TEST (PassThrough, UnsupportedBlocksAreLeftAloneAndNotMetered)
{
    Host host (rate, 512);
    // One block has a channel too few, the other far more frames than the 512 prepared for. Going
    // over that number is not enough by itself to be refused: a later test plays 1024 frames after
    // preparing for 512.
    juce::AudioBuffer<float> mono (1, 512), huge (2, 70000);
    for (auto* b : { &mono, &huge })
        for (int ch = 0; ch < b->getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b->getWritePointer (ch), 0.25f, b->getNumSamples());
    host.processor.set (ParameterIds::monitor, (float) MonitorMode::left);
    host.process (mono);
    host.process (huge);
    EXPECT_EQ (mono.getMagnitude (0, 512), 0.25f);
    EXPECT_EQ (huge.findMinMax (1, 0, 70000), juce::Range<float> (0.25f, 0.25f));

    // The meters lag behind the audio. Without the wait, 0 seconds could just mean that they had
    // not got to the blocks yet.
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (5000));
    EXPECT_EQ (host.processor.meters.read().mix.seconds, 0.0);
}

TEST (PassThrough, LargerHostBlocksRaiseTheLimit)
{
    Host host (rate, 100000);
    juce::AudioBuffer<float> huge (2, 100000);
    huge.clear();
    host.processor.set (ParameterIds::monitor, (float) MonitorMode::left); // "Left": the right output repeats the left
    // A single sample on the left, with the right silent, so 0.5 on the right proves that a block
    // of this size was processed.
    huge.setSample (0, 10, 0.5f);
    host.process (huge);
    EXPECT_EQ (huge.getSample (1, 10), 0.5f);
}

TEST (PassThrough, ABlockBeforePrepareToPlayIsLeftAlone)
{
    // Some hosts process after a failed prepare, when nothing is sized yet.
    fixtures::TempFolder temp;
    ReferenceProcessor p;
    FakePlayHead head;
    head.seconds = 1.0;
    p.setPlayHead (&head);
    p.loadReference (0, writeConstant (temp, "up.wav", 0.5f, 5.0), false);
    ASSERT_TRUE (waitForLoads (p));
    p.set (ParameterIds::ab, 1.0f);
    p.set (ParameterIds::monitor, (float) MonitorMode::left);

    const auto noise = fixtures::pinkNoise (rate, 0.1, 0.5f);
    juce::AudioBuffer<float> block (2, 4096);
    for (int ch = 0; ch < 2; ++ch)
        block.copyFrom (ch, 0, noise, ch, 0, 4096);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (block.getSample (ch, i), noise.getSample (ch, i)) << ch << " " << i;

    // Once prepared, the same processor plays B.
    p.prepareToPlay (rate, 4096);
    block.clear();
    p.processBlock (block, midi);
    EXPECT_FLOAT_EQ (block.getSample (1, 4095), 0.5f);
    p.setPlayHead (nullptr);
}

TEST (BandSolo, TheBlockFiltersAsTheChainDoesSampleBySample)
{
    // The processing block runs the band filters block-wise, in chunks; the chain's
    // per-sample filter is the reference. Host blocks of odd sizes and above the chunk size
    // carry the filter states across every boundary.
    const auto noise = fixtures::pinkNoise (rate, 1.0, 0.5f, 5);
    for (const float slope : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (slope);
        Host host (rate, 4096);
        host.setParameter (ParameterIds::filter, 1.0f);
        host.setParameter (ParameterIds::low, 300.0f);
        host.setParameter (ParameterIds::high, 3000.0f);
        host.setParameter (ParameterIds::slope, slope);
        ListeningChain expected;
        expected.prepare (rate);
        expected.updateFilters (300.0f, 3000.0f, slope);

        const int sizes[] = { 333, 4096, 1024, 1 };
        int start = 0;
        // Requires room for the largest size even if the next block is smaller, so no block can
        // read past the noise. The sizes add up to 5454, which shifts the boundaries from round to
        // round.
        for (int b = 0; start + 4096 <= noise.getNumSamples(); ++b)
        {
            const int n = sizes[b % 4];
            juce::AudioBuffer<float> block (2, n);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, start, n);
            host.process (block);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    // Runs for the first 480 samples too, although they are not compared: the
                    // filter's output depends on everything it was fed, so skipping them would
                    // spoil all later values.
                    const float want = expected.band (ch, noise.getSample (ch, start + i));
                    // After the solo's 10 ms ramp-in. Block-wise filters snap tiny states to zero at
                    // each block's end, which moves the 48 dB/oct output by a few 1e-6.
                    if (start + i >= 480)
                    {
                        ASSERT_NEAR (block.getSample (ch, i), want, 2e-5f)
                            << "sample " << start + i << ", channel " << ch;
                    }
                }
            start += n;
        }
    }
}

TEST (SlotSwitch, FadesBOutAndBackInWithoutAClick)
{
    fixtures::TempFolder temp;
    Host host;
    ASSERT_TRUE (host.load (0, writeConstant (temp, "up.wav", 0.5f, 5.0)));
    ASSERT_TRUE (host.load (1, writeConstant (temp, "down.wav", -0.25f, 5.0)));
    listenToB (host);

    host.setParameter (ParameterIds::slot, 1.0f);
    std::vector<float> out;
    // 8 * 256 = 2048 samples hold both ramps, 1920 in all, even if the fade-in waits for the next
    // block: 1024 + 960 = 1984.
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        host.process (block);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 256);
    }
    // 20 ms ramps: 0.5 to 0 over 960 samples, then 0 to -0.25 over 960 samples.
    float largestStep = 0.0f;
    for (size_t i = 1; i < out.size(); ++i)
        largestStep = std::max (largestStep, std::abs (out[i] - out[i - 1]));
    // The steeper ramp moves by 0.5 / 960, about 0.00052 per sample, while a hard switch would
    // jump by 0.75.
    EXPECT_LE (largestStep, 0.5f / 960.0f * 1.01f); // float ramps drift by a few ulps
    EXPECT_EQ (out.front() > 0.49f, true);
    EXPECT_FLOAT_EQ (out.back(), -0.25f);
    const auto silent = std::find (out.begin(), out.end(), 0.0f);
    ASSERT_NE (silent, out.end());
    // The first silent sample marks the end of the fade-out. It may be off by one block of 256.
    EXPECT_NEAR ((double) (silent - out.begin()), 960.0, 256.0);
}

TEST (SlotSwitch, WhileAIsHeardTheSwitchIsImmediate)
{
    fixtures::TempFolder temp;
    Host host;
    ASSERT_TRUE (host.load (0, writeConstant (temp, "up.wav", 0.5f, 5.0)));
    ASSERT_TRUE (host.load (1, writeConstant (temp, "down.wav", -0.25f, 5.0)));
    host.processor.setTrim (1, -6.0f);
    host.run (0.05);
    // A is heard, so there is no B to fade out. The later switch to B must bring in slot 1 with
    // its own trim and nothing of slot 0.
    host.setParameter (ParameterIds::slot, 1.0f);
    host.run (0.02);
    host.setParameter (ParameterIds::ab, 1.0f);
    host.run (0.05);
    const auto block = processAt (host, 1.0);
    // -6 dB is a gain of about 0.501, so the expected value is about -0.125. By now 50 ms have
    // passed and the fade-in is over.
    EXPECT_NEAR (block.getSample (0, 0), -0.25f * std::pow (10.0f, -6.0f / 20.0f), 1e-6f);
}

TEST (AfterPrepare, BFadesInEvenWhenAlreadySelected)
{
    fixtures::TempFolder temp;
    Host host;
    ASSERT_TRUE (host.load (0, writeConstant (temp, "up.wav", 0.5f, 5.0)));
    listenToB (host);
    // B stays selected, but preparing sets its gain back to zero, so playback starts with a ramp
    // and not with a jump.
    host.processor.prepareToPlay (rate, 512);
    const auto block = processAt (host, 1.0, 1024);
    // Sample i has a gain of (i + 1) / 960: sample 0 is already one step up, sample 479 is at half
    // of 0.5, and sample 1000 is past the ramp.
    EXPECT_NEAR (block.getSample (0, 0), 0.5f / 960.0f, 1e-6f);
    EXPECT_NEAR (block.getSample (0, 479), 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ (block.getSample (0, 1000), 0.5f);
}
} // namespace
