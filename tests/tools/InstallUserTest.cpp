#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

// install-user and uninstall-user as a user runs them, into a home folder of the test's own.
namespace
{
juce::String run (const juce::StringArray& command, int& exitCode)
{
    juce::ChildProcess process;
    exitCode = -1;
    if (! process.start (command))
        return {};
    const auto output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (60000))
        exitCode = (int) process.getExitCode();
    return output;
}

juce::String installer (const fixtures::TempFolder& home, const juce::File& bundles, const char* action, int& exitCode)
{
    const juce::StringArray command { "/bin/sh",
                                      "-c",
                                      "HOME=\"$1\" exec \"$2\" -DACTION=\"$3\" \"-DVST3=$4/a.vst3\" \"-DLV2=$4/a.lv2\" "
                                      "\"-DTOOL=$5\" -P \"$6\"",
                                      "sh",
                                      home.path().getFullPathName(),
                                      PELINQUART_CMAKE,
                                      action,
                                      bundles.getFullPathName(),
                                      PELINQUART_COMPARE_TOOL,
                                      PELINQUART_INSTALL_SCRIPT };
    return run (command, exitCode);
}
} // namespace

TEST (InstallUser, PutsTheToolOnThePathUnderItsOwnNameAndTakesItAllAway)
{
    const fixtures::TempFolder home, bundles;
    for (const char* bundle : { "a.vst3/Contents/x86_64-linux", "a.lv2" })
        ASSERT_TRUE (bundles.file (bundle).createDirectory());
    ASSERT_TRUE (bundles.file ("a.lv2/manifest.ttl").replaceWithText ("# manifest\n"));

    int exitCode = -1;
    const auto installed = installer (home, bundles.path(), "install", exitCode);
    ASSERT_EQ (exitCode, 0) << installed;
    const auto tool = home.file (".local/bin/pelinquart-compare");
    EXPECT_TRUE (home.file (".vst3/Pelinquart Reference.vst3/Contents/x86_64-linux").isDirectory());
    EXPECT_TRUE (home.file (".lv2/Pelinquart Reference.lv2/manifest.ttl").existsAsFile());
    ASSERT_TRUE (tool.existsAsFile()) << installed;

    const auto version = run ({ tool.getFullPathName(), "--version" }, exitCode);
    EXPECT_EQ (exitCode, 0);
    EXPECT_EQ (version.trim(), "pelinquart-compare (Pelinquart Reference) 1.0.0");

    const auto removed = installer (home, bundles.path(), "uninstall", exitCode);
    EXPECT_EQ (exitCode, 0) << removed;
    EXPECT_FALSE (tool.exists());
    EXPECT_FALSE (home.file (".vst3/Pelinquart Reference.vst3").exists());
    EXPECT_FALSE (home.file (".lv2/Pelinquart Reference.lv2").exists());
}
