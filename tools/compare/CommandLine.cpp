#include "CommandLine.h"

#include <regex>
#include <unistd.h>

namespace
{
// Options that take a value, and how their value is named in a message.
struct ValueOption
{
    const char* name;
    const char* value;
};
constexpr ValueOption valueOptions[] = { { "--section", "START:END" },
                                         { "--out", "a FILE.wav" },
                                         { "--preset", "a FILE" },
                                         { "--save-preset", "a FILE" },
                                         { "--report", "a FILE.png or FILE.jpg" } };

const ValueOption* findValueOption (const juce::String& arg)
{
    for (const auto& o : valueOptions)
        if (arg == o.name)
            return &o;
    return nullptr;
}

juce::File fromWorkingDirectory (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Sets a flag; false when the argument is no flag.
bool setFlag (CompareOptions& o, const juce::String& arg)
{
    bool CompareOptions::*const flags[] = { &CompareOptions::safe, &CompareOptions::asPlugin, &CompareOptions::precise,
                                            &CompareOptions::json, &CompareOptions::demo };
    const char* const names[] = { "--safe", "--as-plugin", "--precise", "--json", "--demo" };
    for (size_t i = 0; i < std::size (names); ++i)
        if (arg == names[i])
        {
            o.*flags[i] = true;
            return true;
        }
    return false;
}

// Stores an option's value; an error text when the value is wrong.
juce::String setValue (CompareOptions& o, const juce::String& name, const juce::String& value)
{
    if (name == "--section")
    {
        juce::String error;
        o.section = CommandLine::parseSection (value, error);
        return error;
    }
    const auto file = fromWorkingDirectory (value);
    if (name == "--out")
        o.out = file;
    else if (name == "--preset")
        o.preset = file;
    else if (name == "--save-preset")
        o.savePreset = file;
    else
        o.report = file;
    return {};
}

// The files given: a mix and its references, a mix alone with a collection, or none for the demo.
juce::String takeFiles (CompareOptions& o, const juce::StringArray& files)
{
    if (o.demo)
        return files.isEmpty() ? juce::String() : "--demo compares a generated pair: give no files with it";
    if (files.isEmpty())
        return "give a MIX and a REFERENCE";
    o.mix = fromWorkingDirectory (files[0]);
    for (int i = 1; i < files.size(); ++i)
        o.references.push_back (fromWorkingDirectory (files[i]));
    const auto count = (int) o.references.size();
    if (o.preset != juce::File())
        return count == 0 ? juce::String() : "with --preset, give the mix only";
    if (count == 0)
        return "give a REFERENCE after the mix";
    if (count > CompareOptions::maxReferences)
        return "at most " + juce::String (CompareOptions::maxReferences) + " references, as the plug-in has slots";
    if (count > 1 && (o.out != juce::File() || o.savePreset != juce::File()))
        return juce::String (o.out != juce::File() ? "--out" : "--save-preset") + " takes a single reference";
    return {};
}

CommandLine failure (const juce::String& error)
{
    CommandLine c;
    c.action = CommandLine::Action::error;
    c.error = error;
    return c;
}

bool isPlainSeconds (const std::string& t)
{
    static const std::regex plain (R"(([0-9]+(\.[0-9]*)?|\.[0-9]+))");
    return std::regex_match (t, plain);
}
} // namespace

std::optional<double> CommandLine::parseTime (const juce::String& text)
{
    const auto t = text.trim().toStdString();
    if (isPlainSeconds (t))
        return std::stod (t);
    static const std::regex minutes (R"(([0-9]+):([0-5][0-9](\.[0-9]*)?))");
    std::smatch m;
    if (std::regex_match (t, m, minutes))
        return 60.0 * std::stod (m[1]) + std::stod (m[2]);
    return {};
}

std::optional<juce::Range<double>> CommandLine::parseSection (const juce::String& text, juce::String& error)
{
    const auto parts = juce::StringArray::fromTokens (text, ":", "");
    // Each pairing of the parts into two times that reads; m:ss takes two of them.
    std::vector<std::pair<double, double>> readings;
    for (int split = 1; split < parts.size(); ++split)
    {
        juce::StringArray start, end;
        start.addArray (parts, 0, split);
        end.addArray (parts, split);
        const auto s = parseTime (start.joinIntoString (":")), e = parseTime (end.joinIntoString (":"));
        if (start.size() <= 2 && end.size() <= 2 && s && e)
            readings.emplace_back (*s, *e);
    }
    if (readings.size() > 1)
    {
        error = "--section " + text + " reads two ways: write both times alike, in seconds or as m:ss";
        return {};
    }
    if (readings.empty() || ! (readings[0].second > readings[0].first))
    {
        error = "--section takes START:END, in seconds (12.5) or as m:ss(.fff) (1:02.5), END after START";
        return {};
    }
    return juce::Range<double> (readings[0].first, readings[0].second);
}

CommandLine CommandLine::parse (const juce::StringArray& arguments)
{
    CommandLine c;
    juce::StringArray files;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
            files.add (arg);
        else if (arg == "--")
            optionsEnded = true;
        else if (arg == "-h" || arg == "--help")
            return CommandLine { Action::help, {}, {} };
        else if (arg == "--version")
            return CommandLine { Action::version, {}, {} };
        else if (setFlag (c.options, arg))
            continue;
        else if (const auto* option = findValueOption (arg))
        {
            if (i + 1 >= arguments.size())
                return failure (juce::String (option->name) + " needs " + option->value);
            if (const auto error = setValue (c.options, arg, arguments[++i]); error.isNotEmpty())
                return failure (error);
        }
        else
            return failure ("unknown option " + arg);
    }
    if (const auto error = takeFiles (c.options, files); error.isNotEmpty())
        return failure (error);
    c.action = Action::run;
    return c;
}

