// What every control of the window does, driven as a user drives it: clicks, boxes, the
// slider, typing into the band boundaries, and the two dialogs.

#include "EditorUser.h"

#include "analysis/SpectrumTesting.h"

namespace
{
using Actions = EditorAtWork;

TEST_F (Actions, AAndBSelectTheSideAndLightTheirKeys)
{
    // The lights are read straight after the click, with no tick in between, so these two keys
    // must follow the "ab" value at once.
    user->click ("bButton");
    EXPECT_EQ (value ("ab"), 1.0f);
    EXPECT_TRUE (user->lit ("bButton"));
    EXPECT_FALSE (user->lit ("aButton"));
    user->click ("aButton");
    EXPECT_EQ (value ("ab"), 0.0f);
    EXPECT_TRUE (user->lit ("aButton"));
}

TEST_F (Actions, MonoAndSidesPressedTwiceReturnToStereo)
{
    // One click and the "monitor" value expected right after it.
    struct Step
    {
        const char* key;
        float monitor;
    };
    // The rows are one continuous run, so each starts from the value the row before left. Mono
    // gives 1 and, pressed again, 0. Sides gives 2, and Mono then goes straight to 1 without
    // passing through stereo. The last row shows that the stereo key also leads from 2 back to 0.
    const Step steps[] = { { "monoButton", 1 },  { "monoButton", 0 },  { "sidesButton", 2 }, { "monoButton", 1 },
                           { "sidesButton", 2 }, { "sidesButton", 0 }, { "sidesButton", 2 }, { "stereoButton", 0 } };
    for (const auto& step : steps)
    {
        user->click (step.key);
        EXPECT_EQ (value ("monitor"), step.monitor) << "after " << step.key;
    }
    // The box's ids lie one above the parameter's values, so id 5 must give 4. The synchronous
    // notification runs the window's handler before the call returns, which lets the next line
    // read the result.
    user->box ("listenBox").setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (value ("monitor"), 4.0f) << "Right";
}

TEST_F (Actions, SafeCompareTogglesTheFlagTellsTheHostAndAsksForMatch)
{
    HostDisplayWatch watch (processor);
    user->click ("safeButton");
    EXPECT_TRUE (processor.safeComparison.load());
    processor.hostNotices.flush();
    EXPECT_EQ (watch.count, 1);
    user->tick();
    EXPECT_EQ (user->status(), "Match mode changed. Press Match to apply it.");
    EXPECT_TRUE (user->lit ("safeButton"));
    EXPECT_TRUE (user->lit ("pageSafeButton"));

    user->click ("pageSafeButton");
    EXPECT_FALSE (processor.safeComparison.load());
    processor.hostNotices.flush();
    EXPECT_EQ (watch.count, 2);
}

TEST_F (Actions, MatchAsksTheNextBlockAndClearMatchRestoresTheLevels)
{
    for (const char* key : { "matchButton", "pageMatchButton" })
    {
        // Clearing the flag by hand makes each key set it itself; otherwise the second round would
        // pass on what the first one left. No block is processed here, so nothing consumes the
        // request before it is read.
        processor.matchRequested = false;
        user->click (key);
        EXPECT_TRUE (processor.matchRequested.load()) << key;
    }

    // The slot needs a loaded reference first, because its stream is dereferenced below to set the
    // mix trim.
    loaded (0, song ("Song.wav"));
    processor.setTrim (0, 4.5f);
    processor.stream (0)->mixTrim = -2.0f;
    user->click ("clearMatchButton");
    // Both levels were set to something other than 0 above, so reading 0 for both proves that
    // Clear resets the reference's trim and the mix's trim together.
    EXPECT_EQ (processor.trim (0), 0.0f);
    EXPECT_EQ (processor.mixTrim (0), 0.0f);
    user->tick();
    EXPECT_EQ (user->status(), "Matching cleared. Original monitoring levels restored.");
}

TEST_F (Actions, TheTrimSliderTrimsTheCurrentSlot)
{
    // Slot 2 is made current so that a slider tied to slot 0 would fail both checks below.
    processor.set ("slot", 2.0f);
    user->get<juce::Slider> ("trimSlider").setValue (-7.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.trim (2), -7.5f);
    EXPECT_EQ (processor.trim (0), 0.0f);
}

// Trims from -90 dB (a safe match) to +30 dB: the slider shows each and a nudge moves it by the
// nudge, while a pixel near unity stays a fine step.
TEST_F (Actions, TheTrimSliderHoldsEveryTrimAndNudgesItByTheNudge)
{
    loaded (0, song ("Song.wav"));
    editor->openSettings (1);
    auto& slider = user->get<juce::Slider> ("trimSlider");
    for (const float trim : { -90.0f, -75.0f, -42.0f, -12.0f, 0.0f, 12.0f, 30.0f })
    {
        SCOPED_TRACE (trim);
        processor.stream (0)->trim = trim; // as a match sets it
        user->tick();
        EXPECT_DOUBLE_EQ (slider.getValue(), trim);
        const double nudge = trim < 30.0f ? 0.1 : -0.1;
        slider.setValue (slider.getValue() + nudge, juce::sendNotificationSync);
        EXPECT_NEAR (processor.trim (0), trim + nudge, 1e-4);
    }
    const double pixel = 1.0 / 660.0; // of the slider's length at the default size
    for (const double value : { -12.0, -3.0, 0.0, 6.0, 11.9 })
        EXPECT_LE (slider.proportionOfLengthToValue (slider.valueToProportionOfLength (value) + pixel) - value, 0.1)
            << value;
}

TEST_F (Actions, BandKeysSoloTheirBandAndTheSoloedOneSwitchesOff)
{
    // The expected edges come from the processor's own ranges, read before any click, so the test
    // does not depend on particular default frequencies.
    const auto bass = processor.bandRange (1), mid = processor.bandRange (3);

    user->click ("BASS");
    EXPECT_EQ (value ("band"), 1.0f);
    EXPECT_EQ (value ("filter"), 1.0f);
    EXPECT_NEAR (value ("low"), bass.first, 0.01f);
    EXPECT_NEAR (value ("high"), bass.second, 0.01f);

    // Soloing is held in "filter" alone. The second click clears it and leaves "band" at 1, so a
    // band number by itself does not mean that a solo is on.
    user->click ("BASS");
    EXPECT_EQ (value ("filter"), 0.0f) << "BASS twice switches the solo off";
    EXPECT_EQ (value ("band"), 1.0f);

    user->click ("MID");
    EXPECT_EQ (value ("filter"), 1.0f);
    EXPECT_EQ (value ("band"), 3.0f);
    EXPECT_NEAR (value ("low"), mid.first, 0.01f);
    EXPECT_NEAR (value ("high"), mid.second, 0.5f);

    // FULL clears the filter and leaves band 3 and its edges in place. Unlike the band keys it is
    // no toggle: the second click below must not bring the solo back.
    user->click ("FULL");
    EXPECT_EQ (value ("filter"), 0.0f);
    EXPECT_EQ (value ("band"), 3.0f) << "FULL keeps the band";
    EXPECT_NEAR (value ("low"), mid.first, 0.01f);

    user->click ("FULL");
    EXPECT_EQ (value ("filter"), 0.0f) << "FULL twice stays off";
    user->tick();
    EXPECT_TRUE (user->lit ("FULL"));
    EXPECT_FALSE (user->lit ("MID"));
}

TEST_F (Actions, TypedBoundariesReadKiloAndStayInTheirRanges)
{
    user->click ("MID"); // the band whose range the typing stores
    // One typed text and the two edges expected after it, whichever label was typed into.
    struct Case
    {
        const char* label;
        const char* text;
        float low, high;
    };
    // The rows build on each other. "2k" moves the lower edge to 2000 and leaves the upper one at
    // 2500. "1k" would put the upper edge at 1000, below the lower one, so it is raised to 2000 +
    // 1 = 2001. The lower edge is held between 10 and 22000 and the upper one stops at 23900,
    // which is why "50000" and "30000" end at different values.
    const Case cases[] = {
        { "lowLabel", "2k", 2000.0f, 2500.0f },
        { "highLabel", "1k", 2000.0f, 2001.0f }, // at least 1 Hz above the lower edge
        { "lowLabel", "5", 10.0f, 2000.0f },     // the 10 Hz floor; the upper label read "2k" back
        { "highLabel", "30000", 10.0f, 23900.0f },
        { "lowLabel", "1.5K", 1500.0f, 23900.0f },
        { "lowLabel", "hello", 10.0f, 23900.0f }, // no number reads 0
        { "lowLabel", "50000", 22000.0f, 23900.0f },
    };
    for (const auto& c : cases)
    {
        // Without this tick a label would still hold older text. The third row depends on it: the
        // upper edge goes from 2001 to 2000 although the lower label was typed into, because the
        // other label's rounded text is read as well.
        user->tick(); // the labels show the values back
        user->type (c.label, c.text);
        SCOPED_TRACE (std::string (c.label) + " " + c.text);
        EXPECT_NEAR (value ("low"), c.low, 0.05f);
        EXPECT_NEAR (value ("high"), c.high, 0.05f);
        EXPECT_EQ (value ("filter"), 1.0f);
        // The typed edges must also reach the stored range of band 3, not just the parameters, so
        // that the band keeps them.
        EXPECT_NEAR (processor.bandRange (3).first, c.low, 0.05f);
        EXPECT_NEAR (processor.bandRange (3).second, c.high, 0.05f);
    }
}

TEST_F (Actions, ViewKeysChooseTheViewAndStartTheSpectrumAfresh)
{
    auto& spectrum = user->get<SpectrumView> ("spectrum");
    for (const auto& [key, view] : { std::pair { "midSideViewButton", 1.0f }, std::pair { "stereoViewButton", 0.0f } })
    {
        // The spectrum is made to look as if it had already collected samples. Without this a
        // count of 0 after the click would prove nothing.
        SpectrumViewProbe::pretend (spectrum, 8192, 48000.0);
        user->click (key);
        EXPECT_EQ (value ("view"), view) << key;
        EXPECT_EQ (SpectrumViewProbe::filled (spectrum), 0) << key;
    }
    SpectrumViewProbe::pretend (spectrum, 8192, 48000.0);
    user->click ("resetSpectrumButton");
    EXPECT_EQ (SpectrumViewProbe::filled (spectrum), 0);
}

TEST_F (Actions, FreezeAndHoldToggle)
{
    // The value changes with the click, while the light is read after a tick. The second click
    // must take the value back to 0.
    for (const auto& [key, id] : { std::pair { "freezeButton", "freeze" }, std::pair { "holdButton", "hold" } })
    {
        user->click (key);
        EXPECT_EQ (value (id), 1.0f) << key;
        user->tick();
        EXPECT_TRUE (user->lit (key));
        user->click (key);
        EXPECT_EQ (value (id), 0.0f) << key;
    }
}

// A reference with its five sections, the second one set from 5 s to 8 s.
class Sections : public EditorAtWork
{
protected:
    // The base set-up has to come first, as the lines after it use the processor and the window.
    // The length of 20 seconds matters to the dialog tests, where a proposed span is cut at the
    // end of the file. The final tick lets the window take up the loaded file before a test
    // clicks.
    void SetUp() override
    {
        EditorAtWork::SetUp();
        loaded (0, song ("Twenty.wav", 20.0));
        processor.editSection (0, 1, 5.0, 8.0, "Tension");
        user->tick();
    }
    // This fetches slot 0's model anew at each call, so an expectation written after a click sees
    // what the click changed.
    ReferenceProcessor::Model model() const { return processor.model (0); }
};

TEST_F (Sections, SectionKeysChooseTheirSectionAndFullTrackTheWholeFile)
{
    // The keys count sections from one and the model from zero: "section2" selects index 1.
    // "section0" stands for the whole file, which the model stores as -1.
    user->click ("section2");
    EXPECT_EQ (model().section, 1);
    EXPECT_EQ (openDialog(), nullptr) << "a section already set opens no dialog";
    user->tick();
    EXPECT_TRUE (user->lit ("section2"));
    user->click ("section0");
    EXPECT_EQ (model().section, -1);
}

TEST_F (Sections, AnUnsetSectionOpensItsDialogWithATenSecondSpan)
{
    // A section whose start equals its end counts as unset. Its start of 12 is kept, and the
    // proposed end is 12 + 10 = 22, cut to the file's 20 seconds.
    processor.editSection (0, 3, 12.0, 12.0, "Climax");
    user->click ("section4");
    EXPECT_EQ (model().section, 3);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Reference section");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Climax");
    EXPECT_EQ (dialog->getTextEditorContents ("start"), "12.000");
    EXPECT_EQ (dialog->getTextEditorContents ("end"), "20.000") << "ten seconds, shortened by the reference's end";
    dialog->triggerButtonClick ("Cancel");
    // The dialog's answer travels as a message, so it must be delivered before the next dialog is
    // looked for.
    deliverMessages();

