#pragma once

#include <juce_core/juce_core.h>

// Files written by the ffmpeg command's own encoders, as users' tools write them.
namespace fixtures
{
// Encodes source into target with the given codec options ("-c:a aac -b:a 192k"); false when
// ffmpeg is missing or fails.
inline bool ffmpegEncode (const juce::File& source, const juce::File& target, const juce::String& options)
{
    juce::StringArray command { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                                "error",  "-y",       "-i",           source.getFullPathName() };
    command.addTokens (options, " ", "");
    command.add (target.getFullPathName());
    juce::ChildProcess ffmpeg;
    if (! ffmpeg.start (command))
        return false;
    ffmpeg.readAllProcessOutput();
    return ffmpeg.waitForProcessToFinish (120000) && ffmpeg.getExitCode() == 0 && target.existsAsFile();
}
} // namespace fixtures
