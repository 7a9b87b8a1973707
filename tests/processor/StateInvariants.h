#pragma once

#include "processor/ReferenceProcessor.h"

#include <cmath>

// What a restore may leave in the processor, whatever document it was given. Shared by the
// bounded fuzz test and the libFuzzer target, so it uses no test framework.
namespace stateInvariants
{
constexpr double timeLimit = 1.0e7; // seconds; offsets and section times stay inside it

// Both ends belong to the range. NaN and infinities are outside whatever the bounds are.
inline bool within (double value, double low, double high)
{
    return std::isfinite (value) && value >= low && value <= high;
}

inline juce::String parameterProblem (ReferenceProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        // A parameter of another type offers no range to check against and is passed over.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;
        const auto& range = ranged->getNormalisableRange();
        const float raw = p.parameters.getRawParameterValue (ranged->paramID)->load();
        // Each value is checked in the parameter's own units and in its scaled form from 0 to 1.
        if (! within (raw, range.start, range.end) || ! within (ranged->getValue(), 0.0, 1.0))
            return "parameter " + ranged->paramID + " = " + juce::String (raw);
    }
    return {};
}

inline juce::String slotProblem (ReferenceProcessor& p, int slot)
{
    const auto m = p.model (slot);
    const auto where = "slot " + juce::String (slot) + ": ";
    if (! within (m.offset, -timeLimit, timeLimit))
        return where + "offset " + juce::String (m.offset);
    if (m.section < -1 || m.section > 4)
        return where + "section " + juce::String (m.section);
    for (const auto& s : m.sections)
        if (! within (s.start, 0.0, timeLimit) || ! within (s.end, s.start, timeLimit) || s.name.length() > 32)
            return where + "section " + s.name.quoted() + " " + juce::String (s.start) + ".." + juce::String (s.end);
    if (! within (p.trim (slot), -90.0, 30.0) || ! within (p.mixTrim (slot), -60.0, 0.0))
        return where + "trims " + juce::String (p.trim (slot)) + " / " + juce::String (p.mixTrim (slot));
    if (auto s = p.stream (slot))
        if (const auto playback = s->playback.load(); ! std::isfinite (playback.loopStart)
            || ! std::isfinite (playback.loopEnd) || ! std::isfinite (playback.offset))
            return where + "stream settings";
    return {};
}

// The first value out of range, or "" when everything is in range.
inline juce::String problem (ReferenceProcessor& p)
{
    if (auto text = parameterProblem (p); text.isNotEmpty())
        return text;
    if (! within (p.width.load(), 800, 4000) || ! within (p.height.load(), 300, 2200))
        return "size " + juce::String (p.width.load()) + " x " + juce::String (p.height.load());
    for (int band = 0; band < ReferenceProcessor::numBands; ++band)
    {
        const auto [low, high] = p.bandRange (band);
        // Edges are kept at least 1 Hz apart; 0.99 leaves room for the rounding of floats.
        if (! within (low, 10.0, 22000.0) || ! within (high, low + 0.99, 23900.0))
            return "band " + juce::String (band) + " " + juce::String (low) + ".." + juce::String (high);
    }
    for (int slot = 0; slot < ReferenceProcessor::numSlots; ++slot)
        if (auto text = slotProblem (p, slot); text.isNotEmpty())
            return text;
    return {};
}
} // namespace stateInvariants