    // This section has no times of its own, so the span begins at 0 and its ten seconds fit into
    // the file uncut.
    user->click ("section5");
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("start"), "0.000");
    EXPECT_EQ (dialog->getTextEditorContents ("end"), "10.000");
    dialog->triggerButtonClick ("Cancel");
    deliverMessages();
}

TEST_F (Sections, TheSectionDialogSavesTimesAndNameAndCancelChangesNothing)
{
    user->click ("section2");
    user->click ("editButton");
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("end"), "8.000");
    dialog->getTextEditor ("name")->setText ("Drop");
    dialog->getTextEditor ("start")->setText ("6.25");
    dialog->getTextEditor ("end")->setText ("9.5");
    // The state is captured after the section was selected, so that the selection itself does not
    // count as a difference made by Cancel.
    const auto before = stateTesting::capture (processor);
    dialog->triggerButtonClick ("Cancel");
    deliverMessages();
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (stateTesting::differences (before, stateTesting::capture (processor)), "");

    user->click ("section0");
    user->click ("section2");
    user->click ("editButton");
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Drop");
    dialog->getTextEditor ("start")->setText ("6.25");
    dialog->getTextEditor ("end")->setText ("9.5");
    processor.selectSection (0, -1); // meanwhile the host restores another choice
    dialog->triggerButtonClick ("Save");
    deliverMessages();
    // Save must write to the section the dialog was opened for, not to the one selected when the
    // answer arrives. The selection was -1 by then, and saving also brings it back to index 1.
    const auto section = model().sections[1];
    EXPECT_EQ (section.name, "Drop");
    EXPECT_DOUBLE_EQ (section.start, 6.25);
    EXPECT_DOUBLE_EQ (section.end, 9.5);
    EXPECT_EQ (model().section, 1);
}

