// The 25 Hz tick: the status row and its precedence, the timed messages, the slot, section and
// band texts, the match outcomes and the toggle states pulled from the processor.

#include "EditorUser.h"

#include "look/ControlProperties.h"

namespace
{
using Status = EditorAtWork;

// The first message is posted at t and would end at t + 6; the second replaces it at t + 3 and
// must last until t + 9. The checks sit 0.01 s on either side of both limits, with a tick after
// each change of the clock so that the editor notices it.
TEST_F (Status, AMessageLastsSixSecondsAndANewOneStartsItsOwnSix)
{
    // The test works with offsets from this reading, so the clock's starting value doesn't matter.
    const double t = user->now();
    user->click ("clearMatchButton");
    user->wait (3.0);
    user->tick();
    EXPECT_EQ (user->status(), "Matching cleared. Original monitoring levels restored.");

    user->click ("safeButton"); // t + 3
    user->wait (2.99);
    user->tick();
    EXPECT_EQ (user->status(), "Match mode changed. Press Match to apply it.") << "at t + 5.99";
    // 3 + 2.99 + 0.02 = 6.01 s after the first message. If its expiry still counted, it would now
    // wipe the second one.
    user->wait (0.02);
    user->tick();
    EXPECT_EQ (user->status(), "Match mode changed. Press Match to apply it.")
        << "at t + 6.01: the first expiry is gone";
    *user->time = t + 8.99;
    // At t + 8.99 the second message is 5.99 s old and has to stand.
    user->tick();
    EXPECT_EQ (user->status(), "Match mode changed. Press Match to apply it.");
    *user->time = t + 9.01;
    user->tick();
    EXPECT_EQ (user->status(), "");
    EXPECT_FALSE (user->get ("statusLabel").isVisible()) << "the readouts take the row again";
}

TEST_F (Status, TheSlotsOwnMessageOutranksAPostedOne)
{
    // At this point the name is just a path without a file behind it, which puts the slot into its
    // missing state.
    const auto missing = files.file ("Gone.wav");
    processor.loadReference (0, missing, false);
    // Loading goes on in the background. Without the wait the tick could still find the slot
    // loading and not yet missing.
    ASSERT_TRUE (waitForLoads (processor));
    user->click ("clearMatchButton");
    user->tick();
    EXPECT_EQ (user->status(), "Missing file. Click Relink.");
    // The posted text is kept underneath while the slot's message covers it, which is what lets it
    // come back below.
    EXPECT_EQ (user->postedText(), "Matching cleared. Original monitoring levels restored.");

    // Relinked while the posted message is still young: it shows again.
    user->wait (2.0);
    // The same path now has audio behind it. Two seconds have passed on the clock, so the posted
    // message still has about four to run.
    processor.loadReference (0, song ("Gone.wav"), true);
    ASSERT_TRUE (waitForLoads (processor));
    user->tick();
    EXPECT_EQ (user->status(), "Matching cleared. Original monitoring levels restored.");
}

TEST_F (Status, BWithAnEmptySlotAsksForAReferenceAtOnce)
{
    user->click ("clearMatchButton");
    // Slot 0 is still empty, so switching to B leaves nothing to play and the hint applies at the
    // next tick.
    user->click ("bButton");
    user->tick();
    EXPECT_EQ (user->status(), "Load a reference to hear B.") << "above a posted message";
    EXPECT_FALSE (user->readoutsShown());

    // The slot now has its own fault. This sets three texts against each other: slot message, hint
    // and posted message, in falling order of rank.
    processor.loadReference (0, files.file ("Gone.wav"), false);
    ASSERT_TRUE (waitForLoads (processor));
    user->tick();
    EXPECT_EQ (user->status(), "Missing file. Click Relink.") << "the slot's own message comes first";

    loaded (0, song ("Song.wav"));
    // Ten seconds also outlast the posted message. With the slot loaded, no text of any rank is
    // left and the readouts return.
    user->wait (10.0);
    user->tick();
    EXPECT_EQ (user->status(), "");
    EXPECT_TRUE (user->readoutsShown());
}

TEST_F (Status, AFlawOfTheLoadedReferenceLastsUnderPostedMessages)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto silent = files.file ("Silent.wav");
    ASSERT_TRUE (fixtures::writeAudio (silent, silence, 48000, 16));
    loaded (0, silent);
    user->tick();
    EXPECT_EQ (user->status(), "The reference is digital silence.");
    EXPECT_FALSE (user->readoutsShown());

