#include "processor/ReferenceProcessor.h"
#include "processor/TrimLimits.h"
#include "processor/PrivateCopy.h"
#include "processor/StateDocument.h"

#include <cmath>
#include <limits>
#include <map>

// The saved state: the document the host stores with its project, also a preset file's content.

namespace
{
// Attribute readers for documents from anywhere: NaN counts as missing, and integers saturate
// where the framework's reader would overflow.
double number (const juce::XmlElement& e, const char* name, double fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    // Infinity passes through here, so each caller puts its own limits on the result.
    const double value = e.getDoubleAttribute (name, fallback);
    return std::isnan (value) ? fallback : value;
}

// Reads an optional minus and digits up to the first other character: "12abc" gives 12 and "abc"
// gives 0. The fallback is only for an absent attribute.
int integer (const juce::XmlElement& e, const char* name, int fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    auto p = e.getStringAttribute (name).getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::int64 value = 0;
    // Capping at 2^32 in each round keeps the next multiplication by ten far inside 64 bits, yet
    // stays beyond the int range, so "99999999999" ends as 2147483647.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (value * 10 + (juce::int64) (*p - '0'), (juce::int64) 1 << 32);
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), negative ? -value : value);
}
} // namespace

std::unique_ptr<juce::XmlElement> ReferenceProcessor::snapshot()
{
    auto root = std::make_unique<juce::XmlElement> ("PelinquartReference");
    root->setAttribute ("version", 1);
    root->setAttribute ("resetOnSeek", resetOnSeek.load() ? 1 : 0);
    root->setAttribute ("safeComparison", safeComparison.load() ? 1 : 0);
    root->setAttribute ("simpleView", simpleView.load() ? 1 : 0);
    root->setAttribute ("width", width.load());
    root->setAttribute ("height", height.load());
    root->setAttribute ("difference", differenceShown.load() ? 1 : 0);
    root->setAttribute ("differenceSmoothing", differenceSmoothing.load());
    root->setAttribute ("differenceRange", differenceRange.load());
    if (auto controls = parameters.copyState().createXml())
        root->addChildElement (controls.release());

    const juce::ScopedLock sl (modelLock);
    for (int i = 0; i < numBands; ++i)
    {
        auto* band = root->createNewChildElement ("Band");
        band->setAttribute ("index", i);
        band->setAttribute ("low", (double) bandRanges[(size_t) i].first);
        band->setAttribute ("high", (double) bandRanges[(size_t) i].second);
    }
    for (int slot = 0; slot < numSlots; ++slot)
        root->addChildElement (referenceElement (slot).release());
    return root;
}

// Needs modelLock held by the caller. The gains come from trim() and mixTrim(), so a loaded
// stream's values win over the saved ones.
std::unique_ptr<juce::XmlElement> ReferenceProcessor::referenceElement (int slot) const
{
    const auto& m = models[(size_t) slot];
    auto e = std::make_unique<juce::XmlElement> ("Reference");
    e->setAttribute ("index", slot);
    // Empty for a cleared slot, which restore() takes as nothing to load.
    e->setAttribute ("path", m.file.getFullPathName());
    e->setAttribute ("gain", (double) trim (slot));
    e->setAttribute ("mixGain", (double) mixTrim (slot));
    e->setAttribute ("offset", m.offset);
    e->setAttribute ("section", m.section);
    e->setAttribute ("loop", m.loop ? 1 : 0);
    for (const auto& section : m.sections)
    {
        // Sections carry no index: restoreReference() matches them by order, so the order written
        // here matters.
        auto* child = e->createNewChildElement ("Section");
        child->setAttribute ("name", section.name);
        child->setAttribute ("start", section.start);
        child->setAttribute ("end", section.end);
    }
    return e;
}

bool ReferenceProcessor::restore (const juce::XmlElement& document)
{
    const auto* controls = document.getChildByName ("Controls");
    if (! document.hasTagName ("PelinquartReference") || integer (document, "version", 0) != 1 || controls == nullptr)
        return false;

    parameters.replaceState (cleanControls (*controls));
    simpleView.exchange (document.getBoolAttribute ("simpleView", false));
    resetOnSeek.exchange (document.getBoolAttribute ("resetOnSeek", true));
    safeComparison.exchange (document.getBoolAttribute ("safeComparison", false));
    meters.reset();
    width.exchange (juce::jlimit (800, 4000, integer (document, "width", 1600)));
    height.exchange (juce::jlimit (300, 2200, integer (document, "height", 820)));
    differenceShown.exchange (document.getBoolAttribute ("difference", false));
    differenceSmoothing.exchange (juce::jlimit (0, 2, integer (document, "differenceSmoothing", 0)));
    differenceRange.exchange (juce::jlimit (0, 1, integer (document, "differenceRange", 0)));
    restoreBands (document);

    for (int slot = 0; slot < numSlots; ++slot)
        clearSlot (slot);

    std::array<juce::String, numSlots> paths;
    bool mixLowered = false;
    for (const auto* e : document.getChildWithTagNameIterator ("Reference"))
    {
        const int slot = integer (*e, "index", -1);
        if (slot < 0 || slot >= numSlots)
            continue;
        mixLowered = restoreReference (*e, slot) || mixLowered;
        if (const auto path = e->getStringAttribute ("path"); path.isNotEmpty())
            paths[(size_t) slot] = path;
    }

    // Older documents kept no mix trim and stored a match above unity as a lowered mix, which
    // only safe comparison does.
    if (mixLowered && ! document.hasAttribute ("safeComparison"))
        safeComparison.exchange (true);

    // One load per slot, for the last path the document gives it: repeated elements of a slot
    // would otherwise queue a load each, all but the last superseded.
    const auto copies = PrivateCopy::defaultFolder();
    for (int slot = 0; slot < numSlots; ++slot)
        if (paths[(size_t) slot].isNotEmpty())
            startLoad (slot, juce::File (paths[(size_t) slot]), true, false, copies);
    return true;
}

