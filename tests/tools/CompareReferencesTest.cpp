#include "ToolRun.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <regex>

// Several references in one run of the tool, and the same readings as JSON for scripts.
namespace
{
using Row = std::vector<double>; // the mix, then each reference
using Table = std::map<std::string, Row>;

double value (const std::string& text)
{
    return text == "-inf" ? -INFINITY : std::stod (text);
}

// Every row of the printed table whose cells are all numbers (or -inf), with or without units.
Table table (const juce::String& output)
{
    const std::regex cell (R"((-?[0-9]+\.[0-9]+|-inf)( [A-Za-z]+)?)");
    Table rows;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto text = line.toStdString();
        std::smatch name;
        if (! std::regex_search (text, name, std::regex (R"(^  ([A-Z][a-z -]+[a-z,]+( [a-z]+)?) {2,})")))
            continue;
        Row row;
        const auto rest = text.substr ((size_t) name.length (0));
        for (auto it = std::sregex_iterator (rest.begin(), rest.end(), cell); it != std::sregex_iterator(); ++it)
            row.push_back (value ((*it)[1]));
        if (! row.empty())
            rows[juce::String (name[1].str()).trim().toStdString()] = row;
    }
    return rows;
}

struct Pair
{
    Pair()
    {
        constexpr double rate = 48000.0;
        fixtures::writeAudio (mix, fixtures::pinkNoise (rate, 10.0, 0.6f, 1), rate);
        fixtures::writeAudio (references[0], fixtures::pinkNoise (rate, 12.0, 0.2f, 2), rate);
        // Another rate and format: decoded and converted, as in the plug-in.
        fixtures::writeAudio (references[1], fixtures::sine (44100.0, 9.0, 1000.0, 0.9f), 44100.0);
        juce::AudioBuffer<float> silence (2, (int) (rate * 10.0));
        silence.clear();
        fixtures::writeAudio (references[2], silence, rate);
    }

    juce::StringArray arguments (std::vector<int> which, std::initializer_list<const char*> options = {}) const
    {
        juce::StringArray a { mix.getFullPathName() };
        for (const int i : which)
            a.add (references[(size_t) i].getFullPathName());
        for (const auto* o : options)
            a.add (o);
        return a;
    }

    fixtures::TempFolder temp;
    juce::File mix = temp.file ("mix.wav");
    std::array<juce::File, 3> references { temp.file ("quiet.wav"), temp.file ("tone.flac"),
                                           temp.file ("silence.wav") };
};

TEST (CompareReferences, ThreeInOneRunReadAsThreeRuns)
{
    const Pair pair;
    const auto together = ToolRun::of (pair.arguments ({ 0, 1, 2 }, { "--precise" }));
    ASSERT_EQ (together.exitCode, 0) << together.out << together.err;
    const auto all = table (together.out);
    ASSERT_EQ (all.at ("Integrated").size(), 4u) << together.out;

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("reference " + std::to_string (i + 1));
        const auto alone = ToolRun::of (pair.arguments ({ i }, { "--precise" }));
        ASSERT_EQ (alone.exitCode, 0) << alone.out << alone.err;
        const auto single = table (alone.out);
        for (const char* name :
             { "Integrated", "Short-term max", "Momentary max", "Loudness range", "True peak max", "Sample peak max" })
        {
            SCOPED_TRACE (name);
            ASSERT_EQ (single.at (name).size(), 2u) << alone.out;
            EXPECT_EQ (all.at (name)[0], single.at (name)[0]); // the mix, measured once
            EXPECT_EQ (all.at (name)[(size_t) i + 1], single.at (name)[1]);
        }
        std::smatch trims;
        const auto text = alone.out.toStdString();
        ASSERT_TRUE (
            std::regex_search (text, trims, std::regex (R"(Trims: reference (-?[0-9.]+) dB, mix (-?[0-9.]+) dB)")));
        EXPECT_EQ (all.at ("Match trim, ref")[(size_t) i], std::stod (trims[1]));
        EXPECT_EQ (all.at ("Match trim, mix")[(size_t) i], std::stod (trims[2]));
    }
    EXPECT_TRUE (std::isinf (all.at ("Integrated")[3])) << together.out; // the silent one
    EXPECT_TRUE (together.out.contains ("Match, reference 2: Matched for listening")) << together.out;
}

