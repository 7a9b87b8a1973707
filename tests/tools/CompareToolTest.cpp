#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>

// The comparison tool as a user runs it: the built program on files the test writes.
namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runCompare (const juce::StringArray& arguments)
{
    juce::ChildProcess tool;
    juce::StringArray command { PELINQUART_COMPARE_TOOL };
    command.addArray (arguments);
    Run run;
    if (! tool.start (command))
        return run;
    run.output = tool.readAllProcessOutput();
    if (tool.waitForProcessToFinish (120000))
        run.exitCode = (int) tool.getExitCode();
    return run;
}

// The table of a run: each row's mix and reference values.
std::map<std::string, std::pair<double, double>> table (const juce::String& output)
{
    const std::regex row (
        R"(^  (Integrated|Short-term max|Momentary max|Loudness range|True peak max|Sample peak max) +(-?[0-9.]+|-inf) \w+ +(-?[0-9.]+|-inf) \w+$)");
    auto value = [] (const std::string& text) { return text == "-inf" ? -INFINITY : std::stod (text); };
    std::map<std::string, std::pair<double, double>> rows;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        std::smatch m;
        const auto text = line.toStdString();
        if (std::regex_match (text, m, row))
            rows[m[1]] = { value (m[2]), value (m[3]) };
    }
    return rows;
}

juce::String linesStartingWith (const juce::String& output, const juce::String& start)
{
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.trimStart().startsWith (start))
            found.add (line);
    return found.joinIntoString ("\n");
}

// Pink noise whose level changes every 1.5 s, optionally with a loud burst every 7 s: loudness
// range and maxima show. The right channel is at rightGain of the left.
juce::AudioBuffer<float> song (double rate, double seconds, float gain, float rightGain, bool bursts, uint32_t seed)
{
    auto audio = fixtures::pinkNoise (rate, seconds, gain, seed);
    const float levels[] = { 1.0f, 0.4f, 0.7f, 0.2f, 0.9f, 0.5f };
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto t = i / rate;
        const float burst = bursts && std::fmod (t, 7.0) < 0.3 ? 1.8f : 1.0f;
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (
                ch, i, audio.getSample (ch, i) * levels[(int) (t / 1.5) % 6] * burst * (ch == 0 ? 1.0f : rightGain));
    }
    return audio;
}

TEST (CompareTool, MeasuresEveryBlockAtHighRates)
{
    // At these rates the meter queue holds 1.5 and 1.4 s of audio: the tool must let the meters
    // catch up (or, offline, wait for room) for a longer pair to be measured without a gap.
    for (const double rate : { 176400.0, 192000.0 })
    {
        fixtures::TempFolder temp;
        const auto mix = temp.file ("mix.wav"), reference = temp.file ("reference.wav");
        ASSERT_TRUE (fixtures::writeAudio (mix, fixtures::pinkNoise (rate, 6.0, 0.5f, 1), rate));
        ASSERT_TRUE (fixtures::writeAudio (reference, fixtures::pinkNoise (rate, 6.0, 0.25f, 2), rate));

        for (const char* meters : { "", "--as-plugin" })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz " + meters);
            juce::StringArray arguments { mix.getFullPathName(), reference.getFullPathName() };
            if (*meters != 0)
                arguments.add (meters);
            const auto run = runCompare (arguments);
            EXPECT_EQ (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains ("Compared:  0.0 s to 6.0 s at " + juce::String ((int) rate) + " Hz"))
                << run.output;
            EXPECT_TRUE (run.output.contains ("Every meter block was measured.")) << run.output;
        }
    }
}

struct ReadingsCase
{
    const char* name;
    std::vector<juce::String> arguments;

    friend void PrintTo (const ReadingsCase& c, std::ostream* out) { *out << c.name; }
};

class CompareToolReadings : public ::testing::TestWithParam<ReadingsCase>
{};

// The tool's offline meters against the plug-in's own, on the same pair: a 48 kHz WAV mix and
// a longer FLAC reference, so only the part under the mix is measured. The mix peaks on the
// left, above the ceiling of a safe comparison (which then lowers both sides by the mix's
// metered true peak), the reference on the right.
TEST_P (CompareToolReadings, AreThoseOfThePluginsOwnMeters)
{
    constexpr double rate = 48000.0;
    fixtures::TempFolder temp;
    const auto mix = temp.file ("mix.wav"), reference = temp.file ("reference.flac");
    ASSERT_TRUE (fixtures::writeAudio (mix, song (rate, 24.0, 0.9f, 0.8f, true, 3), rate));
    ASSERT_TRUE (fixtures::writeAudio (reference, song (rate, 30.0, 0.25f, 1.25f, false, 4), rate));

    juce::StringArray arguments { mix.getFullPathName(), reference.getFullPathName(), "--precise" };
    for (const auto& a : GetParam().arguments)
        arguments.add (a.replace ("TEMP", temp.path().getFullPathName()));
    const auto fast = runCompare (arguments);
    arguments.add ("--as-plugin");
    const auto plugin = runCompare (arguments);
    ASSERT_EQ (fast.exitCode, 0) << fast.output;
    ASSERT_EQ (plugin.exitCode, 0) << plugin.output;

    const auto fastRows = table (fast.output), pluginRows = table (plugin.output);
    ASSERT_EQ (fastRows.size(), 6u) << fast.output;
    ASSERT_EQ (pluginRows.size(), 6u) << plugin.output;
    for (const auto& [name, values] : pluginRows)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (std::isfinite (values.first) && std::isfinite (values.second)) << plugin.output;
        EXPECT_NEAR (fastRows.at (name).first, values.first, 0.05);
        EXPECT_NEAR (fastRows.at (name).second, values.second, 0.05);
    }
    EXPECT_GT (pluginRows.at ("Loudness range").first, 3.0); // the song really varies
    EXPECT_EQ (linesStartingWith (fast.output, "Match:"), linesStartingWith (plugin.output, "Match:"));
    EXPECT_EQ (linesStartingWith (fast.output, "Trims:"), linesStartingWith (plugin.output, "Trims:"));
    EXPECT_EQ (linesStartingWith (fast.output, "Spectrum,"), linesStartingWith (plugin.output, "Spectrum,"));
    EXPECT_TRUE (fast.output.contains ("Every meter block was measured.")) << fast.output;
}

INSTANTIATE_TEST_SUITE_P (Runs, CompareToolReadings,
                          ::testing::Values (ReadingsCase { "whole", {} },
                                             ReadingsCase { "safeComparison", { "--safe" } },
                                             ReadingsCase { "section", { "--section", "4.5:21" } },
                                             ReadingsCase { "report", { "--report", "TEMP/report.png" } }));
} // namespace