juce::ValueTree ReferenceProcessor::cleanControls (const juce::XmlElement& controls)
{
    // The framework applies every child that names a parameter, the last one winning, and a
    // child without a value resets its parameter. The values are checked here, because a NaN
    // would pass the parameters' own range limits. The tree keeps the framework's own children
    // and order, so nothing foreign in the document is saved again with the next state.
    std::map<juce::String, const juce::XmlElement*> given;
    for (const auto* child : controls.getChildIterator())
        if (const auto id = child->getStringAttribute ("id"); parameters.getParameter (id) != nullptr)
            given[id] = child;

    // Starting from the current state means a parameter the document does not mention keeps its
    // present value.
    auto tree = parameters.copyState();
    for (auto child : tree)
    {
        const auto id = child.getProperty ("id").toString();
        auto* param = parameters.getParameter (id);
        const auto found = given.find (id);
        if (param == nullptr || found == given.end())
            continue;
        const auto& range = param->getNormalisableRange();
        // The default is held as 0 to 1 and the document stores real units, so it is converted
        // first. An unusable "floor" becomes -62.4, while an "overlap" of 200 is limited to 87.5.
        const double fallback = param->convertFrom0to1 (param->getDefaultValue());
        const double value =
            juce::jlimit ((double) range.start, (double) range.end, number (*found->second, "value", fallback));
        child.setProperty ("value", (float) value, nullptr);
    }
    return tree;
}

// Bands the document leaves out keep their edges, and for a repeated index the last element wins.
void ReferenceProcessor::restoreBands (const juce::XmlElement& document)
{
    const juce::ScopedLock sl (modelLock);
    for (const auto* band : document.getChildWithTagNameIterator ("Band"))
    {
        const int index = integer (*band, "index", -1);
        if (index < 0 || index >= numBands)
            continue;
        const double low = juce::jlimit (10.0, 22000.0, number (*band, "low", 20.0));
        // The high edge is kept at least 1 Hz above the low one: 500 and 100 become 500 and 501.
        const double high = juce::jlimit (low + 1.0, 23900.0, number (*band, "high", 20000.0));
        bandRanges[(size_t) index] = { (float) low, (float) high };
    }
}

// Applies one "Reference" element to its slot; true when it lowers the mix.
bool ReferenceProcessor::restoreReference (const juce::XmlElement& e, int slot)
{
    {
        const juce::ScopedLock sl (modelLock);
        auto& m = models[(size_t) slot];
        m.offset = Section::finiteTime (number (e, "offset", 0.0), 0.0);
        m.section = juce::jlimit (-1, numSections - 1, integer (e, "section", -1));
        m.loop = e.getBoolAttribute ("loop", false);
        size_t i = 0;
        for (const auto* child : e.getChildWithTagNameIterator ("Section"))
        {
            if (i == m.sections.size())
                break;
            auto& section = m.sections[i++];
            section.name = child->getStringAttribute ("name").substring (0, 32);
            section.start = juce::jlimit (0.0, Section::timeLimit, number (*child, "start", 0.0));
            section.end = juce::jlimit (section.start, Section::timeLimit, number (*child, "end", 0.0));
        }
    }

    const double gain = number (e, "gain", 0.0);
    double refTrim = 0.0, mix = 0.0;
    if (e.hasAttribute ("mixGain"))
    {
        refTrim = juce::jlimit ((double) TrimLimits::lowest, (double) TrimLimits::highest, gain);
        mix = number (e, "mixGain", 0.0);
    }
    else
    {
        refTrim = juce::jlimit ((double) TrimLimits::lowest, (double) TrimLimits::highest, juce::jmin (gain, 0.0));
        mix = juce::jmin (-gain, 0.0);
    }
    mix = juce::jlimit (-60.0, 0.0, mix);

    savedTrim[(size_t) slot].exchange ((float) refTrim);
    savedMixTrim[(size_t) slot].exchange ((float) mix);
    if (auto s = std::atomic_load (&streams[(size_t) slot]))
    {
        s->trim.exchange ((float) refTrim);
        s->mixTrim.exchange ((float) mix);
    }
    return mix < 0.0;
}

void ReferenceProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    copyXmlToBinary (*snapshot(), destData);
}

void ReferenceProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that yields no document leaves the processor as it is.
    if (auto document = StateDocument::fromBinary (data, sizeInBytes))
        restore (*document);
}
