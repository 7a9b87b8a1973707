#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// What the compare tool was asked to do, read from its arguments the way command-line audio
// tools read theirs: options anywhere, "--" ends them, -h/--help and --version, and every
// mistake said in words before any work starts.
struct CompareOptions
{
    static constexpr int maxReferences = 3; // as many as the plug-in has slots

    juce::File mix;
    std::vector<juce::File> references;
    juce::File out, preset, savePreset, report;
    std::optional<juce::Range<double>> section;
    bool safe = false, demo = false, asPlugin = false, precise = false, json = false;
};

// The tool's exit statuses.
namespace ExitCode
{
constexpr int ok = 0;
constexpr int someReferenceFailed = 1; // the others were measured
constexpr int failed = 2;              // a usage error, or nothing could be measured
} // namespace ExitCode

struct CommandLine
{
    enum class Action
    {
        run,
        help,
        version,
        error
    };

    Action action = Action::error;
    CompareOptions options;
    juce::String error; // for Action::error: what is wrong, without the program's name

    static CommandLine parse (const juce::StringArray& arguments);
    static juce::String usage (const juce::String& program);
    static juce::String help (const juce::String& program);

    // Seconds from "90", "90.5", "1:30" or "1:30.250"; nothing when the text is none of them.
    static std::optional<double> parseTime (const juce::String& text);
    // START:END in either form of time; an error text when it cannot be read.
    static std::optional<juce::Range<double>> parseSection (const juce::String& text, juce::String& error);
};

// Checks made before the run, so that an hour of audio is never measured for nothing. Each
// returns "" when the file will do, else what is wrong with it.
namespace Checks
{
juce::String audioInput (const juce::File& file);
juce::String presetInput (const juce::File& file);
juce::String output (const juce::File& file, const juce::StringArray& extensions, const char* what);
juce::String outputs (const CompareOptions& options);
} // namespace Checks