TEST_F (Sections, SetInAndSetOutMoveTheSelectedSectionToThePlayPosition)
{
    user->click ("section2");
    // The start moves from 5 to 6 and the end stays at 8, since two seconds remain between them.
    processor.referencePosition = 6.0;
    user->click ("setInButton");
    EXPECT_DOUBLE_EQ (model().sections[1].start, 6.0);
    EXPECT_DOUBLE_EQ (model().sections[1].end, 8.0);

    // Keeping the end at 8 would leave half a second, so Set in pushes it to 7.5 + 1 = 8.5.
    processor.referencePosition = 7.5;
    user->click ("setInButton");
    EXPECT_DOUBLE_EQ (model().sections[1].start, 7.5);
    EXPECT_DOUBLE_EQ (model().sections[1].end, 8.5) << "at least one second long";

    processor.referencePosition = 11.0;
    user->click ("setOutButton");
    EXPECT_DOUBLE_EQ (model().sections[1].end, 11.0);

    // The position lies before the start of 7.5. Set out leaves the start alone and puts the end
    // 0.01 s behind it, a much shorter minimum than the one second Set in keeps.
    processor.referencePosition = 2.0;
    user->click ("setOutButton");
    EXPECT_DOUBLE_EQ (model().sections[1].start, 7.5);
    EXPECT_DOUBLE_EQ (model().sections[1].end, 7.51) << "Set out before the start";
}

