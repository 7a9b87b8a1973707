#include "ProcessorHarness.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;

// Every path of the processing block, each set up by a few warm-up blocks and then processed
// under the guard. Only the waits the design allows may appear: the C++ runtime's lock behind
// the atomic shared-pointer load always, the meter lock when a safe-comparison match reads the
// mix true peak, and sleeps in an offline render whose meter queue is full.
struct Path
{
    const char* name;
    std::function<void (Host&)> setUp;
    int allowedLocks = 0;
    float badSample = 0.0f; // when not 0, written into every block as the host's input
};

class RealtimeSafety : public ::testing::TestWithParam<Path>
{
protected:
    static void SetUpTestSuite()
    {
        temp = std::make_unique<fixtures::TempFolder>();
        const auto music = fixtures::pinkNoise (rate, 8.0, 0.5f);
        ASSERT_TRUE (fixtures::writeAudio (temp->file ("a.wav"), music, rate));
        // The same 384000 samples are labelled 44.1 kHz here, so they last about 8.7 s and slot 1
        // needs a rate conversion at the 48 kHz host.
        ASSERT_TRUE (fixtures::writeAudio (temp->file ("b.flac"), music, 44100.0));
    }
    static void TearDownTestSuite() { temp.reset(); }
    static inline std::unique_ptr<fixtures::TempFolder> temp;

public:
    // For paths that write files of their own.
    static const fixtures::TempFolder& folder() { return *temp; }
};

TEST_P (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksNorSleeps)
{
    if (! RealtimeGuard::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Host host;
    ASSERT_TRUE (host.load (0, temp->file ("a.wav")));
    ASSERT_TRUE (host.load (1, temp->file ("b.flac")));
    const auto& path = GetParam();
    path.setUp (host);

    auto music = fixtures::pinkNoise (rate, 0.1, 0.5f, 9);
    juce::AudioBuffer<float> block (2, 512);
    for (int b = 0; b < 8; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, music, ch, b * 512, 512);
        if (path.badSample != 0.0f)
            block.setSample (0, 7, path.badSample);
        RealtimeCounts counts;
        {
            RealtimeGuard guard;
            host.process (block);
            counts = guard.counts();
        }
        EXPECT_EQ (counts.allocations, 0) << path.name << " block " << b;
        EXPECT_EQ (counts.frees, 0) << path.name << " block " << b;
        EXPECT_LE (counts.locks, b == 0 ? path.allowedLocks : 0) << path.name << " block " << b;
        EXPECT_EQ (counts.sleeps, 0) << path.name << " block " << b;
    }
}