    user->click ("clearMatchButton");
    user->tick();
    EXPECT_EQ (user->status(), "Matching cleared. Original monitoring levels restored.");
    user->wait (7.0);
    user->tick();
    EXPECT_EQ (user->status(), "The reference is digital silence.") << "as long as the reference is loaded";

    loaded (0, song ("Song.wav"));
    user->tick();
    EXPECT_EQ (user->status(), "");
    EXPECT_TRUE (user->readoutsShown());
}

// Without the row (compact height, simple view) a timed message shows over the foot of the
// spectrum while it lasts; a lasting hint waits for the row.
TEST_F (Status, CompactAndSimpleViewsShowTimedMessagesOverTheSpectrum)
{
    user->click ("bButton");
    for (const auto& [height, simple] : { std::pair { 479, false }, std::pair { 820, true } })
    {
        SCOPED_TRACE (juce::String (height) + (simple ? " simple" : ""));
        editor->setSize (1600, height);
        processor.simpleView = simple;
        user->tick();
        EXPECT_EQ (user->status(), "");
        user->click ("clearMatchButton");
        user->tick();
        EXPECT_EQ (user->status(), "Matching cleared. Original monitoring levels restored.");
        const auto shown = user->get ("statusLabel").getBounds(), plot = user->get ("spectrum").getBounds();
        EXPECT_TRUE (plot.contains (shown));
        EXPECT_GE (shown.getWidth(), 300) << "the whole text";
        user->wait (6.5);
        user->tick();
        EXPECT_EQ (user->status(), "");
    }
    processor.simpleView = false;
    editor->setSize (1600, 480);
    user->tick();
    EXPECT_EQ (user->status(), "Load a reference to hear B.");
}

TEST_F (Status, ALoadingSlotSaysSoAndCannotBeCopied)
{
    // The slot starts with a good reference, so the disabled keep key seen later is due to the
    // loading and not to an empty slot.
    loaded (1, song ("Short.wav"));
    // Decoded and resampled, so that the load takes many ticks' time.
    const auto slow = files.file ("Slow.wav");
    ASSERT_TRUE (fixtures::writeAudio (slow, fixtures::pinkNoise (44100.0, 60.0, 0.5f), 44100.0));

    bool seenLoading = false;
    // The load runs alongside the test and may be over before the tick looks. An attempt that
    // misses it is thrown away and the file loaded again, up to 20 times.
    for (int attempt = 0; attempt < 20 && ! seenLoading; ++attempt)
    {
        // Lets the previous attempt finish first, so that the loading flag read below belongs to
        // the load started here.
        ASSERT_TRUE (waitForLoads (processor));
        processor.loadReference (1, slow, false);
        user->tick();
        // Still loading after the tick, so loading during it.
        if (! processor.model (1).loading)
            continue;
        seenLoading = true;
        EXPECT_EQ (user->key ("slot1").getButtonText(), "REF 2 ...");
        EXPECT_FALSE (user->key ("slot1").getProperties().contains (ControlProperty::approvedSprite))
            << "the artwork has no loading key: the skin draws it";
        EXPECT_FALSE (user->key ("keep1").isEnabled());
        // The neighbouring slot keeps its plain text, so the dots belong to the loading slot
        // alone.
        EXPECT_EQ (user->key ("slot0").getButtonText(), "REF 1");
    }
    // If no attempt caught the load, none of the checks in the loop ran. This turns that into a
    // failure where the test would otherwise pass empty.
    ASSERT_TRUE (seenLoading);
    ASSERT_TRUE (waitForLoads (processor));
    user->tick();
    EXPECT_EQ (user->key ("slot1").getButtonText(), "REF 2");
    EXPECT_TRUE (user->key ("slot1").getProperties().contains (ControlProperty::approvedSprite));
    EXPECT_TRUE (user->key ("keep1").isEnabled());
}