TEST_F (Sections, WithoutASelectedSectionTheKeysAskForOne)
{
    const auto before = stateTesting::capture (processor);
    // The set-up edits section 2 without selecting it, so no section is current here and the three
    // keys have nothing to work on.
    const std::pair<const char*, const char*> cases[] = {
        { "setInButton", "Select a named section first." },
        { "setOutButton", "Select a named section first." },
        { "editButton", "Select Intro, Tension, Build, Climax or Ending to edit it." },
    };
    for (const auto& [key, text] : cases)
    {
        user->click (key);
        user->tick();
        EXPECT_EQ (user->status(), text) << key;
    }
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (stateTesting::differences (before, stateTesting::capture (processor)), "");
}

TEST_F (Sections, LoopTogglesTheCurrentSlotsLoop)
{
    user->click ("loopButton");
    EXPECT_TRUE (model().loop);
    user->tick();
    EXPECT_TRUE (user->lit ("loopButton"));
    user->click ("loopButton");
    EXPECT_FALSE (model().loop);
}

TEST_F (Sections, TheOffsetDialogSavesTheOffsetAndCancelChangesNothing)
{
    // The offset is shown with three decimals, and the text typed below is negative to show that
    // the sign survives saving.
    processor.setOffset (0, 1.5);
    user->click ("offsetButton");
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Reference offset");
    EXPECT_EQ (dialog->getTextEditorContents ("offset"), "1.500");
    dialog->getTextEditor ("offset")->setText ("-12.25");
    const auto before = stateTesting::capture (processor);
    dialog->triggerButtonClick ("Cancel");
    deliverMessages();
    EXPECT_EQ (stateTesting::differences (before, stateTesting::capture (processor)), "");

    user->click ("offsetButton");
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    // The text is typed again because Cancel discarded the first entry and this is a new dialog.
    dialog->getTextEditor ("offset")->setText ("-12.25");
    dialog->triggerButtonClick ("Save");
    deliverMessages();
    EXPECT_DOUBLE_EQ (model().offset, -12.25);
}

