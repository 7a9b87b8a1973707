// Setting a section by dragging across the waveform, and aligning the reference to the host's
// playhead, with the mouse on the real window's waveform.

#include "EditorUser.h"

namespace
{
// A 20 s reference with its section "Tension" selected and set from 5 s to 8 s, loop on.
class WaveformEditing : public EditorAtWork
{
protected:
    void SetUp() override
    {
        EditorAtWork::SetUp();
        loaded (0, song ("Twenty.wav", 20.0));
        processor.editSection (0, 1, 5.0, 8.0, "Tension");
        processor.selectSection (0, 1);
        processor.setLoop (0, true);
        user->tick();
    }

    ReferenceWaveform& waveform() { return dynamic_cast<ReferenceWaveform&> (*user->parts["waveform"]); }

    // The x in the waveform where the reference is at the given time.
    float xAt (double seconds)
    {
        const auto wave = waveform().overviewArea();
        return wave.getX() + (float) (seconds / 20.0) * wave.getWidth();
    }

    juce::MouseEvent at (double seconds, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto& w = waveform();
        const juce::Point<float> p (xAt (seconds), w.overviewArea().getCentreY());
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &w, &w, now, pressedAt, now, 1, false);
    }

    void drag (double from, double to)
    {
        pressedAt = { xAt (from), waveform().overviewArea().getCentreY() };
        waveform().mouseDown (at (from));
        waveform().mouseDrag (at ((from + to) / 2.0));
        waveform().mouseDrag (at (to));
        EXPECT_EQ (processor.model (0).sections[1].start, before.start) << "nothing changes before the release";
        waveform().mouseUp (at (to));
        before = processor.model (0).sections[1];
    }

    void alignClick (double seconds, juce::ModifierKeys mods)
    {
        pressedAt = { xAt (seconds), waveform().overviewArea().getCentreY() };
        waveform().mouseDown (at (seconds, mods));
        waveform().mouseUp (at (seconds, mods));
    }

    // The host's playhead stands at the given time, as the last block processed there says.
    void hostAt (double seconds)
    {
        host.head.playing = false;
        host.head.seconds = seconds;
        host.run (0.02);
    }

    juce::Point<float> pressedAt;
    ReferenceProcessor::Section before { "Tension", 5.0, 8.0 };
};
} // namespace

TEST_F (WaveformEditing, ADragSetsTheSectionAndOneStartingInsideMovesIt)
{
    struct Case
    {
        double from, to, start, end;
        const char* status;
    };
    const Case cases[] = {
        { 10.0, 15.0, 10.0, 15.0,
          "Tension: 0:10.00\xe2\x80\x93"
          "0:15.00" }, // a new span, left to right
        { 12.0, 14.0, 12.0, 17.0,
          "Tension: 0:12.00\xe2\x80\x93"
          "0:17.00" }, // inside it: moved by 2 s
        { 4.0, 1.5, 1.5, 4.0,
          "Tension: 0:01.50\xe2\x80\x93"
          "0:04.00" }, // outside, right to left
        { 3.0, 19.5, 17.5, 20.0,
          "Tension: 0:17.50\xe2\x80\x93"
          "0:20.00" }, // moved, stopping at the end
    };
    HostDisplayWatch watch (processor);
    int notices = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        drag (c.from, c.to);
        const auto m = processor.model (0);
        EXPECT_NEAR (m.sections[1].start, c.start, 1e-3);
        EXPECT_NEAR (m.sections[1].end, c.end, 1e-3);
        EXPECT_EQ (m.section, 1);
        EXPECT_TRUE (m.loop);
        EXPECT_EQ (user->postedText(), juce::String::fromUTF8 (c.status));
        processor.hostNotices.flush(); // notices are coalesced on the message thread
        EXPECT_EQ (watch.count, ++notices);
        // The loop that plays is the section just set.
        const auto stream = processor.stream (0);
        ASSERT_NE (stream, nullptr);
        const auto playback = stream->playback.load();
        EXPECT_NEAR (playback.loopStart, c.start, 1e-3);
        EXPECT_NEAR (playback.loopEnd, c.end, 1e-3);
        EXPECT_TRUE (playback.loop);
    }
}

TEST_F (WaveformEditing, AClickWithoutADragOrWithoutASectionChangesNothing)
{
    HostDisplayWatch watch (processor);
    pressedAt = { xAt (12.0), waveform().overviewArea().getCentreY() };
    waveform().mouseDown (at (12.0));
    waveform().mouseUp (at (12.0));
    EXPECT_EQ (processor.model (0).sections[1].start, 5.0);

    processor.selectSection (0, -1);
    user->tick();
    drag (10.0, 15.0);
    EXPECT_EQ (processor.model (0).sections[1].start, 5.0);
    EXPECT_EQ (user->postedText(), "Select a named section first, then drag across the waveform.");
    EXPECT_EQ (watch.count, 0);
}

// Align here: the clicked point of the reference plays at the host's playhead, from a
// modified click on the waveform, or the selected section's start from the References key.
TEST_F (WaveformEditing, AlignHereSetsTheOffsetSoThePointPlaysAtThePlayhead)
{
    struct Case
    {
        double host, clicked;
        juce::ModifierKeys mods;
        double offset;
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const Case cases[] = {
        { 42.0, 6.0, juce::ModifierKeys (left | juce::ModifierKeys::altModifier), 36.0 },
        { 3.0, 9.0, juce::ModifierKeys (left | juce::ModifierKeys::commandModifier), -6.0 },
        { 62.4, 11.1, juce::ModifierKeys (left | juce::ModifierKeys::ctrlModifier), 51.3 },
    };
    HostDisplayWatch watch (processor);
    int notices = 0;
    processor.setLoop (0, false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offset);
        hostAt (c.host);
        alignClick (c.clicked, c.mods);
        EXPECT_NEAR (processor.model (0).offset, c.offset, 2e-3); // a pixel of 20 s
        processor.hostNotices.flush();                            // notices are coalesced on the message thread
        EXPECT_EQ (watch.count, ++notices);
        EXPECT_TRUE (user->postedText().startsWith ("Offset " + juce::String (processor.model (0).offset, 2) + " s"))
            << user->postedText();
        EXPECT_EQ (processor.model (0).sections[1].start, 5.0) << "aligning moves no section";

        hostAt (c.host); // the host's lock holds: at the playhead B plays the clicked point
        EXPECT_NEAR (processor.referencePosition.load(), juce::jmax (0.0, c.clicked), 0.01);
    }

    hostAt (30.0);
    user->click ("alignButton"); // "Tension" starts at 5 s
    EXPECT_NEAR (processor.model (0).offset, 25.0, 1e-9);
    processor.hostNotices.flush(); // notices are coalesced on the message thread
    EXPECT_EQ (watch.count, ++notices);
    EXPECT_EQ (processor.getParameters()[0]->getValue(), 0.0f) << "A is still heard";
}
