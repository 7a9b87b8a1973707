#include "JsonReadings.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace
{
using nlohmann::json;

json number (double v)
{
    return std::isfinite (v) ? json (v) : json (nullptr);
}

// The table's rows under the names scripts use.
const char* const readingKeys[] = { "integrated",    "shortTermMax", "momentaryMax",
                                    "loudnessRange", "truePeakMax",  "samplePeakMax" };

json readings (const MeterEngine::Snapshot& snapshot, bool reference)
{
    json out = json::object();
    const auto rows = readingRows (snapshot);
    for (size_t i = 0; i < rows.size(); ++i)
        out[readingKeys[i]] = number (reference ? rows[i].reference : rows[i].mix);
    return out;
}

json file (const juce::File& f)
{
    return { { "file", f.getFileName().toStdString() }, { "path", f.getFullPathName().toStdString() } };
}

const char* matchStatusName (int status)
{
    switch ((MatchStatus) status)
    {
        case MatchStatus::matched: return "matched";
        case MatchStatus::headroomLimited: return "headroomLimited";
        default: return "notMatched";
    }
}

json match (const ReferenceRun& run)
{
    const bool made =
        run.matchStatus == (int) MatchStatus::matched || run.matchStatus == (int) MatchStatus::headroomLimited;
    return { { "status", matchStatusName (run.matchStatus) },
             { "message", run.matchMessage().toStdString() },
             { "referenceTrim", made ? number (run.processor.trim (run.slot)) : json (nullptr) },
             { "mixTrim", made ? number (run.processor.mixTrim (run.slot)) : json (nullptr) } };
}

// The long-term spectra over the report's bands, at the trims the run ended with.
json spectrum (const ComparisonReport& report)
{
    json bands = json::array();
    for (const auto& band : ComparisonReport::bands)
    {
        const double mix = report.bandLevel (0, band.low, band.high), ref = report.bandLevel (1, band.low, band.high);
        bands.push_back ({ { "lowHz", band.low },
                           { "highHz", band.high },
                           { "mixDb", number (mix) },
                           { "referenceDb", number (ref) },
                           { "differenceDb", number (ref - mix) } });
    }
    return bands;
}

// The difference curve in third octaves, 31.5 Hz to 16 kHz, as the tool prints it.
json thirdOctaves (const ComparisonReport& report)
{
    json bands = json::array();
    for (const auto& band : report.thirdOctaves())
        bands.push_back ({ { "band", band.name.toStdString() }, { "differenceDb", number (band.dB) } });
    return bands;
}

json reference (const ReferenceRun& run)
{
    auto out = file (run.file);
    if (! run.measured())
    {
        out["error"] = run.error.toStdString();
        return out;
    }
    const auto snapshot = run.processor.meters.read();
    out["error"] = nullptr;
    out["sampleRate"] = number (run.fileRate);
    out["duration"] = number (run.fileSeconds);
    out["notice"] = run.notice.isEmpty() ? json (nullptr) : json (run.notice.toStdString());
    out["readings"] = readings (snapshot, true);
    out["match"] = match (run);
    out["everyBlockMeasured"] = snapshot.continuous;
    out["spectrum"] = run.report != nullptr ? spectrum (*run.report) : json (nullptr);
    out["thirdOctaves"] = run.report != nullptr ? thirdOctaves (*run.report) : json (nullptr);
    return out;
}
} // namespace

std::string JsonReadings::document (const Comparison& comparison, const juce::File& mixFile,
                                    const juce::AudioFormatReader& mix, juce::Range<double> compared, bool safe)
{
    json references = json::array();
    json mixReadings = nullptr;
    for (const auto& run : comparison.runs)
    {
        references.push_back (reference (*run));
        if (run->measured() && mixReadings.is_null())
            mixReadings = readings (run->processor.meters.read(), false);
    }
    auto mixEntry = file (mixFile);
    mixEntry["sampleRate"] = mix.sampleRate;
    mixEntry["duration"] = (double) mix.lengthInSamples / mix.sampleRate;
    mixEntry["readings"] = mixReadings;

    const double end = compared.getStart() + (double) comparison.framesPlayed / mix.sampleRate;
    const json document = { { "compared",
                              { { "start", compared.getStart() },
                                { "end", end },
                                { "sampleRate", mix.sampleRate },
                                { "safeComparison", safe } } },
                            { "mix", mixEntry },
                            { "references", references } };
    return document.dump (2, ' ', false, json::error_handler_t::replace);
}
