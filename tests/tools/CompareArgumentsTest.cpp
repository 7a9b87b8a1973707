#include "ToolRun.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

// The tool's command line as a user meets it: each argument list against the built program,
// with the exit status and the first line it prints on each stream.
namespace
{
struct ArgumentCase
{
    const char* name;
    std::vector<juce::String> arguments; // @MIX@, @REF@, @FOLDER@ ... stand for the test's files
    int exitCode;
    const char* out; // how standard output begins ("" for nothing at all)
    const char* err; // how standard error begins
    const char* outContains = "";

    friend void PrintTo (const ArgumentCase& c, std::ostream* os) { *os << c.name; }
};

class CompareArguments : public ::testing::TestWithParam<ArgumentCase>
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<fixtures::TempFolder>();
        constexpr double rate = 48000.0;
        ASSERT_TRUE (fixtures::writeAudio (folder->file ("mix.wav"), fixtures::pinkNoise (rate, 8.0, 0.5f, 1), rate));
        ASSERT_TRUE (fixtures::writeAudio (folder->file ("ref.wav"), fixtures::pinkNoise (rate, 8.0, 0.3f, 2), rate));
        ASSERT_TRUE (folder->file ("ref.wav").copyFileTo (folder->file ("-ref.wav")));
        ASSERT_TRUE (folder->file ("folder.wav").createDirectory());
        ASSERT_TRUE (folder->file ("notes.wav").replaceWithText ("not audio at all\n"));
    }
    static void TearDownTestSuite() { folder.reset(); }

    static juce::String expand (const juce::String& arg)
    {
        return arg.replace ("@MIX@", folder->file ("mix.wav").getFullPathName())
            .replace ("@REF@", folder->file ("ref.wav").getFullPathName())
            .replace ("@DASHREF@", "-ref.wav") // in the folder the tool runs in
            .replace ("@FOLDER@", folder->file ("folder.wav").getFullPathName())
            .replace ("@TEXT@", folder->file ("notes.wav").getFullPathName())
            .replace ("@MISSING@", folder->file ("missing.wav").getFullPathName())
            .replace ("@TEMP@", folder->path().getFullPathName());
    }

    static inline std::unique_ptr<fixtures::TempFolder> folder;
};