TEST_F (Status, BoundariesReadInHertzAndKilohertz)
{
    // Below 1000 Hz the number stands alone, with a decimal only if it has one. From 1000 Hz it is
    // given in k: whole thousands without decimals, anything else with two, so 1500 reads "1.50k"
    // and 12345, being 12.345, is rounded to "12.35k".
    const std::pair<float, const char*> cases[] = {
        { 62.5f, "62.5" }, { 250.0f, "250" },    { 999.0f, "999" },   { 1000.0f, "1k" },     { 1500.0f, "1.50k" },
        { 2000.0f, "2k" }, { 2500.0f, "2.50k" }, { 20000.0f, "20k" }, { 12345.0f, "12.35k" }
    };
    for (const auto& [hz, text] : cases)
    {
        processor.set ("low", juce::jmin (hz, 22000.0f));
        processor.set ("high", hz);
        user->tick();
        EXPECT_EQ (user->label ("lowLabel").getText(), text) << hz;
        EXPECT_EQ (user->label ("highLabel").getText(), text) << hz;
    }

    // A boundary being typed stays as the user left it.
    auto& low = user->label ("lowLabel");
    low.showEditor();
    // The false suppresses the change notification, so the text is put in the editor without being
    // taken as an entry.
    low.getCurrentTextEditor()->setText ("3", false);
    processor.set ("low", 400.0f);
    user->tick();
    EXPECT_EQ (low.getCurrentTextEditor()->getText(), "3");
    // True discards the unfinished "3", so it is not applied as a boundary.
    low.hideEditor (true);
}

TEST_F (Status, EachMatchOutcomeIsReportedOnceAndOnlyTheLast)
{
    loaded (0, song ("Song.wav"));
    auto stream = processor.stream (0);
    // Chosen to show the rounding to one decimal: 2.04 must read "2.0". The stream's trim appears
    // after "Ref" and its mixTrim after "Mix".
    stream->trim = 2.04f;
    stream->mixTrim = -4.0f;
    const std::pair<int, const char*> outcomes[] = {
        { 1, "Matched for listening: Mix -4.0 dB / Ref 2.0 dB" },
        { 2, "Play both sources for 3 seconds, then Match. Silent audio cannot be matched." },
        { 3, "Reference headroom limit: Ref 2.0 dB. Enable Safe comparison and Match for equal loudness." },
    };
    for (const auto& [status, text] : outcomes)
    {
        // Sets the code directly, so each outcome can be tried without playing audio.
        processor.matchStatus = status;
        user->tick();
        EXPECT_EQ (user->status(), text);
        // The tick takes the outcome by setting the code back to 0. This keeps the following ticks
        // from posting the same message again and restarting its time.
        EXPECT_EQ (processor.matchStatus.load(), 0);
    }

    // Two outcomes between ticks: the audio thread's last one is the one reported.
    processor.matchStatus = 3;
    // The status holds a single value, so this write replaces the 3 before any tick has seen it.
    processor.matchStatus = 1;
    user->wait (1.0);
    user->tick();
    EXPECT_EQ (user->status(), "Matched for listening: Mix -4.0 dB / Ref 2.0 dB");

    // Reported once: the message expires and nothing reports it again.
    user->wait (6.5);
    user->tick();
    EXPECT_EQ (user->status(), "");
}

