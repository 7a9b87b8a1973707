#include "ProcessorHarness.h"
#include "processor/ReadAhead.h"
#include "support/Loading.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;

long majorFaults()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_majflt;
}

// Drops the stream's copy from memory: the pages leave this mapping and then the page cache,
// so the next read of any of them goes to the disk.
void evict (const ReferenceStream& s)
{
    const auto all = ReadAhead::pages (s, 0, s.length);
    ASSERT_EQ (::fdatasync (s.copy->descriptor()), 0); // only clean pages can be dropped
    ASSERT_EQ (::madvise (const_cast<char*> (all.begin), all.size, MADV_DONTNEED), 0);
    ASSERT_EQ (::posix_fadvise (s.copy->descriptor(), 0, 0, POSIX_FADV_DONTNEED), 0);
}

size_t residentPages (const ReadAhead::Pages& pages)
{
    const auto pageSize = (size_t)::sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> flags ((pages.size + pageSize - 1) / pageSize);
    if (::mincore (const_cast<char*> (pages.begin), pages.size, flags.data()) != 0)
        return flags.size();
    size_t count = 0;
    for (auto f : flags)
        count += f & 1u;
    return count;
}

bool waitForPasses (const ReferenceProcessor& p, uint64_t target)
{
    for (int waited = 0; waited < 30000; ++waited)
    {
        if (p.readAheadPasses() >= target)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

TEST (ReadAhead, AudioThreadTakesNoMajorFaultOnceTheReadAheadHasRun)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("song.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, fixtures::pinkNoise (rate, 60.0, 0.5f), rate, 16));

    Host host (rate);
    ASSERT_TRUE (host.load (0, file));
    const auto s = host.processor.stream (0);
    ASSERT_NE (s->copy, nullptr);
    host.setParameter (ParameterIds::ab, 1.0f);
    host.head.seconds = 15.0;
    host.run (0.5); // every step of the block has run once
    host.head.playing = false;
    host.run (0.05); // stopped at 15.5 s, where playback resumes

    evict (*s);
    // The end of the file lies far outside every window (and any kernel read-around): it shows
    // that the eviction took.
    EXPECT_EQ (residentPages (ReadAhead::pages (*s, (int64_t) (45 * rate), s->length)), 0u);

    // A pass that began after the eviction has run to its end.
    ASSERT_TRUE (waitForPasses (host.processor, host.processor.readAheadPasses() + 2));

    host.head.playing = true;
    juce::AudioBuffer<float> block (2, host.blockSize);
    long faults = 0;
    for (int b = 0; b < (int) (2.0 * rate) / host.blockSize; ++b)
    {
        block.clear();
        const auto before = majorFaults();
        host.process (block);
        faults += majorFaults() - before;
    }
    EXPECT_EQ (faults, 0);
    EXPECT_GT (block.getMagnitude (0, host.blockSize), 0.0f); // B was playing
}

TEST (ReadAheadConcurrency, FollowsPlaybackWhileSlotsLoopsAndOffsetsChange)
{
    fixtures::TempFolder temp;
    const juce::File files[] = { temp.file ("a.wav"), temp.file ("b.aiff"), temp.file ("c.flac") };
    ASSERT_TRUE (fixtures::writeAudio (files[0], fixtures::pinkNoise (rate, 4.0, 0.5f), rate));
    ASSERT_TRUE (fixtures::writeAudio (files[1], fixtures::sine (rate, 3.0, 440.0, 0.5f, 1), rate));
    ASSERT_TRUE (fixtures::writeAudio (files[2], fixtures::pinkNoise (44100.0, 2.0, 0.5f), 44100.0));

    Host host (rate, 256);
    auto& p = host.processor;
    for (int slot = 0; slot < 3; ++slot)
        ASSERT_TRUE (host.load (slot, files[slot]));
    host.setParameter (ParameterIds::ab, 1.0f);

    std::atomic<bool> stop { false };
    std::atomic<int64_t> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, host.blockSize);
        while (! stop)
        {
            block.clear();
            host.process (block);
            if (host.head.seconds > 3.5)
                host.head.seconds = 0.0;
            blocks.fetch_add (1);
        }
    });

    // Every change is followed by two read-ahead passes and two audio blocks.
    bool settled = true;
    for (int i = 0; i < 18 && settled; ++i)
    {
        const int slot = i / 6; // six kinds of change to each slot in turn
        switch (i % 6)
        {
            case 0: p.setLoop (slot, true); break;
            case 1: p.setOffset (slot, 0.1 * i - 1.0); break;
            case 2:
                p.editSection (slot, 1, 0.5, 1.5, "Tension");
                p.selectSection (slot, 1);
                break;
            case 3: host.setParameter (ParameterIds::slot, (float) slot); break;
            case 4:
                p.loadReference (slot, files[slot], true);
                settled = fixtures::waitUntilLoaded (p, slot);
                break;
            default:
                p.clearReference (slot);
                p.loadReference (slot, files[slot], false);
                settled = fixtures::waitUntilLoaded (p, slot);
                break;
        }
        settled = settled && waitForPasses (p, p.readAheadPasses() + 2);
        const auto target = blocks.load() + 2;
        for (int waited = 0; blocks.load() < target && waited < 30000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop = true;
    audio.join();
    EXPECT_TRUE (settled);
}
} // namespace
