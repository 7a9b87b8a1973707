/*
 * Runs the life of a reference slot, from a file request to the stream the audio thread plays.
 * loadReference() records the request and queues a LoadJob; runLoad() decodes on the loader thread
 * and, if its token is still current, publishLoaded() configures the stream and retire() swaps it
 * into the table. Models are guarded by modelLock, while stream pointers and trims are atomic and
 * can be read without it. Section, loop and offset edits change the model first and then reach a
 * loaded stream through publishSection().
 */
#include "processor/ReferenceProcessor.h"
#include "processor/StreamLoader.h"

#include <algorithm>
#include <cmath>

// The three reference slots: loading and clearing, the streams' hand-over to the audio thread,
// sections, loop and offset, and the trims.

//==============================================================================
// Reference slots

class ReferenceProcessor::LoadJob : public juce::ThreadPoolJob
{
public:
    // The job owns its copies of the file and folder, because the slot's model may name another
    // file by the time it runs. The processor is held by reference and must outlive the job.
    LoadJob (ReferenceProcessor& p, int s, juce::File f, juce::File copies, int64_t t)
        : juce::ThreadPoolJob ("Reference load"),
          processor (p),
          slot (s),
          file (std::move (f)),
          copyFolder (std::move (copies)),
          token (t)
    {}

    JobStatus runJob() override
    {
        processor.runLoad (slot, file, copyFolder, token, [this] { return shouldExit(); });
        // Also returned for a failed or superseded load: the outcome reaches the slot's model
        // through runLoad(), not through the pool.
        return jobHasFinished;
    }

private:
    ReferenceProcessor& processor;
    const int slot;
    const juce::File file;
    const juce::File copyFolder;
    const int64_t token;
};

// With keepSettings the trims, sections, loop and offset carry over to the new file; without it
// they are reset, though section names stay. The old stream remains in the table until the new
// load succeeds or fails.
void ReferenceProcessor::loadReference (int slot, const juce::File& file, bool keepSettings)
{
    if (slot < 0 || slot >= numSlots)
        return;

    // Outdates every earlier load of this slot. If two requests get tokens 5 and 6, the job
    // holding 5 finds 6 in the counter and drops its result, even if it finishes last.
    const auto token = ++loadGeneration[(size_t) slot];
    {
        const juce::ScopedLock sl (modelLock);
        auto& m = models[(size_t) slot];
        if (keepSettings)
        {
            if (auto current = std::atomic_load (&streams[(size_t) slot]))
            {
                // The loaded stream's trims are the ones trim() and mixTrim() report, so they are
                // saved here for publishLoaded() to hand to the next stream.
                savedTrim[(size_t) slot] = current->trim.load();
                savedMixTrim[(size_t) slot] = current->mixTrim.load();
            }
        }
        else
        {
            savedTrim[(size_t) slot] = 0.0f;
            savedMixTrim[(size_t) slot] = 0.0f;
            for (auto& section : m.sections)
                section.start = section.end = 0.0;
            // -1 means no section: the whole file is the play region.
            m.section = -1;
            m.offset = 0.0;
            m.loop = false;
        }
        m.file = file;
        m.message = {};
        m.loading = true;
    }
    // The cache folder comes from the environment, read here on the message thread: read on the
    // loader thread it could race with a host that changes the environment.
    loader.addJob (new LoadJob (*this, slot, file, PrivateCopy::defaultFolder(), token), true);
}

void ReferenceProcessor::runLoad (int slot, const juce::File& file, const juce::File& copyFolder, int64_t token,
                                  const std::function<bool()>& shouldExit)
{
    auto& generation = loadGeneration[(size_t) slot];
    // Handed to the loader so that it can ask during its work whether the result is still needed.
    auto stillWanted = [&] { return generation.load() == token && ! shouldExit(); };

    StreamLoader::Result result;
    try
    {
        result = StreamLoader::load (formats, file, hostRate.load(), copyFolder, stillWanted);
    }
    catch (...)
    {
        // Out of memory while decoding, or a reader that threw: the slot simply fails.
        result = {};
        result.message = "Unsupported audio. Choose another file.";
    }

    const juce::ScopedLock sl (modelLock);
    // The token is checked again under the lock. A newer request raises the counter before it
    // takes the lock, so either it is noticed here, or its own locked part runs after this one and
    // has the last word.
    if (result.superseded || generation.load() != token)
        return;

    auto& m = models[(size_t) slot];
    m.loading = false;
    if (result.stream == nullptr)
    {
        // A failed load empties the slot's stream too, but the model keeps the file, so its path
        // is still saved with the state.
        m.message = result.message;
        retire (slot, {});
        return;
    }
    publishLoaded (slot, std::move (result.stream), std::move (result.overview));
}