TEST_P (CompareArguments, ExitAndFirstLines)
{
    const auto& c = GetParam();
    juce::StringArray arguments;
    for (const auto& a : c.arguments)
        arguments.add (expand (a));
    const auto run = ToolRun::of (arguments, folder->path());
    EXPECT_EQ (run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE (run.firstLine (run.out).startsWith (expand (c.out))) << "stdout:\n" << run.out;
    if (*c.out == 0)
    {
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
    }
    EXPECT_TRUE (run.firstLine (run.err).startsWith (expand (c.err))) << "stderr:\n" << run.err;
    if (*c.err == 0)
    {
        EXPECT_TRUE (run.err.isEmpty()) << run.err;
    }
    EXPECT_TRUE (run.out.contains (expand (c.outContains))) << run.out;
}

const ArgumentCase cases[] = {
    { "noArguments", {}, 2, "", "usage: compare MIX REFERENCE" },
    { "help", { "--help" }, 0, "usage: compare MIX REFERENCE", "", "  --section START:END" },
    { "shortHelp", { "-h" }, 0, "usage: compare MIX REFERENCE", "", "Exit status: 0" },
    { "helpAfterOtherArguments", { "@MIX@", "--safe", "-h" }, 0, "usage: compare", "" },
    { "version", { "--version" }, 0, "compare (Pelinquart Reference) 1.0.0", "" },
    { "unknownOption", { "@MIX@", "@REF@", "--loud" }, 2, "", "compare: unknown option --loud" },
    { "sectionWithoutValue", { "@MIX@", "@REF@", "--section" }, 2, "", "compare: --section needs START:END" },
    { "outWithoutValue", { "@MIX@", "@REF@", "--out" }, 2, "", "compare: --out needs a FILE.wav" },
    { "presetWithoutValue", { "@MIX@", "--preset" }, 2, "", "compare: --preset needs a FILE" },
    { "sectionNotATime", { "@MIX@", "@REF@", "--section", "1:75:3" }, 2, "", "compare: --section takes START:END" },
    { "sectionEndBeforeStart", { "@MIX@", "@REF@", "--section", "5:2" }, 2, "", "compare: --section takes START:END" },
    { "sectionTwoWays",
      { "@MIX@", "@REF@", "--section", "1:30:45" },
      2,
      "",
      "compare: --section 1:30:45 reads two ways" },
    { "sectionPastTheEnd",
      { "@MIX@", "@REF@", "--section", "0:02.5:0:20" },
      0,
      "Mix:",
      "compare: --section ends at 20.0 s, after the end of the mix: compared to 8.0 s",
      "2.5 s to 8.0 s at 48000 Hz" },
    { "sectionInMinutes",
      { "@MIX@", "@REF@", "--section", "0:01.5:0:07" },
      0,
      "Mix:",
      "",
      "1.5 s to 7.0 s at 48000 Hz" },
    { "sectionAfterTheEnd",
      { "@MIX@", "@REF@", "--section", "9:12" },
      2,
      "",
      "compare: --section starts at 9.0 s, after the end of the mix (8.0 s)" },
    { "mixOnly", { "@MIX@" }, 2, "", "compare: give a REFERENCE after the mix" },
    { "fourReferences", { "@MIX@", "@REF@", "@REF@", "@REF@", "@REF@" }, 2, "", "compare: at most 3 references" },
    { "demoWithFiles", { "--demo", "@MIX@", "@REF@" }, 2, "", "compare: --demo compares a generated pair" },
    { "dashDashEndsOptions", { "@MIX@", "--", "@DASHREF@" }, 0, "Mix:", "", "Reference: -ref.wav" },
    { "dashedNameWithoutDashDash", { "@MIX@", "@DASHREF@" }, 2, "", "compare: unknown option" },
    { "folderAsMix", { "@FOLDER@", "@REF@" }, 2, "", "compare: @FOLDER@: is a folder, not an audio file" },
    { "folderAsReference", { "@MIX@", "@FOLDER@" }, 2, "", "compare: @FOLDER@: is a folder, not an audio file" },
    { "textAsMix", { "@TEXT@", "@REF@" }, 2, "", "compare: @TEXT@: not a readable audio file" },
    { "textAsReference", { "@MIX@", "@TEXT@" }, 2, "", "compare: @TEXT@: not a readable audio file" },
    { "missingMix", { "@MISSING@", "@REF@" }, 2, "", "compare: @MISSING@: no such file" },
    { "missingReference", { "@MIX@", "@MISSING@" }, 2, "", "compare: @MISSING@: no such file" },
    { "missingPreset", { "@MIX@", "--preset", "@MISSING@" }, 2, "", "compare: @MISSING@: no such file" },
    { "textAsPreset", { "@MIX@", "--preset", "@TEXT@" }, 2, "", "compare: @TEXT@: not a reference collection" },
    { "oneBadReferenceOfTwo",
      { "@MIX@", "@TEXT@", "@REF@" },
      1,
      "Mix:",
      "compare: @TEXT@: not a readable audio file",
      "Reference 2: ref.wav" },
    { "reportAsGif",
      { "@MIX@", "--report", "@TEMP@/r.gif", "@REF@" },
      2,
      "",
      "compare: @TEMP@/r.gif: --report writes .png, .jpg or .jpeg files, not .gif" },
    { "reportInMissingFolder",
      { "@MIX@", "--report", "@TEMP@/none/r.png", "@REF@" },
      2,
      "",
      "compare: @TEMP@/none/r.png: no such folder" },
    { "outIntoAFolder", { "@MIX@", "--out", "@FOLDER@", "@REF@" }, 2, "", "compare: @FOLDER@: is a folder" },
    { "outOverTheMix", { "@MIX@", "--out", "@MIX@", "@REF@" }, 2, "", "compare: @MIX@: is also an input" },
    { "outAsFlac", { "@MIX@", "--out", "@TEMP@/o.flac", "@REF@" }, 2, "", "compare: @TEMP@/o.flac: --out writes .wav" },
    { "outWithTwoReferences",
      { "@MIX@", "--out", "@TEMP@/o.wav", "@REF@", "@REF@" },
      2,
      "",
      "compare: --out takes a single reference" },
};

INSTANTIATE_TEST_SUITE_P (Table, CompareArguments, ::testing::ValuesIn (cases));
} // namespace
