#pragma once

#include "ProcessorHarness.h"

#include <cstdlib>
#include <sstream>
#include <string>

// Helpers for the state, preset and fuzz tests: everything a restore can change, captured and
// compared; a processor set to non-default values throughout; a temporary home folder.
namespace stateTesting
{
struct Slot
{
    juce::String path;
    double offset = 0.0;
    int section = 0;
    bool loop = false;
    std::array<ReferenceProcessor::Section, 5> sections;
    float trim = 0.0f, mixTrim = 0.0f;
    ReferenceProcessor::Stream* stream = nullptr;
};

struct Everything
{
    std::vector<float> parameters; // raw values, in the host's order
    bool resetOnSeek = false, safeComparison = false, simpleView = false;
    int width = 0, height = 0;
    std::array<std::pair<float, float>, ReferenceProcessor::numBands> bands;
    std::array<Slot, ReferenceProcessor::numSlots> slots;
};

inline Everything capture (ReferenceProcessor& p)
{
    Everything e;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            e.parameters.push_back (p.parameters.getRawParameterValue (ranged->paramID)->load());
    e.resetOnSeek = p.resetOnSeek;
    e.safeComparison = p.safeComparison;
    e.simpleView = p.simpleView;
    e.width = p.width;
    e.height = p.height;
    for (int b = 0; b < ReferenceProcessor::numBands; ++b)
        e.bands[(size_t) b] = p.bandRange (b);
    for (int s = 0; s < ReferenceProcessor::numSlots; ++s)
    {
        const auto m = p.model (s);
        auto& slot = e.slots[(size_t) s];
        slot.path = m.file.getFullPathName();
        slot.offset = m.offset;
        slot.section = m.section;
        slot.loop = m.loop;
        slot.sections = m.sections;
        slot.trim = p.trim (s);
        slot.mixTrim = p.mixTrim (s);
        slot.stream = p.stream (s).get();
    }
    return e;
}

// The fields that differ, one per line; "" when they agree. Parameter values may differ by the
// relative tolerance (a round trip through the 0..1 range); streams are compared only when asked.
inline std::string differences (const Everything& a, const Everything& b, float tolerance = 0.0f,
                                bool compareStreams = true)
{
    std::ostringstream out;
    auto check = [&out] (bool same, const std::string& what) {
        if (! same)
            out << what << "\n";
    };
    check (a.parameters.size() == b.parameters.size(), "parameter count");
    for (size_t i = 0; i < std::min (a.parameters.size(), b.parameters.size()); ++i)
        check (std::abs (a.parameters[i] - b.parameters[i]) <= tolerance * std::max (1.0f, std::abs (a.parameters[i])),
               "parameter " + std::to_string (i) + ": " + std::to_string (a.parameters[i]) + " vs "
                   + std::to_string (b.parameters[i]));
    check (a.resetOnSeek == b.resetOnSeek && a.safeComparison == b.safeComparison && a.simpleView == b.simpleView,
           "flags");
    check (a.width == b.width && a.height == b.height, "size");
    check (a.bands == b.bands, "bands");
    for (size_t s = 0; s < a.slots.size(); ++s)
    {
        const auto& x = a.slots[s];
        const auto& y = b.slots[s];
        const auto slot = "slot " + std::to_string (s) + " ";
        check (x.path == y.path, slot + "path " + x.path.toStdString() + " vs " + y.path.toStdString());
        check (x.offset == y.offset && x.section == y.section && x.loop == y.loop, slot + "offset, section or loop");
        for (size_t i = 0; i < x.sections.size(); ++i)
            check (x.sections[i].name == y.sections[i].name && x.sections[i].start == y.sections[i].start
                       && x.sections[i].end == y.sections[i].end,
                   slot + "section " + std::to_string (i));
        check (x.trim == y.trim && x.mixTrim == y.mixTrim, slot + "trims");
        check (! compareStreams || x.stream == y.stream, slot + "stream");
    }
    return out.str();
}

inline std::string snapshotText (ReferenceProcessor& p)
{
    return p.snapshot()->toString().toStdString();
}

// A value for every parameter that differs from its default: the next choice, the other switch
// state, or a point 30 % into a continuous range.
inline void setEveryParameter (ReferenceProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;
        const auto& range = ranged->getNormalisableRange();
        const float def = ranged->convertFrom0to1 (ranged->getDefaultValue());
        float value = range.start + 0.3f * (range.end - range.start);
        if (dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr)
            value = std::fmod (def + 1.0f, range.end + 1.0f);
        else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
            value = def > 0.5f ? 0.0f : 1.0f;
        p.set (ranged->paramID, value);
    }
}

// Everything that the state holds, away from its defaults; the slots' files are loaded already
// (sections are clamped to their durations, so files of at least 10 s).
inline void setEverything (ReferenceProcessor& p)
{
    setEveryParameter (p);
    p.resetOnSeek = false;
    p.safeComparison = true;
    p.simpleView = true;
    p.width = 1234;
    p.height = 777;
    for (int b = 0; b < ReferenceProcessor::numBands; ++b)
        p.storeBandRange (b, 30.0f + 100.0f * (float) b, 5000.0f + 1000.0f * (float) b);
    for (int s = 0; s < ReferenceProcessor::numSlots; ++s)
    {
        for (int i = 0; i < 5; ++i)
            p.editSection (s, i, 0.5 * i + s, 0.5 * i + s + 1.25, "Part " + juce::String (s) + juce::String (i));
        p.selectSection (s, (s + 1) % 5);
        p.setLoop (s, s != 1);
        p.setOffset (s, -2.5 + 3.75 * s);
        p.setTrim (s, -7.5f + (float) s);
        if (auto stream = p.stream (s))
            stream->mixTrim = -1.5f - (float) s;
    }
}

// The framework's binary form of a text, as a host stores it.
inline juce::MemoryBlock chunk (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

// Points HOME at a fresh folder for the object's lifetime, so that the preset and library
// folders land inside it (on Linux both derive from HOME when ~/.config/user-dirs.dirs is absent).
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        hadHome = std::getenv ("HOME") != nullptr;
        setenv ("HOME", folder.path().getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (hadHome)
            setenv ("HOME", previous.c_str(), 1);
        else
            unsetenv ("HOME");
    }

    const juce::File& path() const { return folder.path(); }

private:
    fixtures::TempFolder folder;
    std::string previous;
    bool hadHome = false;
};
} // namespace stateTesting