// The offset takes seconds or m:ss; anything else is refused with a word and changes nothing.
TEST_F (Sections, TheOffsetDialogRefusesTextAndTakesMinutesAndSeconds)
{
    struct Case
    {
        const char* typed;
        bool taken;
        double seconds;
    };
    for (const auto& c : { Case { "1:30", true, 90.0 }, Case { " 2:03.5 ", true, 123.5 }, Case { "-0:05", true, -5.0 },
                           Case { "1:02:03", true, 3723.0 }, Case { "7.25", true, 7.25 }, Case { "abc", false, 0.0 },
                           Case { "", false, 0.0 }, Case { "1:75", false, 0.0 }, Case { "1.5:10", false, 0.0 },
                           Case { "1:-10", false, 0.0 }, Case { "12s", false, 0.0 }, Case { "1e3", false, 0.0 },
                           Case { "1:2:3:4", false, 0.0 } })
    {
        SCOPED_TRACE (c.typed);
        processor.setOffset (0, 4.0);
        user->wait (10.0);
        user->tick();
        user->click ("offsetButton");
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("offset")->setText (c.typed);
        dialog->triggerButtonClick ("Save");
        deliverMessages();
        user->tick();
        EXPECT_DOUBLE_EQ (model().offset, c.taken ? c.seconds : 4.0);
        EXPECT_EQ (user->postedText(),
                   c.taken ? juce::String() : "Offset unchanged: enter seconds, such as 12.5, or m:ss, such as 1:30.");
    }
}

TEST_F (Sections, ADialogAnsweredAsTheWindowClosesChangesNothing)
{
    for (const char* key : { "offsetButton", "editButton" })
    {
        SCOPED_TRACE (key);
        // The edit key opens its dialog only with a section selected. The offset dialog does not
        // need this, but the selection must happen before the state is captured.
        user->click ("section2");
        user->click (key);
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        // The two dialogs name their fields differently. The typed 3 differs from the section's
        // start of 5, so an answer that got through would show in the comparison.
        dialog->getTextEditor (juce::String (key) == "editButton" ? "start" : "offset")->setText ("3");
        const auto before = stateTesting::capture (processor);

        // Save has been pressed (as the dialog's Save key ends it); the answer is on its way when
        // the window closes.
        dialog->exitModalState (1);
        // The window must close before the messages are delivered. In the other order the answer
        // would reach an open window and be saved as usual.
        close();
        deliverMessages();
        EXPECT_EQ (openDialog(), nullptr) << "the dialog went with its window";
        EXPECT_EQ (stateTesting::differences (before, stateTesting::capture (processor)), "");
        open();
    }
}

