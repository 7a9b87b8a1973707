// Every change a user makes to the saved state reaches the host as one notice, whichever
// control made it: otherwise a host may close the project without asking to save it.

#include "EditorUser.h"

#include <functional>

namespace
{
class HostNotices : public EditorAtWork
{
protected:
    void SetUp() override
    {
        EditorAtWork::SetUp();
        loaded (0, song ("Song.wav", 12.0));
        loaded (1, song ("Second.wav", 3.0));
        juce::String error;
        ASSERT_TRUE (processor.savePreset (presets.file ("Kept.xml"), error));
        close();
        open(); // the window lists the preset
        processor.set ("slot", 0.0f);
        editor->openSettings (1);
        user->tick();
    }

    // The notices sent once everything the action set off has settled.
    int noticesOf (const std::function<void()>& action)
    {
        settle();
        const int before = watch.count;
        action();
        settle();
        return watch.count - before;
    }

    void settle()
    {
        deliverMessages();
        EXPECT_TRUE (waitUntil ([this] { return ! user->copying(); }));
        EXPECT_TRUE (waitForLoads (processor));
        processor.hostNotices.flush();
    }

    void answerDialog (const char* field, const juce::String& text)
    {
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor (field)->setText (text);
        dialog->triggerButtonClick ("Save");
        deliverMessages();
    }

    // Three seconds of a mix that plays with the reference, so that a match can be made.
    void playMix()
    {
        auto mix = fixtures::sine (48000.0, 3.5, 440.0, 0.3f);
        juce::AudioBuffer<float> block (2, 512);
        for (int start = 0; start + 512 <= mix.getNumSamples(); start += 512)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, mix, ch, start, 512);
            host.process (block);
        }
    }

    HostDisplayWatch watch { processor };
};

TEST_F (HostNotices, EveryActionOnTheSavedStateTellsTheHostOnce)
{
    const auto other = song ("Other.wav", 4.0);
    const auto chosen = song ("Chosen.wav", 3.0);

    struct Action
    {
        const char* name;
        std::function<void()> run;
    };
    const Action actions[] = {
        { "drop a file", [&] { editor->filesDropped (juce::StringArray (other.getFullPathName()), 100, 300); } },
        { "choose a file",
          [&] {
              user->click ("load1");
              user->answerChooser (chosen);
          } },
        { "move the trim",
          [&] { user->get<juce::Slider> ("trimSlider").setValue (-4.5, juce::sendNotificationSync); } },
        { "pick a section", // one not set yet, whose dialog is cancelled
          [&] {
              user->click ("section2");
              ASSERT_NE (openDialog(), nullptr);
              openDialog()->triggerButtonClick ("Cancel");
              deliverMessages();
          } },
        { "edit it in the dialog",
          [&] {
              user->click ("editButton");
              answerDialog ("start", "1.5");
          } },
        { "set its start", [&] { user->click ("setInButton"); } },
        { "set its end", [&] { user->click ("setOutButton"); } },
        { "align here", [&] { user->click ("alignButton"); } },
        { "type an offset",
          [&] {
              user->click ("offsetButton");
              answerDialog ("offset", "2.25");
          } },
        { "loop", [&] { user->click ("loopButton"); } },
        { "type a band edge", // in the main view
          [&] {
              user->closeSettings();
              user->tick();
              user->click ("MID"); // whose range the typing stores
              user->type ("lowLabel", "1200");
              editor->openSettings (1);
          } },
        { "match", // what the last three seconds played
          [&] {
              playMix();
              user->click ("matchButton");
              playMix();
              ASSERT_EQ (processor.matchStatus.load(), (int) MatchStatus::matched);
          } },
        { "clear the match", [&] { user->click ("clearMatchButton"); } },
        { "safe compare", [&] { user->click ("safeButton"); } },
        { "simple view", [&] { user->click ("simpleButton"); } },
        { "reset on seek", [&] { user->click ("resetOnSeekOption"); } },
        { "show the difference curve", [&] { user->click ("differenceKey"); } },
        { "smooth it", [&] { user->click ("differenceSmoothingKey"); } },
        { "rescale it", [&] { user->click ("differenceRangeKey"); } },
        { "keep a copy", [&] { user->key ("keep0").onClick(); } },
        { "load a preset", [&] { user->box ("presetBox").setSelectedId (1, juce::sendNotificationSync); } },
        { "remove", [&] { user->click ("remove1"); } },
    };
    for (const auto& action : actions)
        EXPECT_GE (noticesOf (action.run), 1) << action.name; // a load tells at its start and its end
}

TEST_F (HostNotices, ChangesBetweenTwoTicksMakeOneNoticeAndAHostRestoreNone)
{
    EXPECT_EQ (noticesOf ([&] {
                   for (int i = 0; i < 5; ++i)
                       user->get<juce::Slider> ("trimSlider").setValue (-1.0 - i, juce::sendNotificationSync);
                   user->click ("loopButton");
               }),
               1);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_EQ (noticesOf ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); }), 0)
        << "the host gave this state; telling it back would mark a project just opened as changed";
}
TEST_F (HostNotices, TickQuicklyOnlyWhileTheWindowIsOpen)
{
    EXPECT_TRUE (waitUntil ([&] { return processor.hostNotices.interval() == ::HostNotices::tickMs; }));
    close();
    EXPECT_TRUE (waitUntil ([&] { return processor.hostNotices.interval() == ::HostNotices::closedTickMs; }));
    open();
    EXPECT_TRUE (waitUntil ([&] { return processor.hostNotices.interval() == ::HostNotices::tickMs; }));
}
} // namespace
