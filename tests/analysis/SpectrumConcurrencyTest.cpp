#include "SpectrumTesting.h"

#include <atomic>
#include <thread>

// The editor's timer refreshes the analyser on the message thread while the host's audio
// thread queues blocks, through the real entry points on both sides. The audio thread runs
// only the blocks it is handed, four a tick, and queues them while the refresh reads: how much
// arrives never depends on how the two threads are scheduled, so the queue overflows only
// where the test makes it.
TEST (SpectrumViewConcurrency, RefreshesWhileTheAudioThreadQueues)
{
    Host host (48000.0, 512);
    SpectrumView view (host.processor);
    std::atomic<bool> stop { false };
    std::atomic<int64_t> handed { 0 }, processed { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        int64_t frame = 0;
        while (! stop.load())
        {
            if (processed.load() == handed.load())
            {
                std::this_thread::yield();
                continue;
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, 0.5f * (float) std::sin (0.05 * (double) (frame + i)));
            host.processor.processBlock (block, midi);
            frame += 512;
            processed.fetch_add (1);
        }
    });
    auto waitForAudio = [&] {
        while (processed.load() < handed.load())
            std::this_thread::yield();
    };

    // Changes of view, length and overlap reset and rebuild while audio keeps coming; once,
    // more audio than the queue holds arrives between two ticks, and that refresh starts afresh.
    const float orders[] = { 2.0f, 0.0f, 4.0f, 1.0f };
    constexpr int overflowTick = 45, overflowBlocks = 80; // 40960 frames, the queue holds 32767
    int64_t dropsBefore = 0;
    for (int tick = 0; tick < 120; ++tick)
    {
        if (tick % 30 == 0)
        {
            host.processor.set (ParameterIds::fftOrder, orders[tick / 30]);
            host.processor.set (ParameterIds::view, (float) (tick / 30 % 3));
        }
        waitForAudio(); // the blocks handed out last tick have all been queued
        if (tick == overflowTick)
        {
            dropsBefore = host.processor.analysisDrops.load();
            handed += overflowBlocks;
            waitForAudio();
            EXPECT_GT (host.processor.analysisDrops.load(), dropsBefore);
        }
        handed += 4;
        view.refresh();
    }
    waitForAudio();
    stop = true;
    audio.join();
    view.refresh();

    // The one overflow was seen; after it the analyser kept every frame and filled its ring.
    EXPECT_EQ (dropsBefore, 0);
    EXPECT_EQ (SpectrumViewProbe::dropsSeen (view), (uint64_t) host.processor.analysisDrops.load());
    EXPECT_EQ (SpectrumViewProbe::size (view), 4096);
    EXPECT_EQ (SpectrumViewProbe::filled (view), 4096);
    EXPECT_TRUE (SpectrumViewProbe::analysed (view));
}