// Needs modelLock held, as runLoad() does. Everything on the stream is set before retire() stores
// it, since the audio thread may pick it up from that moment.
void ReferenceProcessor::publishLoaded (int slot, std::shared_ptr<Stream> s, std::vector<float> overview)
{
    auto& m = models[(size_t) slot];
    m.duration = s->duration;
    m.overview = std::move (overview);
    ReferencePlayback playback { 0.0, m.duration, m.offset, m.loop };
    if (m.section >= 0 && m.section < numSections)
    {
        auto& section = m.sections[(size_t) m.section];
        // Restored times were limited without knowing the file's length. In a 120 s file, a
        // section from 50 to 200 s becomes 50 to 120 s.
        section.start = juce::jlimit (0.0, m.duration, section.start);
        section.end = juce::jlimit (section.start, m.duration, section.end);
        playback.loopStart = section.start;
        playback.loopEnd = section.end;
    }
    s->playback.store (playback);
    s->trim = savedTrim[(size_t) slot].load();
    s->mixTrim = savedMixTrim[(size_t) slot].load();
    retire (slot, std::move (s));
    // Comes after the swap, because planReadAhead() looks for streams in the table.
    readAhead.wake();
}

void ReferenceProcessor::clearReference (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    // Without this, a load still running would put its file back into the emptied slot. Trims,
    // sections, loop and offset are left alone.
    ++loadGeneration[(size_t) slot];
    const juce::ScopedLock sl (modelLock);
    auto& m = models[(size_t) slot];
    m.file = juce::File();
    m.message = {};
    m.duration = 0.0;
    m.overview.clear();
    m.loading = false;
    retire (slot, {});
}

ReferenceProcessor::Model ReferenceProcessor::model (int slot) const
{
    const juce::ScopedLock sl (modelLock);
    return models[(size_t) juce::jlimit (0, numSlots - 1, slot)];
}

ReferenceProcessor::Model ReferenceProcessor::modelWithoutOverview (int slot, size_t& overviewSize) const
{
    const juce::ScopedLock sl (modelLock);
    const auto& m = models[(size_t) juce::jlimit (0, numSlots - 1, slot)];
    overviewSize = m.overview.size();

    // Every field but the overview.
    Model copy;
    // A field added to Model must be added here as well, or callers get its default value.
    copy.file = m.file;
    copy.message = m.message;
    copy.duration = m.duration;
    copy.offset = m.offset;
    copy.section = m.section;
    copy.loop = m.loop;
    copy.loading = m.loading;
    copy.sections = m.sections;
    return copy;
}

std::shared_ptr<ReferenceProcessor::Stream> ReferenceProcessor::stream (int slot) const
{
    return std::atomic_load (&streams[(size_t) juce::jlimit (0, numSlots - 1, slot)]);
}

// Needs modelLock held, which guards the retired list.
void ReferenceProcessor::retire (int slot, std::shared_ptr<Stream> replacement)
{
    // The list takes its reference before the table gives its own up. Otherwise the audio thread
    // could be left as the last holder and free the stream. One still in use stays listed until a
    // later call finds it released.
    if (auto previous = std::atomic_load (&streams[(size_t) slot]))
        retired.push_back (std::move (previous));
    std::atomic_store (&streams[(size_t) slot], std::move (replacement));

    // Streams that only this list still holds die here, never on the audio thread.
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [] (const std::shared_ptr<Stream>& s) { return s.use_count() == 1; }),
                   retired.end());
}

//==============================================================================
// Sections

