#include "SpectrumTesting.h"

#include <atomic>
#include <thread>

// The editor's timer refreshes the analyser on the message thread while the host's audio
// thread queues blocks, through the real entry points on both sides.
TEST (SpectrumViewConcurrency, RefreshesWhileTheAudioThreadQueues)
{
    Host host (48000.0, 512);
    SpectrumView view (host.processor);
    std::atomic<bool> stop { false };
    std::atomic<int64_t> blocks { 0 };
    // The audio thread runs at most 8 blocks ahead of the last tick, well inside the analysis
    // queue: on a busy machine a free-running one fills it while this thread waits to be
    // scheduled, and the drop that follows starts the analyser afresh right at the end.
    std::atomic<int64_t> allowed { 8 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        int64_t frame = 0;
        while (! stop.load())
        {
            if (blocks.load() >= allowed.load())
            {
                std::this_thread::yield();
                continue;
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, 0.5f * (float) std::sin (0.05 * (double) (frame + i)));
            host.processor.processBlock (block, midi);
            frame += 512;
            blocks.fetch_add (1);
        }
    });

    // Changes of view, length and overlap reset and rebuild while audio keeps coming.
    const float orders[] = { 2.0f, 0.0f, 4.0f, 1.0f };
    for (int tick = 0; tick < 120; ++tick)
    {
        if (tick % 30 == 0)
        {
            host.processor.set (ParameterIds::fftOrder, orders[tick / 30]);
            host.processor.set (ParameterIds::view, (float) (tick / 30 % 3));
        }
        const auto before = blocks.load();
        allowed = before + 8;
        while (blocks.load() < before + 4) // let audio arrive, as it does between two ticks
            std::this_thread::yield();
        view.refresh();
    }
    stop = true;
    audio.join();
    EXPECT_EQ (host.processor.analysisDrops.load(), 0);
    EXPECT_GT (SpectrumViewProbe::filled (view), 0);
}