TEST (CompareReferences, JsonParsesAndCarriesTheTablesNumbers)
{
    const Pair pair;
    const auto printed = ToolRun::of (pair.arguments ({ 0, 1, 2 }, { "--precise" }));
    const auto json = ToolRun::of (pair.arguments ({ 0, 1, 2 }, { "--json" }));
    ASSERT_EQ (printed.exitCode, 0) << printed.err;
    ASSERT_EQ (json.exitCode, 0) << json.err;
    const auto doc = nlohmann::json::parse (json.out.toStdString()); // throws on anything but one document
    const auto rows = table (printed.out);

    const std::pair<const char*, const char*> readings[] = {
        { "integrated", "Integrated" },      { "shortTermMax", "Short-term max" },
        { "momentaryMax", "Momentary max" }, { "loudnessRange", "Loudness range" },
        { "truePeakMax", "True peak max" },  { "samplePeakMax", "Sample peak max" },
    };
    auto expectSame = [] (const nlohmann::json& number, double printedValue) {
        if (std::isinf (printedValue))
            EXPECT_TRUE (number.is_null()) << number; // never NaN, never a string
        else
            EXPECT_NEAR (number.get<double>(), printedValue, 0.0051);
    };
    for (const auto& [key, name] : readings)
    {
        SCOPED_TRACE (key);
        expectSame (doc["mix"]["readings"][key], rows.at (name)[0]);
        for (size_t r = 0; r < 3; ++r)
            expectSame (doc["references"][r]["readings"][key], rows.at (name)[r + 1]);
    }
    ASSERT_EQ (doc["references"].size(), 3u);
    for (size_t r = 0; r < 3; ++r)
    {
        const auto& ref = doc["references"][r];
        EXPECT_TRUE (ref["error"].is_null());
        EXPECT_EQ (ref["file"], pair.references[r].getFileName().toStdString());
        EXPECT_EQ (ref["spectrum"].size(), 3u);
        if (r < 2)
        {
            EXPECT_EQ (ref["match"]["status"], "matched");
            EXPECT_NEAR (ref["match"]["referenceTrim"].get<double>(), rows.at ("Match trim, ref")[r], 0.051);
            EXPECT_TRUE (ref["spectrum"][0]["differenceDb"].is_number());
            ASSERT_EQ (ref["thirdOctaves"].size(), 28u);
            EXPECT_EQ (ref["thirdOctaves"][0]["band"], "31.5 Hz");
            EXPECT_EQ (ref["thirdOctaves"][27]["band"], "16 kHz");
            EXPECT_TRUE (ref["thirdOctaves"][24]["differenceDb"].is_number());
        }
    }
    EXPECT_EQ (doc["references"][1]["sampleRate"], 44100.0);
    EXPECT_NEAR (doc["references"][1]["duration"].get<double>(), 9.0, 1e-6);
    // What the plug-in would say of a reference, under its name and in the document.
    EXPECT_TRUE (doc["references"][0]["notice"].is_null());
    EXPECT_EQ (doc["references"][2]["notice"], "The reference is digital silence.");
    EXPECT_TRUE (printed.out.contains ("\nReference 3: " + pair.references[2].getFileName()
                                       + "\n             The reference is digital silence.\n"))
        << printed.out;
    EXPECT_EQ (doc["references"][2]["match"]["status"], "notMatched");
    EXPECT_TRUE (doc["references"][2]["match"]["referenceTrim"].is_null());
    EXPECT_TRUE (doc["references"][2]["spectrum"][0]["referenceDb"].is_null());
    EXPECT_TRUE (doc["references"][2]["thirdOctaves"][0]["differenceDb"].is_null());
    EXPECT_EQ (doc["mix"]["sampleRate"], 48000.0);
    EXPECT_NEAR (doc["compared"]["end"].get<double>(), 10.0, 1e-9);
}

TEST (CompareReferences, ABadReferenceIsNamedAndTheOthersMeasured)
{
    const Pair pair;
    const auto text = pair.temp.file ("notes.m4a");
    ASSERT_TRUE (text.replaceWithText ("not audio\n"));
    auto arguments = pair.arguments ({ 0 }, { "--json" });
    arguments.insert (1, text.getFullPathName());
    const auto run = ToolRun::of (arguments);
    EXPECT_EQ (run.exitCode, 1) << run.err;
    const juce::String why = "not a readable audio file (FFmpeg: Invalid data found when processing input)";
    EXPECT_TRUE (run.err.startsWith ("compare: " + text.getFullPathName() + ": " + why + "\n")) << run.err;
    const auto doc = nlohmann::json::parse (run.out.toStdString());
    EXPECT_EQ (doc["references"][0]["error"], why.toStdString());
    EXPECT_TRUE (doc["references"][1]["error"].is_null());
    EXPECT_TRUE (doc["references"][1]["readings"]["integrated"].is_number());
}

TEST (CompareReferences, ReportDrawsEveryReferenceInTheFormatItsNameSays)
{
    const Pair pair;
    for (const char* name : { "report.jpg", "report.png" })
    {
        SCOPED_TRACE (name);
        const auto picture = pair.temp.file (name);
        const auto run = ToolRun::of (pair.arguments ({ 0, 1 }, { "--report", picture.getFullPathName().toRawUTF8() }));
        ASSERT_EQ (run.exitCode, 0) << run.err;
        juce::FileInputStream in (picture);
        ASSERT_TRUE (in.openedOk());
        auto* format = juce::ImageFileFormat::findImageFormatForStream (in);
        ASSERT_NE (format, nullptr);
        EXPECT_EQ (format->getFormatName(), juce::String (picture.hasFileExtension ("png") ? "PNG" : "JPEG"));
        const auto image = juce::ImageFileFormat::loadFrom (picture);
        EXPECT_EQ (image.getWidth(), 1200);
        EXPECT_EQ (image.getHeight(), 2 * 1200); // a page for each reference
        EXPECT_TRUE (run.out.contains ("Spectrum, reference 2 against mix at the trims:")) << run.out;
    }
}
} // namespace
