#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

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

TEST (CompareTool, MeasuresEveryBlockAtHighRates)
{
    // At these rates the meter queue holds 1.5 and 1.4 s of audio: the tool must let the meters
    // catch up often enough for a longer pair to be measured without a gap.
    for (const double rate : { 176400.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        fixtures::TempFolder temp;
        const auto mix = temp.file ("mix.wav"), reference = temp.file ("reference.wav");
        ASSERT_TRUE (fixtures::writeAudio (mix, fixtures::pinkNoise (rate, 6.0, 0.5f, 1), rate));
        ASSERT_TRUE (fixtures::writeAudio (reference, fixtures::pinkNoise (rate, 6.0, 0.25f, 2), rate));

        const auto run = runCompare ({ mix.getFullPathName(), reference.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("Compared:  0.0 s to 6.0 s at " + juce::String ((int) rate) + " Hz")) << run.output;
        EXPECT_TRUE (run.output.contains ("Every meter block was measured.")) << run.output;
    }
}
} // namespace