TEST_F (Actions, MeterKeysResetTheMeasurementAndChooseWhatTheMetersShow)
{
    juce::AudioBuffer<float> tone = fixtures::sine (48000.0, 1.0, 440.0, 0.5f);
    for (const char* key : { "resetMetersButton", "pageResetMetersButton" })
    {
        SCOPED_TRACE (key);
        host.process (tone);
        // One second of tone must bring the measured time above 0.5 s. The reading may lag behind
        // the processed block, hence the wait instead of a direct check.
        ASSERT_TRUE (waitUntil ([&] { return processor.meters.read().mix.seconds > 0.5; }));
        user->click (key);
        // After the reset one silent block is played. Its 512 samples last about 0.011 s at 48
        // kHz, far below the limit of 0.2 s, while the tone's time without a reset would stay
        // above it.
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        host.process (block);
        EXPECT_TRUE (waitUntil ([&] { return processor.meters.read().mix.seconds < 0.2; }));
    }

    user->click ("detailedButton");
    EXPECT_TRUE (user->meters().detailed);
    user->tick();
    EXPECT_TRUE (user->lit ("detailedButton"));
    user->click ("detailedButton");
    EXPECT_FALSE (user->meters().detailed);

    // The box's ids count from one and the sources from zero, so id 2 must give source 1, the
    // reference.
    user->box ("meterSourceBox").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (user->meters().source, 1);
    EXPECT_EQ (user->meters().sourceButton.getButtonText(), "REFERENCE B");
    user->box ("meterSourceBox").setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (user->meters().source, 0);
    EXPECT_EQ (user->meters().sourceButton.getButtonText(), "MIX A");
}

TEST_F (Actions, ResetOnSeekAndTheSimpleViewAreSavedStateTheHostHearsOf)
{
    HostDisplayWatch watch (processor);
    ASSERT_TRUE (processor.resetOnSeek.load());
    user->click ("resetOnSeekOption");
    EXPECT_FALSE (processor.resetOnSeek.load());
    processor.hostNotices.flush();
    EXPECT_EQ (watch.count, 1);

    user->click ("simpleButton");
    EXPECT_TRUE (processor.simpleView.load());
    processor.hostNotices.flush();
    EXPECT_EQ (watch.count, 2);
    EXPECT_EQ (user->key ("simpleButton").getButtonText(), "Detailed");
    EXPECT_FALSE (user->key ("safeButton").isVisible());
    user->click ("simpleButton");
    EXPECT_FALSE (processor.simpleView.load());
    EXPECT_TRUE (user->key ("safeButton").isVisible());
}

TEST_F (Actions, TheCogOpensTheAnalyzerPageAndSaveThePresetsPage)
{
    user->click ("cog");
    EXPECT_EQ (user->overlayPage(), 0);
    user->click ("saveButton");
    EXPECT_EQ (user->overlayPage(), 3);
}

TEST_F (Actions, NoKeyBoxOrSliderKeepsTheKeyboard)
{
    // The settings are opened first so that the walk below also meets the controls of that page.
    editor->openSettings (1);
    int controls = 0;
    // The function calls itself for the children, so it needs a named std::function it can capture
    // by reference. It goes through child components whether they are visible or not.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
        const bool control = dynamic_cast<juce::Button*> (&c) != nullptr
            || dynamic_cast<juce::ComboBox*> (&c) != nullptr || dynamic_cast<juce::Slider*> (&c) != nullptr;
        if (control)
        {
            ++controls;
            EXPECT_FALSE (c.getWantsKeyboardFocus()) << c.getName() << " " << typeid (c).name();
            EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << c.getName() << " " << typeid (c).name();
        }
        for (auto* child : c.getChildren())
            check (*child);
    };
    check (*editor);
    // This guards the walk itself: if it found no controls, the checks above would pass without
    // having tested anything.
    EXPECT_GT (controls, 80);
    EXPECT_TRUE (user->get ("presetName").getWantsKeyboardFocus()) << "a text field still takes keys";
}
} // namespace
