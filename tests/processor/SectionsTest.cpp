/*
 * Checks how the processor stores a reference slot's section times, names, section choice, loop
 * and offset, and what it hands on to the stream that plays the slot. The fixture loads a
 * 200-second file into slot 0, so each test has a known duration to clamp against. Tests write
 * through the editing calls and then compare two views of the result: the model, and the playback
 * value that the stream publishes atomically. The last test republishes from one thread while
 * another reads, to show that both loop bounds change together.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// A low host rate keeps a 200-second reference small; the file is mapped at that rate.
constexpr double rate = 8000.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A failed write is only an EXPECT here, because ASSERT needs a function that returns nothing. The
// load that follows then fails and stops the test.
juce::File writeReference (const fixtures::TempFolder& temp, const char* name, double seconds)
{
    const auto file = temp.file (name);
    EXPECT_TRUE (fixtures::writeAudio (file, fixtures::sine (rate, seconds, 100.0, 0.5f, 1), rate, 16));
    return file;
}

class Sections : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use slot 0's
    // stream without checking it for null first.
    void SetUp() override { ASSERT_TRUE (host.load (0, writeReference (temp, "song.wav", 200.0))); }

    fixtures::TempFolder temp;
    Host host { rate };
    // Refers into host, so it must stay declared after it: members are built in the order of their
    // declaration.
    ReferenceProcessor& p = host.processor;
};

TEST_F (Sections, EditClampsTimesIntoTheFile)
{
    struct Case
    {
        double start, end, storedStart, storedEnd;
    };
    // The file ends at 200, so 250 .. 300 lands on 200 for both times. An end before its start is
    // raised to the start: 50 .. 40 is stored as 50 .. 50. A NaN start becomes 0 and a NaN end
    // becomes the start.
    const Case cases[] = {
        { -5.0, 500.0, 0.0, 200.0 }, { 50.0, 40.0, 50.0, 50.0 }, { 250.0, 300.0, 200.0, 200.0 },
        { 30.0, 45.0, 30.0, 45.0 },  { nan, 30.0, 0.0, 30.0 }, // typed text that reads as NaN
        { 10.0, nan, 10.0, 10.0 },   { -inf, inf, 0.0, 200.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " .. " + juce::String (c.end));
        p.editSection (0, 1, c.start, c.end, "Tension");
        const auto stored = p.model (0).sections[1];
        // Exact comparison of doubles works here, as 200 seconds at 8000 Hz is a whole 1,600,000
        // samples and clamping only picks one of the given values.
        EXPECT_EQ (stored.start, c.storedStart);
        EXPECT_EQ (stored.end, c.storedEnd);
    }
}

TEST_F (Sections, NamesKeepTheirFirst32CharactersAndBadIndicesAreIgnored)
{
    const juce::String forty = "0123456789012345678901234567890123456789";
    p.editSection (0, 4, 1.0, 2.0, forty);
    // The kept name ends in "8901", the characters at positions 28 to 31; the last eight are
    // dropped.
    EXPECT_EQ (p.model (0).sections[4].name, forty.substring (0, 32));

    // Taken after the valid edit, so the 32-character name is part of what the bad calls must
    // leave alone.
    const auto before = p.model (0).sections;
    // Sections run from 0 to 4 and slots from 0 to 2, so each call has one index just outside its
    // range.
    p.editSection (0, 5, 1.0, 2.0, "x");
    p.editSection (0, -1, 1.0, 2.0, "x");
    p.editSection (3, 0, 1.0, 2.0, "x");
    p.selectSection (-1, 2);
    p.selectSection (3, 2);
    const auto after = p.model (0);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (after.sections[i].name, before[i].name) << i;
    // Had slot -1 been clamped to 0 rather than ignored, the choice made there would show up here
    // as 2.
    EXPECT_EQ (after.section, -1);
}

// A section choice out of range is clamped, unlike a bad slot or a bad section index in an edit,
// which makes the call do nothing. The range starts at -1, which stands for no section, so -3
// becomes -1 and 7 becomes 4.
TEST_F (Sections, SelectClampsTheChoice)
{
    struct Case
    {
        int index, chosen;
    };
    for (const auto& c : { Case { 7, 4 }, Case { -3, -1 }, Case { 2, 2 }, Case { -1, -1 } })
    {
        p.selectSection (0, c.index);
        EXPECT_EQ (p.model (0).section, c.chosen) << c.index;
    }
}

TEST_F (Sections, TheStreamPlaysWhatTheModelSays)
{
    p.editSection (0, 2, 30.0, 45.0, "Build");
    p.editSection (0, 3, 60.0, 60.0, "Climax"); // end not after start: behaves as the whole file
    p.setLoop (0, true);
    p.setOffset (0, -10.0);

    struct Case
    {
        int section;
        double loopStart, loopEnd;
    };
    // Section 2 comes first, so the two cases after it must replace 30 .. 45 with the whole file
    // and cannot pass on bounds that were there from the start.
    for (const auto& c : { Case { 2, 30.0, 45.0 }, Case { 3, 0.0, 200.0 }, Case { -1, 0.0, 200.0 } })
    {
        p.selectSection (0, c.section);
        // One load copies the whole setting, so the four fields compared below belong to the same
        // publication.
        const auto playback = p.stream (0)->playback.load();
        EXPECT_EQ (playback.loopStart, c.loopStart) << c.section;
        EXPECT_EQ (playback.loopEnd, c.loopEnd) << c.section;
        EXPECT_TRUE (playback.loop);
        // Choosing a section publishes all settings again, so the offset and the loop flag set
        // before the loop have to come along each time.
        EXPECT_EQ (playback.offset, -10.0);
    }
    EXPECT_EQ (p.model (0).offset, -10.0);

    p.setLoop (0, false);
    EXPECT_FALSE (p.stream (0)->playback.load().loop);
}

TEST_F (Sections, SettingsWaitWithoutAStreamAndTheNextLoadClampsThem)
{
    // Copied before the slot is cleared, so that the same file can be loaded again below.
    const auto file = p.model (0).file;
    p.clearReference (0);
    p.editSection (0, 2, 30.0, 45.0, "Build"); // no file: duration 0, so both times are 0
    EXPECT_EQ (p.model (0).sections[2].start, 0.0);
    EXPECT_EQ (p.model (0).sections[2].end, 0.0);

    ASSERT_TRUE (host.load (0, file));
    // Both times fit the 200-second file and are stored as given; they only fall outside once the
    // shorter file arrives.
    p.editSection (0, 2, 150.0, 190.0, "Build");
    p.selectSection (0, 2);
    p.setLoop (0, true);
    p.setOffset (0, 3.0);

    // Cleared, the slot keeps its settings; a relink to a shorter file clamps the chosen section.
    p.clearReference (0);
    p.loadReference (0, writeReference (temp, "short.wav", 100.0), true);
    // The load finishes on its own after the call returns. The wait polls every 2 ms and gives up
    // after 15000 rounds, at least 30 seconds, so a stuck load ends in failed checks and not in a
    // hang.
    for (int waited = 0; p.model (0).loading && waited < 30000; waited += 2)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    const auto m = p.model (0);
    const auto s = p.stream (0);
    ASSERT_NE (s, nullptr);
    // 150 and 190 both lie past the end of the 100-second file, so both are clamped to 100.
    EXPECT_EQ (m.sections[2].start, 100.0);
    EXPECT_EQ (m.sections[2].end, 100.0);
    const auto playback = s->playback.load();
    EXPECT_EQ (playback.loopStart, 100.0); // equal bounds: nothing loops until republished
    EXPECT_EQ (playback.loopEnd, 100.0);
    EXPECT_EQ (playback.offset, 3.0);
    EXPECT_TRUE (playback.loop);

    // Choosing the same section again is enough to publish. The end, 100, is not after the start,
    // 100, so the whole-file rule applies and the bounds become 0 .. 100.
    p.selectSection (0, 2);
    EXPECT_EQ (p.stream (0)->playback.load().loopEnd, 100.0); // republished: the whole file
    EXPECT_EQ (p.stream (0)->playback.load().loopStart, 0.0);
}

TEST_F (Sections, AbsurdOffsetsStayFiniteAndPlaySafely)
{
    // A NaN or vast offset used to make the play position NaN or infinite, and the audio thread
    // then read far outside the stream.
    struct Case
    {
        double offset, stored;
    };
    // NaN has no direction and becomes 0, while infinities go to the limit of their own sign.
    // -1.0e308 is finite, but multiplied by 8000 samples a second it would overflow a double.
    const Case cases[] = { { nan, 0.0 }, { inf, 1.0e7 }, { -inf, -1.0e7 }, { -1.0e308, -1.0e7 }, { 1.0e300, 1.0e7 } };
    host.setParameter (ParameterIds::ab, 1.0f);
    p.setLoop (0, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offset);
        p.setOffset (0, c.offset);
        EXPECT_EQ (p.model (0).offset, c.stored);
        EXPECT_EQ (p.stream (0)->playback.load().offset, c.stored);

        // The playhead goes back to the same second for each case, so only the offset differs
        // between the blocks.
        host.head.seconds = 1.0;
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        host.process (block);
        // ASSERT ends the test at the first bad sample, where EXPECT could print up to 1024
        // failures for one block.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
    }
}
// Adds nothing to the fixture, but gives the threaded test a suite name of its own that a test
// filter can select.
class SectionsConcurrency : public Sections
{};

TEST_F (SectionsConcurrency, TheAudioThreadNeverSeesHalfASection)
{
    // One section's start with the other's end would loop 10..32 s, or not loop at all.
    p.editSection (0, 0, 10.0, 11.0, "Intro");
    // The two sections share no bound, so a mixed pair such as 10 with 32 or 30 with 11 matches
    // neither of the pairs the reader accepts.
    p.editSection (0, 1, 30.0, 32.0, "Tension");
    p.setLoop (0, true);
    p.selectSection (0, 0);
    // Fetched once before the thread starts, so the reading thread touches only the stream and
    // never the processor.
    const auto stream = p.stream (0);

    // Each side goes on until both have done their share, so that they overlap.
    constexpr int64_t rounds = 50000;
    std::atomic<int64_t> reads { 0 }, writes { 0 };
    // Needs no atomic: only the audio thread writes it, and the main thread reads it after join.
    int64_t torn = 0;
    std::thread audio ([&] {
        while (reads.load() < rounds || writes.load() < rounds)
        {
            const auto playback = stream->playback.load();
            const bool whole = (playback.loopStart == 10.0 && playback.loopEnd == 11.0)
                || (playback.loopStart == 30.0 && playback.loopEnd == 32.0);
            torn += whole ? 0 : 1;
            reads.fetch_add (1);
        }
    });
    // fetch_add returns the old count, so the low bit of that count plus one gives 1, 0, 1, 0 and
    // so on. Section 0 was chosen before the loop, so the first write already switches the bounds.
    while (writes.load() < rounds || reads.load() < rounds)
        p.selectSection (0, (int) (writes.fetch_add (1) + 1) & 1);
    audio.join();
    EXPECT_EQ (torn, 0) << "of " << reads.load() << " reads";
}
} // namespace
