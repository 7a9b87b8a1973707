#include "ToolRun.h"
#include "support/AudioFixtures.h"
#include "support/FfmpegFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The tool reads M4A and Opus on either side, as the plug-in does, and says why when it cannot.
namespace
{
struct Files
{
    Files()
    {
        constexpr double rate = 48000.0;
        // A tone: the encoders keep its loudness (AAC loses a few tenths of a dB of a noise's).
        ok = fixtures::writeAudio (wav, fixtures::sine (rate, 6.0, 997.0, 0.5f), rate)
            && fixtures::ffmpegEncode (wav, m4a, "-c:a aac -b:a 192k")
            && fixtures::ffmpegEncode (wav, opus, "-c:a libopus");
        juce::MemoryBlock bytes;
        m4a.loadFileAsData (bytes);
        ok = ok && truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    }

    fixtures::TempFolder temp;
    juce::File wav = temp.file ("song.wav"), m4a = temp.file ("song.m4a"), opus = temp.file ("song.opus"),
               truncated = temp.file ("cut.m4a");
    bool ok = false;
};

double integrated (const nlohmann::json& side)
{
    return side["readings"]["integrated"].get<double>();
}

TEST (CompareFormats, M4aAndOpusReadOnEitherSideAsLoudAsTheirSource)
{
    const Files files;
    ASSERT_TRUE (files.ok);
    const auto asReferences = ToolRun::of (
        { files.wav.getFullPathName(), files.m4a.getFullPathName(), files.opus.getFullPathName(), "--json" });
    ASSERT_EQ (asReferences.exitCode, 0) << asReferences.err;
    const auto doc = nlohmann::json::parse (asReferences.out.toStdString());
    for (size_t r = 0; r < 2; ++r)
        EXPECT_NEAR (integrated (doc["references"][r]), integrated (doc["mix"]), 0.2) << r;

    const auto asMix = ToolRun::of ({ files.m4a.getFullPathName(), files.wav.getFullPathName(), "--json" });
    ASSERT_EQ (asMix.exitCode, 0) << asMix.err;
    const auto mixDoc = nlohmann::json::parse (asMix.out.toStdString());
    EXPECT_NEAR (integrated (mixDoc["mix"]), integrated (mixDoc["references"][0]), 0.2);
    EXPECT_NEAR (mixDoc["mix"]["duration"].get<double>(), 6.0, 1e-9); // without the encoder's priming
}

TEST (CompareFormats, ATruncatedM4aReadsTheSameOnEitherSide)
{
    const Files files;
    ASSERT_TRUE (files.ok);
    const auto path = files.truncated.getFullPathName();
    const juce::String expected =
        "compare: " + path + ": not a readable audio file (FFmpeg: Invalid data found when processing input)";
    const auto asMix = ToolRun::of ({ path, files.wav.getFullPathName() });
    const auto asReference = ToolRun::of ({ files.wav.getFullPathName(), path });
    EXPECT_EQ (asMix.exitCode, 2);
    EXPECT_EQ (asReference.exitCode, 2);
    EXPECT_EQ (asMix.err.upToFirstOccurrenceOf ("\n", false, false), expected) << asMix.err;
    EXPECT_EQ (asReference.err.upToFirstOccurrenceOf ("\n", false, false), expected) << asReference.err;
}
} // namespace