TEST (RealtimeSafetyOfLongBlocks, ABlockLongerThanAnnouncedNeitherAllocatesNorLocksNorSleeps)
{
    if (! RealtimeGuard::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    fixtures::TempFolder temp;
    ASSERT_TRUE (fixtures::writeAudio (temp.file ("a.wav"), fixtures::pinkNoise (rate, 8.0, 0.5f), rate));
    Host host (rate, 512);
    ASSERT_TRUE (host.load (0, temp.file ("a.wav")));
    host.setParameter (ParameterIds::ab, 1.0f);
    host.setParameter (ParameterIds::filter, 1.0f);
    host.run (0.1);

    for (const int n : { 1024, 65536, 140000 }) // the last passes through, longer than the buffers
    {
        juce::AudioBuffer<float> block (2, n);
        block.clear();
        RealtimeCounts counts;
        {
            RealtimeGuard guard;
            host.process (block);
            counts = guard.counts();
        }
        EXPECT_TRUE (counts.clean()) << n << " frames: " << counts.allocations << " allocations, " << counts.locks
                                     << " locks";
    }
}

void listenToB (Host& h)
{
    h.setParameter (ParameterIds::ab, 1.0f);
    // Ten blocks of 512 pass, so B's fade-in starts before the guarded blocks.
    h.run (0.1);
}

void reload (Host& h, bool keepSettings)
{
    const auto file = h.processor.model (0).file;
    h.processor.loadReference (0, file, keepSettings);
    // Waits without processing a block, so the guarded blocks are the first to meet the finished
    // load.
    EXPECT_TRUE (waitForLoads (h.processor));
}

const Path paths[] = {
    { "neutral pass-through", [] (Host&) {} },
    { "B audible",
      [] (Host& h) {
          h.setParameter (ParameterIds::ab, 1.0f);
          h.run (0.1);
      } },
    { "B fading in", [] (Host& h) { h.setParameter (ParameterIds::ab, 1.0f); } },
    { "switching slots while B plays",
      [] (Host& h) {
          h.setParameter (ParameterIds::ab, 1.0f);
          h.run (0.1);
          h.setParameter (ParameterIds::slot, 1.0f);
      } },
    { "decoded stream at another rate",
      [] (Host& h) {
          h.setParameter (ParameterIds::slot, 1.0f);
          h.setParameter (ParameterIds::ab, 1.0f);
      } },
    { "B from a file cut short after loading",
      [] (Host& h) {
          const auto file = RealtimeSafety::folder().file ("changed.wav");
          ASSERT_TRUE (fixtures::writeAudio (file, fixtures::pinkNoise (rate, 2.0, 0.5f), rate));
          ASSERT_TRUE (h.load (2, file));
          ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 100), 0);
          h.setParameter (ParameterIds::slot, 2.0f);
          h.setParameter (ParameterIds::ab, 1.0f);
          h.run (0.1);
      } },
    { "B from a mapped file holding samples that are not numbers",
      [] (Host& h) {
          const auto file = RealtimeSafety::folder().file ("holes.wav");
          auto audio = fixtures::pinkNoise (rate, 2.0, 0.5f);
          for (int i = 0; i < audio.getNumSamples(); i += 97)
              audio.setSample (i % 2, i, std::numeric_limits<float>::quiet_NaN());
          ASSERT_TRUE (fixtures::writeAudio (file, audio, rate, 32));
          ASSERT_TRUE (h.load (2, file));
          ASSERT_NE (h.processor.stream (2)->mapped, nullptr);
          h.setParameter (ParameterIds::slot, 2.0f);
          h.setParameter (ParameterIds::ab, 1.0f);
          h.run (0.1);
      } },
    { "looping a section",
      [] (Host& h) {
          h.processor.editSection (0, 1, 0.5, 0.52, "Tension");
          h.processor.selectSection (0, 1);
          h.processor.setLoop (0, true);
          h.head.seconds = 0.5;
          h.setParameter (ParameterIds::ab, 1.0f);
      } },
    { "48 dB/oct solo with side listening",
      [] (Host& h) {
          h.setParameter (ParameterIds::filter, 1.0f);
          h.setParameter (ParameterIds::monitor, (float) MonitorMode::side);
          h.setParameter (ParameterIds::low, 200.0f);
      } },
    { "12 dB/oct solo being switched on",
      [] (Host& h) {
          h.setParameter (ParameterIds::slope, (float) FilterSlope::db12);
          h.run (0.05);
          h.setParameter (ParameterIds::filter, 1.0f);
      } },
    { "match",
      [] (Host& h) {
          h.run (3.2);
          h.processor.matchRequested = true;
      } },
    { "refused match", [] (Host& h) { h.processor.matchRequested = true; } },
    { "NaN from upstream with B and a match asked for",
      [] (Host& h) {
          listenToB (h);
          h.processor.matchRequested = true;
      },
      0, std::numeric_limits<float>::quiet_NaN() },
    { "safe-comparison match",
      [] (Host& h) {
          h.processor.safeComparison = true;
          h.run (3.2);
          h.processor.matchRequested = true;
      },
      1 },
    { "transport stopped",
      [] (Host& h) {
          h.head.playing = false;
          h.setParameter (ParameterIds::ab, 1.0f);
      } },
    { "offline render",
      [] (Host& h) {
          h.setParameter (ParameterIds::ab, 1.0f);
          h.processor.setNonRealtime (true);
      } },
    { "no play head",
      [] (Host& h) {
          h.processor.setPlayHead (nullptr);
          h.setParameter (ParameterIds::ab, 1.0f);
      } },
    // The stream that is playing is replaced or taken away: B fades out, then the block lets
    // go of the old stream, which the retired list still holds.
    { "reloading the slot that plays",
      [] (Host& h) {
          listenToB (h);
          reload (h, true);
      } },
    { "reloading it while A is heard",
      [] (Host& h) {
          h.run (0.1);
          reload (h, false);
      } },
    { "clearing the slot that plays",
      [] (Host& h) {
          listenToB (h);
          h.processor.clearReference (0);
      } },
};

// GoogleTest accepts only letters, digits and underscores here, so "B audible" becomes "Baudible".
// Path names must still differ once stripped.
INSTANTIATE_TEST_SUITE_P (EveryPath, RealtimeSafety, ::testing::ValuesIn (paths), [] (const auto& param) {
    std::string name;
    for (const char* c = param.param.name; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;
    return name;
});
} // namespace