juce::String CommandLine::usage (const juce::String& program)
{
    return "usage: " + program + " MIX REFERENCE [REFERENCE [REFERENCE]] [OPTION...]\n" + "       " + program
        + " MIX --preset COLLECTION.xml [OPTION...]\n" + "       " + program + " --demo [OPTION...]\n";
}

juce::String CommandLine::help (const juce::String& program)
{
    return usage (program)
        + "\nMeasures MIX against up to three references with the plug-in's own processor and meters,\n"
          "driven like a host drives it: EBU R128 loudness, true and sample peaks, the loudness match\n"
          "(asked for after 3.2 s, as a user would) and the difference of the spectra.\n\n"
          "  --section START:END  compare only this stretch of the timeline; times in seconds (90.5)\n"
          "                       or as m:ss(.fff) (1:30.5)\n"
          "  --safe               match with safe comparison: both sides lowered, neither above -1 dBTP\n"
          "  --json               print the readings as one JSON document instead of the table\n"
          "  --report FILE        draw the comparison of every reference: spectra, loudness history,\n"
          "                       readings; FILE.png or FILE.jpg\n"
          "  --out FILE.wav       write what the plug-in outputs: the mix until the match, then B and A\n"
          "                       in turn every 4 s (one reference)\n"
          "  --preset FILE        compare with the current reference of a saved reference collection\n"
          "  --save-preset FILE   save the set-up, matched trims included, as a collection (one reference)\n"
          "  --precise            readings to two decimals\n"
          "  --as-plugin          meter the plug-in's own way: slower, the same readings\n"
          "  --demo               compare a generated mix with a quieter, brighter reference\n"
          "  -h, --help           show this help and exit\n"
          "  --version            show the version and exit\n"
          "  --                   end of the options: what follows are files\n\n"
          "Exit status: 0 when everything was measured, 1 when a reference could not be (the others\n"
          "were), 2 on a usage error or when the mix could not be measured.\n";
}

//==============================================================================

namespace Checks
{
juce::String audioInput (const juce::File& file)
{
    if (file.isDirectory())
        return "is a folder, not an audio file";
    if (! file.existsAsFile())
        return "no such file";
    if (! file.hasReadAccess())
        return "cannot be read (permission denied)";
    return {};
}

juce::String presetInput (const juce::File& file)
{
    if (file.isDirectory())
        return "is a folder, not a reference collection";
    if (! file.existsAsFile())
        return "no such file";
    return {};
}

juce::String output (const juce::File& file, const juce::StringArray& extensions, const char* what)
{
    if (file.isDirectory())
        return "is a folder";
    const auto extension = file.getFileExtension().toLowerCase();
    if (! extensions.contains (extension))
        return juce::String (what) + " writes "
            + (extensions.size() > 1 ? extensions.joinIntoString (", ", 0, extensions.size() - 1) + " or "
                                     : juce::String())
            + extensions[extensions.size() - 1] + " files, not "
            + (extension.isEmpty() ? juce::String ("files without an extension") : extension);
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return "no such folder: " + folder.getFullPathName();
    if (access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
        return "cannot write into " + folder.getFullPathName();
    if (file.exists() && ! file.hasWriteAccess())
        return "cannot be overwritten (permission denied)";
    return {};
}

juce::String outputs (const CompareOptions& o)
{
    struct Wanted
    {
        const juce::File& file;
        juce::StringArray extensions;
        const char* what;
    };
    const Wanted wanted[] = { { o.out, { ".wav" }, "--out" },
                              { o.report, { ".png", ".jpg", ".jpeg" }, "--report" },
                              { o.savePreset, { ".xml" }, "--save-preset" } };
    std::vector<juce::File> inputs { o.mix, o.preset };
    inputs.insert (inputs.end(), o.references.begin(), o.references.end());
    for (const auto& w : wanted)
    {
        if (w.file == juce::File())
            continue;
        if (std::find (inputs.begin(), inputs.end(), w.file) != inputs.end())
            return w.file.getFullPathName() + ": is also an input; " + w.what + " would overwrite it";
        if (const auto why = output (w.file, w.extensions, w.what); why.isNotEmpty())
            return w.file.getFullPathName() + ": " + why;
    }
    return {};
}
} // namespace Checks
