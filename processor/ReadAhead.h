#pragma once

#include "processor/ReferenceStream.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Keeps the pages of mapped references that playback reads next in memory, from a thread of its
// own: a page the disk must supply is read here, never inside the audio callback.
class ReadAhead : private juce::Thread
{
public:
    // Frames [from, to) of one stream that playback may read soon.
    struct Window
    {
        std::shared_ptr<ReferenceStream> stream;
        int64_t from = 0, to = 0;
    };

    // Asked on this thread at every pass for the windows to keep.
    using Planner = std::function<void (std::vector<Window>&)>;

    static constexpr double aheadSeconds = 10.0;
    static constexpr double behindSeconds = 1.0;
    static constexpr int intervalMs = 100;

    explicit ReadAhead (Planner);
    ~ReadAhead() override;

    void start();
    void stop();
    // Something moved (a stream was published): pass now rather than at the next interval.
    void wake();

    // Passes finished so far; a pass that starts after an event has seen it.
    uint64_t passes() const noexcept { return finished.load(); }

    // The mapped bytes holding frames [from, to) of a stream, widened to whole pages; empty for
    // decoded audio.
    struct Pages
    {
        const char* begin = nullptr;
        size_t size = 0;
    };
    static Pages pages (const ReferenceStream&, int64_t from, int64_t to);

    // The framework maps for one sequential read, under which the kernel drops pages as soon as
    // they are read; playback returns to its loops and sections, so the pages should age as usual.
    static void adviseReplay (const ReferenceStream&);

private:
    void run() override;
    void keep (const Window&);
    bool resident (const Pages&);

    Planner planner;
    std::vector<Window> windows;
    std::vector<unsigned char> residency;
    std::atomic<uint64_t> finished { 0 };
};
