#pragma once

#include "Comparison.h"

#include <string>

// compare --json: the run's readings as one JSON document for scripts. Numbers are plain JSON
// numbers; a reading that does not exist (the loudness of silence, a match never made, the
// spectrum of a span too short to analyse) is null, never NaN or infinity.
namespace JsonReadings
{
std::string document (const Comparison& comparison, const juce::File& mixFile, const juce::AudioFormatReader& mix,
                      juce::Range<double> compared, bool safe);
} // namespace JsonReadings
