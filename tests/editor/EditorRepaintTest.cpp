// What one tick of the window asks to have painted again: only the views whose readings
// changed, each within its own bounds, never the panel around them.

#include "EditorUser.h"
#include "RepaintRecorder.h"

#include <vector>

namespace
{
struct TickCase
{
    const char* what;
    bool audio; // 200 ms of the mix processed before the tick, past a hop of the spectrum
    bool frozen;
    std::vector<const char*> repainted; // the views whose bounds make up the repainted area
};

using Repaint = EditorAtWork;

TEST_F (Repaint, ATickRepaintsOnlyTheViewsWhoseReadingsChanged)
{
    const TickCase cases[] = {
        { "nothing new since the last tick", false, false, {} },
        { "audio flowing, the spectrum frozen", true, true, { "meters" } },
        { "audio flowing", true, false, { "meters", "spectrum" } },
    };
    const auto music = fixtures::pinkNoise (48000.0, 2.0, 0.5f, 9);
    auto play = [&] (double seconds) {
        juce::AudioBuffer<float> block (2, host.blockSize);
        for (int done = 0; done + host.blockSize <= (int) (seconds * 48000.0); done += host.blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music, ch, done % (music.getNumSamples() - host.blockSize), host.blockSize);
            host.process (block);
        }
        ASSERT_TRUE (processor.meters.waitUntilCaughtUp (20000));
    };

    auto* recorder = new RepaintRecorder();
    editor->setCachedComponentImage (recorder); // the editor owns it
    editor->setVisible (true);                  // as a host shows it: hidden, nothing repaints
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.setParameter (ParameterIds::freeze, c.frozen ? 1.0f : 0.0f);
        // The spectrum full, the keys and texts as they stay; never more audio between two ticks
        // than the analysis feed holds.
        for (int settle = 0; settle < 8; ++settle)
        {
            play (0.2);
            user->tick();
        }

        if (c.audio)
            play (0.2);
        recorder->clear();
        user->tick();

        juce::RectangleList<int> expected;
        for (const auto* name : c.repainted)
            expected.add (user->get (name).getBoundsInParent());
        EXPECT_FALSE (recorder->whole);
        for (const auto& area : recorder->areas)
            EXPECT_TRUE (expected.containsRectangle (area)) << area.toString() << " lies outside the changed views";
        for (const auto* name : c.repainted)
            EXPECT_TRUE (recorder->areas.containsRectangle (user->get (name).getBoundsInParent()))
                << name << " was not repainted whole";
        if (c.repainted.empty())
        {
            EXPECT_TRUE (recorder->areas.isEmpty()) << recorder->areas.getBounds().toString();
        }
    }
}
} // namespace