TEST_F (Status, SlotKeysLabelsAndTheirKeysFollowTheModels)
{
    loaded (0, song ("First Song.wav"));
    // Gives the three slots three different states: 0 is loaded, 1 was never filled and 2 points
    // to a missing file.
    processor.loadReference (2, files.file ("Moved.wav"), false);
    ASSERT_TRUE (waitForLoads (processor));
    // The parameter counts slots from 0, so 2 selects the one labelled "Ref 3". A slot with a
    // missing file can be selected too.
    processor.set ("slot", 2.0f);
    user->tick();

    EXPECT_EQ (user->label ("slotLabel0").getText(), "Ref 1 / First Song");
    EXPECT_EQ (user->label ("slotLabel1").getText(), "Ref 2 / No reference loaded");
    EXPECT_EQ (user->label ("slotLabel2").getText(), "Ref 3 / Moved");
    // The tooltip is the full path for a loaded slot, nothing for an empty one, and the message
    // for a missing one.
    EXPECT_EQ (user->key ("slot0").getTooltip(), files.file ("First Song.wav").getFullPathName());
    EXPECT_EQ (user->key ("slot1").getTooltip(), "");
    EXPECT_EQ (user->key ("slot2").getTooltip(), "Missing file. Click Relink.");
    EXPECT_EQ (user->key ("load0").getButtonText(), "Load");
    EXPECT_EQ (user->key ("load2").getButtonText(), "Relink");

    // Keeping needs a file that loaded, while removing needs just an entry in the slot. The
    // missing file in slot 2 can therefore be removed but not kept.
    const bool keepEnabled[] = { true, false, false }, removeEnabled[] = { true, false, true };
    for (int s = 0; s < 3; ++s)
    {
        const auto n = std::to_string (s);
        EXPECT_EQ (user->key ("keep" + n).isEnabled(), keepEnabled[s]) << s;
        EXPECT_EQ (user->key ("remove" + n).isEnabled(), removeEnabled[s]) << s;
        EXPECT_EQ (user->lit ("slot" + n), s == 2) << s;
        EXPECT_EQ (user->key ("slot" + n).findColour (juce::TextButton::textColourOnId), juce::Colour (0xffffa34f));
    }
}

TEST_F (Status, SectionKeysShowTheirNamesAndSpans)
{
    loaded (0, song ("Song.wav", 20.0));
    // Section index 2 appears on the key "section3", because "section0" is the full track and the
    // named sections are shifted by one. The span of 4 to 12.5 s fits in the 20 s song made above.
    processor.editSection (0, 2, 4.0, 12.5, "Hook");
    processor.selectSection (0, 2);
    user->tick();
    EXPECT_EQ (user->key ("section0").getButtonText(), "Full track");
    EXPECT_EQ (user->key ("section0").getTooltip(), "Use the full reference");
    EXPECT_EQ (user->key ("section1").getButtonText(), "Intro");
    EXPECT_EQ (user->key ("section3").getButtonText(), "Hook");
    EXPECT_EQ (user->key ("section3").getTooltip(), "4.00 - 12.50 seconds");
    // A named section that has not been edited reads as an empty span from 0 to 0.
    EXPECT_EQ (user->key ("section5").getTooltip(), "0.00 - 0.00 seconds");
    EXPECT_TRUE (user->lit ("section3"));
    EXPECT_FALSE (user->lit ("section0"));
}

TEST_F (Status, KeysAndBoxesShowTheProcessorsState)
{
    // One parameter value and the keys to check after it. The rows run on the same processor and
    // earlier values stay set, so their order matters: band 4 alone leaves PRESENCE dark, and the
    // next row's filter 1 lights it.
    struct Case
    {
        const char* id;
        float value;
        std::vector<const char*> lit, unlit;
    };
    const Case cases[] = {
        { "monitor", 1, { "monoButton" }, { "stereoButton", "sidesButton" } },
        { "monitor", 2, { "sidesButton" }, { "stereoButton", "monoButton" } },
        { "monitor", 3, {}, { "stereoButton", "monoButton", "sidesButton" } },
        { "view", 1, { "midSideViewButton" }, { "stereoViewButton" } },
        { "freeze", 1, { "freezeButton" }, {} },
        { "hold", 1, { "holdButton" }, {} },
        { "band", 4, {}, { "PRESENCE" } },
        { "filter", 1, { "PRESENCE" }, { "FULL", "BASS" } },
        { "filter", 0, { "FULL" }, { "PRESENCE" } },
    };
    for (const auto& c : cases)
    {
        processor.set (c.id, c.value);
        user->tick();
        for (const char* key : c.lit)
            EXPECT_TRUE (user->lit (key)) << c.id << " " << c.value << ": " << key;
        for (const char* key : c.unlit)
            EXPECT_FALSE (user->lit (key)) << c.id << " " << c.value << ": " << key;
    }
    // The monitor value is still 3 from the third row. The box uses ids one higher than the value,
    // since JUCE reserves id 0 for no selection; the slope and meter source boxes below follow the
    // same shift.
    EXPECT_EQ (user->box ("listenBox").getSelectedId(), 4);
    processor.set ("slope", 0.0f);
    processor.safeComparison = true;
    processor.resetOnSeek = false;
    // The source is switched on the meters themselves and not through a parameter, and the box has
    // to follow that as well.
    user->meters().showSource (1);
    user->tick();
    EXPECT_EQ (user->box ("slopeBox").getSelectedId(), 1);
    EXPECT_TRUE (user->lit ("safeButton"));
    EXPECT_TRUE (user->lit ("pageSafeButton"));
    EXPECT_FALSE (user->lit ("resetOnSeekOption"));
    EXPECT_EQ (user->box ("meterSourceBox").getSelectedId(), 2);
}

