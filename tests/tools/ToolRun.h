#pragma once

#include <juce_core/juce_core.h>

// The built compare tool run as a user runs it, its standard output and error apart.
struct ToolRun
{
    int exitCode = -1;
    juce::String out, err;

    juce::String firstLine (const juce::String& text) const { return text.upToFirstOccurrenceOf ("\n", false, false); }

    // In the given folder, or in the test's own when none is given.
    static ToolRun of (const juce::StringArray& arguments, const juce::File& folder = {})
    {
        const auto errors = juce::File::createTempFile (".err");
        juce::ChildProcess tool;
        // The shell only moves into the folder and sends standard error to a file of its own.
        const auto where = folder == juce::File() ? juce::File::getCurrentWorkingDirectory() : folder;
        juce::StringArray command { "/bin/sh",
                                    "-c",
                                    "cd \"$1\" && f=$2 && shift 2 && exec \"$@\" 2>\"$f\"",
                                    "sh",
                                    where.getFullPathName(),
                                    errors.getFullPathName(),
                                    PELINQUART_COMPARE_TOOL };
        command.addArray (arguments);
        ToolRun run;
        if (tool.start (command, juce::ChildProcess::wantStdOut))
        {
            run.out = tool.readAllProcessOutput();
            if (tool.waitForProcessToFinish (300000))
                run.exitCode = (int) tool.getExitCode();
        }
        run.err = errors.loadFileAsString();
        errors.deleteFile();
        return run;
    }
};
