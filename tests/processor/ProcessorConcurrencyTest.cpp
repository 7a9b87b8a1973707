#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

// The real processing block on an audio thread of its own while the message thread does
// everything the editor and the host do. Run under ThreadSanitizer, it finds the data races
// between them; in any build, it checks that B keeps playing sane audio throughout.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

TEST (ProcessorConcurrency, TheAudioThreadPlaysWhileTheMessageThreadChangesEverything)
{
    fixtures::TempFolder temp;
    const juce::File files[] = { temp.file ("mapped.wav"), temp.file ("decoded.flac"), temp.file ("mono.wav") };
    ASSERT_TRUE (fixtures::writeAudio (files[0], fixtures::pinkNoise (rate, 2.0, 0.5f, 1), rate));
    ASSERT_TRUE (fixtures::writeAudio (files[1], fixtures::pinkNoise (44100.0, 2.0, 0.4f, 2), 44100.0));
    ASSERT_TRUE (fixtures::writeAudio (files[2], fixtures::sine (rate, 2.0, 440.0, 0.3f, 1), rate));

    Host host (rate, blockSize);
    auto& p = host.processor;
    ASSERT_TRUE (host.load (0, files[0]));
    ASSERT_TRUE (host.load (1, files[1]));
    p.set (ParameterIds::ab, 1.0f);
    p.set (ParameterIds::filter, 1.0f);
    p.safeComparison = true; // the match then reads the meters from the audio thread

    // The audio thread: B audible, band solo, matches, meters and the analysis feed, for at
    // least minimumBlocks and until the message thread is done.
    constexpr int64_t minimumBlocks = 1500;
    std::atomic<int64_t> blocks { 0 };
    std::atomic<bool> messageDone { false };
    std::atomic<int64_t> badSamples { 0 };
    std::thread audio ([&] {
        const auto music = fixtures::pinkNoise (rate, 1.0, 0.5f, 7);
        juce::AudioBuffer<float> block (2, blockSize);
        while (blocks.load() < minimumBlocks || ! messageDone.load())
        {
            const int start = (int) (blocks.load() % 90) * blockSize;
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music, ch, start, blockSize);
            host.process (block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (block.getSample (ch, i)) || std::abs (block.getSample (ch, i)) > 4.0f)
                        badSamples.fetch_add (1);
            blocks.fetch_add (1);
        }
    });

    // The message thread, in rounds; each round waits for a few blocks so that the two
    // threads interleave however fast either runs.
    auto waitForBlocks = [&] (int64_t count) {
        const auto target = blocks.load() + count;
        for (int waited = 0; blocks.load() < target && waited < 60000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    juce::AudioBuffer<float> analysis;
    int64_t analysed = 0;
    std::optional<ReferenceProcessor::AnalysisReader> analyser;
    analyser.emplace (p);
    for (int round = 0; round < 60; ++round)
    {
        if (round % 11 == 5)
        {
            analyser.reset(); // the window closes and opens again
            waitForBlocks (2);
            analyser.emplace (p);
        }
        const int slot = round % 3;
        p.setTrim (slot, (float) (round % 13) - 9.0f);
        p.editSection (slot, round % 5, 0.1 * (round % 7), 0.3 + 0.1 * (round % 11), "Part");
        p.selectSection (slot, round % 6 - 1);
        p.setLoop (slot, round % 4 != 0);
        p.setOffset (slot, 0.05 * (round % 9) - 0.2);
        p.set (ParameterIds::slot, (float) ((round / 4) % 3));
        p.set (ParameterIds::low, 100.0f + 50.0f * (float) (round % 10));
        p.set (ParameterIds::monitor, (float) (round % 5));
        p.matchRequested = true;
        if (round % 6 == 5)
            p.clearMatch();

        if (round % 5 == 0)
        {
            p.loadReference (slot, files[(size_t) (round / 5) % 3], (round & 1) != 0);
            waitForBlocks (2);
            EXPECT_TRUE (waitForLoads (p));
        }
        if (round % 7 == 3)
            p.clearReference (slot);
        if (round % 10 == 9)
        {
            const auto document = p.snapshot();
            EXPECT_TRUE (p.restore (*document));
            waitForBlocks (2);
            EXPECT_TRUE (waitForLoads (p));
        }

        const auto readings = p.meters.read();
        EXPECT_LE (readings.mix.seconds, (double) (blocks.load() + 1) * blockSize / rate);
        EXPECT_LE (p.meters.history (1200).size(), 1200u);
        while (p.readAnalysis (analysis))
            analysed += analysis.getNumSamples();
        EXPECT_TRUE (std::isfinite (p.referencePosition.load()));
        const auto model = p.model (slot);
        EXPECT_GE (model.section, -1);
        p.matchStatus.exchange (0);
        waitForBlocks (4);
    }
    messageDone = true;
    audio.join();

    EXPECT_GE (blocks.load(), minimumBlocks);
    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_GT (analysed, 0);
}
} // namespace