TEST_F (Status, TheTrimSliderFollowsTheSlotUnlessHeld)
{
    loaded (1, song ("Song.wav"));
    processor.set ("slot", 1.0f);
    processor.setTrim (1, -3.5f);
    user->tick();
    // -3.5 has an exact binary form, so the float from the processor and the slider's double can
    // be compared directly.
    EXPECT_DOUBLE_EQ (user->get<juce::Slider> ("trimSlider").getValue(), -3.5);
    // Reads the processor again after the tick, to catch a slider that writes back a value when it
    // is merely being updated.
    EXPECT_FLOAT_EQ (processor.trim (1), -3.5f) << "showing the value sets nothing";
}

// The Match lamp lights only while a match is in force, never with nothing loaded.
TEST_F (Status, TheMatchLampLightsOnlyWhileAMatchIsInForce)
{
    user->tick();
    EXPECT_FALSE (user->lit ("matchButton")) << "nothing loaded";
    loaded (0, song ("Song.wav"));
    user->tick();
    EXPECT_FALSE (user->lit ("matchButton")) << "loaded, not matched";
    processor.setTrim (0, -4.5f); // as a match leaves it
    user->tick();
    EXPECT_TRUE (user->lit ("matchButton"));
    user->click ("clearMatchButton");
    user->tick();
    EXPECT_FALSE (user->lit ("matchButton")) << "cleared";

    // A failed load leaves the playing reference, and its match, as they were.
    processor.setTrim (0, -4.5f);
    processor.loadReference (0, files.file ("Gone.wav"), true);
    ASSERT_TRUE (waitForLoads (processor));
    user->tick();
    EXPECT_TRUE (user->lit ("matchButton")) << "the reference still plays";

    processor.clearReference (0);
    processor.loadReference (0, files.file ("Gone.wav"), true);
    ASSERT_TRUE (waitForLoads (processor));
    user->tick();
    EXPECT_FALSE (user->lit ("matchButton")) << "the reference is missing";
}

// B follows the host: when the reference runs out under a longer mix and when the transport
// stops, the window says so once, and a match refused past the end names the end.
TEST_F (Status, BSaysWhenTheReferenceEndsAndWhenTheTransportStops)
{
    loaded (0, song ("Song.wav", 2.0));
    user->click ("bButton");
    host.head.moveToSeconds (1.0, 48000.0);
    host.run (0.2);
    user->tick();
    EXPECT_EQ (user->status(), "");

    host.run (1.0); // past the end at 2 s
    user->tick();
    EXPECT_EQ (user->status(), "Ref 1 ended at 0:02. B is silent from here.");
    processor.matchRequested = true;
    host.run (0.1);
    user->tick();
    EXPECT_EQ (user->status(), "Ref 1 ended at 0:02. Match where both sides play.");

    host.head.playing = false;
    host.run (0.1);
    user->tick();
    EXPECT_EQ (user->status(), "B is paused: the reference plays while the host's transport runs.");
    user->wait (10.0);
    user->tick();
    EXPECT_EQ (user->status(), "") << "said once";

    // Heard from A, neither happens.
    user->click ("aButton");
    host.head.playing = true;
    host.head.moveToSeconds (1.0, 48000.0);
    host.run (2.0);
    host.head.playing = false;
    host.run (0.1);
    user->tick();
    EXPECT_EQ (user->status(), "");
}

