#include "processor/ReferenceProcessor.h"

#include <cmath>

// What the read-ahead keeps in memory: for every mapped stream, the frames around where it
// plays now or would play if chosen, and the start of its loop, which playback returns to.

namespace
{
// Where a stream plays at a host time, in seconds of the file, as the processing block places it.
double playPosition (const ReferenceStream& s, const ReferencePlayback& at, double hostTime)
{
    double p = juce::jmax (hostTime - at.offset, 0.0);
    const double ls = at.loopStart, le = at.loopEnd;
    if (at.loop && (le - ls) * s.sampleRate > 1.0 && p >= ls)
        p = ls + std::fmod (p - ls, le - ls);
    return p;
}

void addWindow (std::vector<ReadAhead::Window>& windows, const std::shared_ptr<ReferenceStream>& s, double fromSeconds,
                double toSeconds)
{
    if (std::isfinite (fromSeconds) && std::isfinite (toSeconds))
        windows.push_back ({ s, (int64_t) (juce::jlimit (0.0, s->duration, fromSeconds) * s->sampleRate),
                             (int64_t) std::ceil (juce::jlimit (0.0, s->duration, toSeconds) * s->sampleRate) });
}
} // namespace

void ReferenceProcessor::planReadAhead (std::vector<ReadAhead::Window>& windows)
{
    const int selected = juce::jlimit (0, numSlots - 1, (int) rawParams.slot->load());
    const double position = referencePosition.load();
    const auto playing = std::atomic_load (&streams[(size_t) selected]);
    // The host time the position stands for; exact unless a loop folded it.
    const double hostTime = position + (playing != nullptr ? playing->playback.load().offset : 0.0);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto s = slot == selected ? playing : std::atomic_load (&streams[(size_t) slot]);
        if (s == nullptr || s->mapped == nullptr)
            continue;
        const auto settings = s->playback.load();
        const double at = slot == selected ? position : playPosition (*s, settings, hostTime);
        addWindow (windows, s, at - ReadAhead::behindSeconds, at + ReadAhead::aheadSeconds);
        if (settings.loop)
            addWindow (windows, s, settings.loopStart, settings.loopStart + ReadAhead::aheadSeconds);
    }
}
