#include "processor/ReferenceProcessor.h"
#include "processor/TrimLimits.h"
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
    LoadJob (ReferenceProcessor& p, int s, juce::File f, juce::File copies, int64_t t, bool notify)
        : juce::ThreadPoolJob ("Reference load"),
          processor (p),
          slot (s),
          file (std::move (f)),
          copyFolder (std::move (copies)),
          token (t),
          tellHost (notify)
    {}

    JobStatus runJob() override
    {
        processor.runLoad (slot, file, copyFolder, token, tellHost, [this] { return shouldExit(); });
        return jobHasFinished;
    }

private:
    ReferenceProcessor& processor;
    const int slot;
    const juce::File file;
    const juce::File copyFolder;
    const int64_t token;
    const bool tellHost;
};

void ReferenceProcessor::loadReference (int slot, const juce::File& file, bool keepSettings)
{
    // The cache folder comes from the environment, read here on the message thread: read on
    // another thread it could race with a host (or the file chooser) that changes the environment.
    startLoad (slot, file, keepSettings, true, PrivateCopy::defaultFolder());
}

void ReferenceProcessor::startLoad (int slot, const juce::File& file, bool keepSettings, bool tellHost,
                                    const juce::File& copyFolder)
{
    if (slot < 0 || slot >= numSlots)
        return;

    const auto token = ++loadGeneration[(size_t) slot];
    {
        const juce::ScopedLock sl (modelLock);
        auto& m = models[(size_t) slot];
        // What a failed load puts back: the slot as it was before the first of the loads that
        // follow one another.
        if (! m.loading)
            settled[(size_t) slot] = { m, savedTrim[(size_t) slot].load(), savedMixTrim[(size_t) slot].load() };

        // Remove keeps the settings: the same file loaded again finds them.
        auto& removed = removedFiles[(size_t) slot];
        if (! keepSettings && removed != juce::File() && removed == file && m.file == juce::File())
        {
            keepSettings = true;
            tell (m, "Loaded " + file.getFileName() + " again with the sections, offset and trims it had.");
        }
        removed = juce::File();

        if (keepSettings)
        {
            if (auto current = std::atomic_load (&streams[(size_t) slot]))
            {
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
            m.section = -1;
            m.offset = 0.0;
            m.loop = false;
        }
        m.file = file;
        m.message = {};
        m.flaw = {};
        m.loading = true;
    }
    loader.addJob (new LoadJob (*this, slot, file, copyFolder, token, tellHost), true);
    if (tellHost)
        hostNotices.changed();
}

void ReferenceProcessor::runLoad (int slot, const juce::File& file, const juce::File& copyFolder, int64_t token,
                                  bool tellHost, const std::function<bool()>& shouldExit)
{
    auto& generation = loadGeneration[(size_t) slot];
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
    if (result.superseded || generation.load() != token)
        return;

    auto& m = models[(size_t) slot];
    m.loading = false;
    m.flaw = result.notice;
    if (result.stream == nullptr)
    {
        failLoad (slot, file, result.message);
        return;
    }
    publishLoaded (slot, std::move (result.stream), std::move (result.overview));
    // Publishing fits the sections into the new duration.
    if (tellHost)
        hostNotices.changed();
}

void ReferenceProcessor::failLoad (int slot, const juce::File& file, const juce::String& why)
{
    auto& m = models[(size_t) slot];
    const auto& before = settled[(size_t) slot];
    savedTrim[(size_t) slot].exchange (before.trim);
    savedMixTrim[(size_t) slot].exchange (before.mixTrim);

    // A slot with nothing playing takes the failed path and the reason, to be relinked or
    // replaced; its settings (kept since a Remove, or restored with a session) stay as they were.
    if (std::atomic_load (&streams[(size_t) slot]) == nullptr)
    {
        m.sections = before.model.sections;
        m.section = before.model.section;
        m.offset = before.model.offset;
        m.loop = before.model.loop;
        m.message = why;
        retire (slot, {});
        return;
    }

    // A slot that plays is left exactly as it was, its stream playing on, and the window says why.
    auto overview = std::move (m.overview);
    const auto notices = m.notices;
    m = before.model;
    m.overview = std::move (overview);
    m.notices = notices;
    m.loading = false;
    tell (m, "Could not load " + file.getFileName() + ": " + why);
}

void ReferenceProcessor::tell (Model& m, const juce::String& text)
{
    m.notice = text;
    ++m.notices;
}

void ReferenceProcessor::publishLoaded (int slot, std::shared_ptr<Stream> s, std::vector<float> overview)
{
    auto& m = models[(size_t) slot];
    m.duration = s->duration;
    m.overview = std::move (overview);
    m.publication = ++publications;
    ReferencePlayback playback { 0.0, m.duration, m.offset, m.loop };
    if (m.section >= 0 && m.section < numSections)
    {
        auto& section = m.sections[(size_t) m.section];
        section.start = juce::jlimit (0.0, m.duration, section.start);
        section.end = juce::jlimit (section.start, m.duration, section.end);
        playback.loopStart = section.start;
        playback.loopEnd = section.end;
    }
    s->playback.store (playback);
    s->trim = savedTrim[(size_t) slot].load();
    s->mixTrim = savedMixTrim[(size_t) slot].load();
    retire (slot, std::move (s));
    readAhead.wake();
}

void ReferenceProcessor::clearReference (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const juce::ScopedLock sl (modelLock);
    const auto removed = models[(size_t) slot].file;
    clearSlot (slot);
    removedFiles[(size_t) slot] = removed;
    hostNotices.changed();
}

void ReferenceProcessor::clearSlot (int slot)
{
    ++loadGeneration[(size_t) slot];
    const juce::ScopedLock sl (modelLock);
    removedFiles[(size_t) slot] = juce::File();
    auto& m = models[(size_t) slot];
    m.file = juce::File();
    m.message = {};
    m.flaw = {};
    m.duration = 0.0;
    m.overview.clear();
    m.loading = false;
    m.publication = ++publications;
    retire (slot, {});
}

bool ReferenceProcessor::canOpen (const juce::File& file) const
{
    return file.getFileExtension().isNotEmpty()
        && formats.findFormatForFileExtension (file.getFileExtension()) != nullptr;
}

juce::String ReferenceProcessor::referencePatterns() const
{
    // Some choosers match patterns case-sensitively: "SONG.WAV" needs a pattern of its own.
    juce::StringArray patterns;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        for (auto extension : formats.getKnownFormat (i)->getFileExtensions())
            for (const auto& cased : { extension.toLowerCase(), extension.toUpperCase() })
                patterns.addIfNotAlreadyThere ("*" + (cased.startsWithChar ('.') ? cased : "." + cased));
    return patterns.joinIntoString (";");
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
    copy.file = m.file;
    copy.message = m.message;
    copy.flaw = m.flaw;
    copy.duration = m.duration;
    copy.offset = m.offset;
    copy.section = m.section;
    copy.loop = m.loop;
    copy.loading = m.loading;
    copy.sections = m.sections;
    copy.notice = m.notice;
    copy.notices = m.notices;
    copy.publication = m.publication;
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
    hostNotices.changed();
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
    const double to = std::isnan (end) ? from : end;
    section.start = from < 0.0 ? 0.0 : juce::jmin (from, m.duration);
    section.end = to < section.start ? section.start : juce::jmin (to, m.duration);
    section.name = name.substring (0, 32);
    publishSection (slot);
    hostNotices.changed();
}

void ReferenceProcessor::setLoop (int slot, bool on)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const juce::ScopedLock sl (modelLock);
    models[(size_t) slot].loop = on;
    publishSection (slot);
    hostNotices.changed();
}

void ReferenceProcessor::setOffset (int slot, double seconds)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const juce::ScopedLock sl (modelLock);
    // A NaN or vast offset would make the audio thread's play position NaN or infinite.
    models[(size_t) slot].offset = Section::finiteTime (seconds, 0.0);
    publishSection (slot);
    hostNotices.changed();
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
    const float value = std::isnan (dB) ? 0.0f : juce::jlimit (TrimLimits::lowest, TrimLimits::highest, dB);
    savedTrim[(size_t) slot].exchange (value);
    if (auto s = std::atomic_load (&streams[(size_t) slot]))
        s->trim.exchange (value);
    hostNotices.changed();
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
    hostNotices.changed();
}