TEST (StatusTexts, EndedTextsAreMinutesAndSeconds)
{
    EXPECT_EQ (ReferenceEditor::endedText (0, 180.0), "Ref 1 ended at 3:00");
    EXPECT_EQ (ReferenceEditor::endedText (2, 59.99), "Ref 3 ended at 0:59");
    EXPECT_EQ (ReferenceEditor::endedText (1, 754.2), "Ref 2 ended at 12:34");
}

TEST_F (Status, AViewRestoredFromOutsideRelaysTheWindow)
{
    processor.simpleView = true;
    user->tick();
    EXPECT_FALSE (user->key ("safeButton").isVisible());
    EXPECT_EQ (user->key ("simpleButton").getButtonText(), "Detailed");
}

TEST_F (Status, EveryMessageFitsTheRowAtTheNarrowestWindowThatShowsIt)
{
    // Names of files are the user's and may be cut short; every other text reads whole.
    const char* const messages[] = {
        "Match mode changed. Press Match to apply it.",
        "Matching cleared. Original monitoring levels restored.",
        "Matched for listening: Mix -60.0 dB / Ref -90.0 dB",
        "Play both sources for 3 seconds, then Match. Silent audio cannot be matched.",
        "Reference headroom limit: Ref -30.0 dB. Enable Safe comparison and Match for equal loudness.",
        "Select a named section first.",
        "Select Intro, Tension, Build, Climax or Ending to edit it.",
        "Copied to Pelinquart References.",
        "Relink the missing file first.",
        "Could not create reference folder.",
        "Could not copy reference.",
        "Preset loaded.",
        "This is not a Reference preset.",
        "Load a reference to hear B.",
        "Missing file. Click Relink.",
        "Unsupported audio. Choose another file.",
        "Could not analyse reference headroom.",
        "Compressed references are limited to 12 minutes. Use a 44.1 kHz WAV for longer files.",
        "Cannot read the file (permission denied). Choose another file or allow reading it.",
        "Cannot read the file (read error). Choose another file.",
        "Unsupported audio: 12-bit samples. Choose another file.",
        "Unsupported audio: no valid MP3 stream. Choose another file.",
        "Level out of range: peaks at +588.0 dBTP, above +24 dBTP. Choose another file.",
        "Damaged file: none of its audio could be decoded. Choose another file.",
        "Private copy needs 12.4 GB, 10.9 GB free in ~/.cache/Pelinquart/Reference copies. Free space to load it.",
        "Private copy not possible: ~/.cache/Pelinquart/Reference copies is read-only. Make it writable to load it.",
        "Incomplete file: it holds 12:02.5 of 13:45.0, and that plays.",
        "Damaged file: 12 parts could not be decoded and play as silence.",
        "1234 samples are not numbers and play as silence.",
        "The reference is digital silence.",
    };
    editor->setSize (800, 480);
    auto& row = user->label ("statusLabel");
    const auto font = editor->getLookAndFeel().getLabelFont (row);
    const int width = row.getBorderSize().subtractedFrom (row.getLocalBounds()).getWidth();
    for (const char* text : messages)
        EXPECT_LE (font.getStringWidthFloat (text), (float) width) << text;
}

TEST_F (Status, TheLoadingMessageGoesWhenTheLoadEnds)
{
    // The slot is empty, so a click on its key opens the file chooser and not a selection.
    user->click ("slot1");
    ASSERT_TRUE (user->chooserOpen());
    user->answerChooser (song ("Next.wav"));
    EXPECT_EQ (user->postedText(), "Loading Next.wav...");
    ASSERT_TRUE (waitForLoads (processor));
    // The clock is not moved in this test. The message has to go because the load has ended, not
    // because its six seconds are over.
    user->tick();
    EXPECT_EQ (user->postedText(), "");
    EXPECT_EQ (user->status(), "");
}
} // namespace
