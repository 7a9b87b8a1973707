#include "processor/ReadAhead.h"
#include "processor/PageCache.h"

namespace
{
// The framework keeps the mapping of a memory-mapped reader to itself; a derived type may name
// its protected members.
struct MappedAccess : juce::MemoryMappedAudioFormatReader
{
    static const juce::MemoryMappedFile* mappingOf (const juce::MemoryMappedAudioFormatReader& r)
    {
        return (r.*(&MappedAccess::map)).get();
    }

    // Counts from the start of the file, not of the mapping: with data at byte 44 and 6 bytes per
    // frame, frame 1000 is at 6044.
    static int64_t filePosition (const juce::MemoryMappedAudioFormatReader& r, int64_t frame)
    {
        return r.*(&MappedAccess::dataChunkStart) + frame * r.*(&MappedAccess::bytesPerFrame);
    }
};

// Every page of the mapping a stream holds.
ReadAhead::Pages wholeMapping (const ReferenceStream& s)
{
    if (s.mapped == nullptr)
        return {};
    const auto* map = MappedAccess::mappingOf (*s.mapped);
    if (map == nullptr || map->getData() == nullptr)
        return {};
    return { static_cast<const char*> (map->getData()), map->getSize() };
}
} // namespace

ReadAhead::ReadAhead (Planner p) : juce::Thread ("Ref read-ahead"), planner (std::move (p)) {}

ReadAhead::~ReadAhead()
{
    stop();
}

void ReadAhead::start()
{
    startThread();
}

void ReadAhead::stop()
{
    // Waits without a timeout, so a pass stops between windows and never loses its members while
    // running.
    stopThread (-1);
}

void ReadAhead::wake()
{
    // A call during a pass is not lost: the event stays set and the next wait returns at once.
    notify();
}

ReadAhead::Pages ReadAhead::pages (const ReferenceStream& s, int64_t from, int64_t to)
{
    const auto mapping = wholeMapping (s);
    if (mapping.begin == nullptr)
        return {};

    const auto section = s.mapped->getMappedSection();
    from = juce::jlimit ((int64_t) section.getStart(), (int64_t) section.getEnd(), from);
    to = juce::jlimit (from, (int64_t) section.getEnd(), to);
    if (to <= from)
        return {};

    const auto* map = MappedAccess::mappingOf (*s.mapped);
    const auto base = (int64_t) map->getRange().getStart();
    const auto page = (int64_t) pageCache::pageSize();
    const auto first = (MappedAccess::filePosition (*s.mapped, from) - base) / page * page;
    const auto last = juce::jmin ((int64_t) mapping.size,
                                  (MappedAccess::filePosition (*s.mapped, to) - base + page - 1) / page * page);
    if (last <= first)
        return {};
    return { mapping.begin + first, (size_t) (last - first) };
}

void ReadAhead::adviseReplay (const ReferenceStream& s)
{
    const auto mapping = wholeMapping (s);
    if (mapping.begin != nullptr)
        pageCache::ageNormally (mapping.begin, mapping.size);
}

void ReadAhead::run()
{
    while (! threadShouldExit())
    {
        planner (windows);
        for (const auto& w : windows)
        {
            if (threadShouldExit())
                break;
            keep (w);
        }
        // Read before the clear, which would make every pass look idle.
        const bool idle = windows.empty();
        windows.clear(); // no stream stays held between passes
        finished.fetch_add (1);
        wait (idle ? -1 : intervalMs);
    }
}

bool ReadAhead::resident (const Pages& range)
{
    return pageCache::allResident (range.begin, range.size, residency);
}

void ReadAhead::keep (const Window& w)
{
    const auto range = pages (*w.stream, w.from, w.to);
    if (range.begin == nullptr)
        return;

    // Where pages are missing, the kernel starts reading all of them at once; touching each one
    // then waits for it here and maps it, so the audio thread finds it without even a minor fault.
    if (! resident (range))
        pageCache::willNeed (range.begin, range.size);
    unsigned sum = 0;
    for (size_t offset = 0; offset < range.size; offset += pageCache::pageSize())
        sum += (unsigned) *static_cast<const volatile char*> (range.begin + offset);
    juce::ignoreUnused (sum);
}
