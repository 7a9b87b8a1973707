// The window at work while the audio thread plays: the library copy and the preset writing on
// their own threads, loads, drops, presets, matches and the tick, all at once. Under ThreadSanitizer it finds the races
// between the copy's thread, the loader, the audio thread and the message thread.

#include "EditorUser.h"

#include <atomic>
#include <thread>

namespace
{
using EditorConcurrency = EditorAtWork;

TEST_F (EditorConcurrency, FileWorkRunsWhileTheWindowAndTheAudioThreadWork)
{
    loaded (0, song ("Song.wav", 4.0));
    loaded (1, song ("Other.wav"));
    processor.set ("ab", 1.0f);
    juce::String error;
    ASSERT_TRUE (processor.savePreset (presets.file ("Session.xml"), error));
    close();
    open();

    std::atomic<bool> done { false };
    std::atomic<int64_t> blocks { 0 };
    std::thread audio ([&] {
        auto music = fixtures::sine (48000.0, 0.5, 220.0, 0.3f);
        juce::AudioBuffer<float> block (2, 512);
        while (! done.load() || blocks.load() < 200)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music, ch, (int) (blocks.load() % 40) * 512, 512);
            host.process (block);
            blocks.fetch_add (1);
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        user->tick();
        user->key ("keep0").onClick();
        processor.matchRequested = true;
        editor->filesDropped (juce::StringArray (files.file ("Other.wav").getFullPathName()), 1500, 60);
        for (int i = 0; i < 20; ++i)
        {
            user->tick();
            deliverMessages (1);
        }
        user->get<juce::TextEditor> ("presetName").setText ("Round " + juce::String (round), true);
        deliverMessages();
        user->key ("savePresetButton").onClick();
        user->tick();
        ASSERT_TRUE (waitUntil ([&] { return ! user->copying() && ! user->saving(); }));
        user->box ("presetBox").setSelectedId (1, juce::sendNotificationSync);
        user->box ("presetBox").setSelectedId (0, juce::dontSendNotification);
        user->tick();
    }
    done = true;
    audio.join();
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_TRUE (ReferenceProcessor::referenceFolder().getChildFile ("Song.wav").existsAsFile());
    EXPECT_TRUE (presets.file ("Round 2.xml").existsAsFile());
}
} // namespace