void ReferenceProcessor::selectSection (int slot, int index)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const juce::ScopedLock sl (modelLock);
    models[(size_t) slot].section = juce::jlimit (-1, numSections - 1, index);
    publishSection (slot);
}

void ReferenceProcessor::editSection (int slot, int index, double start, double end, juce::String name)
{
    if (slot < 0 || slot >= numSlots || index < 0 || index >= numSections)
        return;
    const juce::ScopedLock sl (modelLock);
    auto& m = models[(size_t) slot];
    auto& section = m.sections[(size_t) index];
    // Typed times arrive unchecked; NaN would pass every comparison below.
    const double from = std::isnan (start) ? 0.0 : start;
    // A missing end falls back to the start. With a 120 s file, 90 to 30 s is stored as 90 to 90
    // s, which publishSection() treats as no section.
    const double to = std::isnan (end) ? from : end;
    section.start = from < 0.0 ? 0.0 : juce::jmin (from, m.duration);
    section.end = to < section.start ? section.start : juce::jmin (to, m.duration);
    section.name = name.substring (0, 32);
    publishSection (slot);
}

void ReferenceProcessor::setLoop (int slot, bool on)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const juce::ScopedLock sl (modelLock);
    models[(size_t) slot].loop = on;
    publishSection (slot);
}

void ReferenceProcessor::setOffset (int slot, double seconds)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const juce::ScopedLock sl (modelLock);
    // A NaN or vast offset would make the audio thread's play position NaN or infinite.
    models[(size_t) slot].offset = Section::finiteTime (seconds, 0.0);
    publishSection (slot);
}

// Needs modelLock held, which also keeps PublishedPlayback to one writer at a time. With no stream
// loaded the change waits in the model until publishLoaded() applies it.
void ReferenceProcessor::publishSection (int slot)
{
    auto s = std::atomic_load (&streams[(size_t) slot]);
    if (s == nullptr)
        return;

    const auto& m = models[(size_t) slot];
    ReferencePlayback playback { 0.0, m.duration, m.offset, m.loop };
    // An empty section, with start equal to end, leaves the whole file as the region.
    if (m.section >= 0 && m.sections[(size_t) m.section].start < m.sections[(size_t) m.section].end)
    {
        playback.loopStart = m.sections[(size_t) m.section].start;
        playback.loopEnd = m.sections[(size_t) m.section].end;
    }
    s->playback.store (playback); // one unit: the audio thread never mixes old and new bounds
}

//==============================================================================
// Trims

void ReferenceProcessor::setTrim (int slot, float dB)
{
    if (slot < 0 || slot >= numSlots)
        return;
    // NaN would pass the clamp and silence B: a trim that is no number is no trim.
    const float value = std::isnan (dB) ? 0.0f : juce::jlimit (-60.0f, 30.0f, dB);
    // Stored twice: the saved value outlasts the stream and seeds the next one, while the stream's
    // own value is the one in effect now.
    savedTrim[(size_t) slot].exchange (value);
    if (auto s = std::atomic_load (&streams[(size_t) slot]))
        s->trim.exchange (value);
}

float ReferenceProcessor::trim (int slot) const
{
    const auto i = (size_t) juce::jlimit (0, numSlots - 1, slot);
    if (auto s = std::atomic_load (&streams[i]))
        return s->trim.load();
    return savedTrim[i].load();
}

float ReferenceProcessor::mixTrim (int slot) const
{
    const auto i = (size_t) juce::jlimit (0, numSlots - 1, slot);
    if (auto s = std::atomic_load (&streams[i]))
        return s->mixTrim.load();
    return savedMixTrim[i].load();
}

// Returns both trims of the slot chosen by the "slot" parameter to 0, in the saved values and in
// any loaded stream, so that a later reload does not bring the match back.
void ReferenceProcessor::clearMatch()
{
    const auto slot = (size_t) juce::jlimit (0, numSlots - 1, (int) rawParams.slot->load());
    savedTrim[slot].exchange (0.0f);
    savedMixTrim[slot].exchange (0.0f);
    if (auto s = std::atomic_load (&streams[slot]))
    {
        s->trim.exchange (0.0f);
        s->mixTrim.exchange (0.0f);
    }
}
