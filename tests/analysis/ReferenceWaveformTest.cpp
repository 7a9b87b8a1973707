#include "analysis/ReferenceWaveform.h"
#include "support/AudioFixtures.h"
#include "support/Loading.h"
#include "support/Painting.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// Compared exactly with painted pixels, so they must equal the view's own colours.
const juce::Colour played (0xffffa34f), unplayed (0xff65818b), playhead (0xffd3dfd7);

// A load that ends without a stream gives false too, which the test with the missing file relies
// on.
bool waitLoaded (ReferenceProcessor& p, int slot)
{
    return fixtures::waitUntilLoaded (p, slot, 60000) && p.stream (slot) != nullptr;
}

// The wave area of a view of this size: right of the caption column, 10 in from top and bottom.
struct Wave
{
    int x, width, top, height;
    int centre() const { return top + height / 2; }
};

// At 600 x 104 the caption takes 245, so the wave starts at 257 and is 331 wide. Below 70 high the
// caption is at most 190.
Wave waveOf (int w, int h)
{
    const double caption = std::min ({ (double) w, 0.55 * w, h < 70 ? 190.0 : 245.0 });
    return { (int) (caption + 12.0), (int) (w - caption - 24.0), 10, h - 20 };
}
} // namespace

// One processor for the suite, with a 120 s reference (a steady half-scale tone) in slot 0;
// slots 1 and 2 stay empty. Each test sets the position and section it needs.
class ReferenceWaveformTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        temp = std::make_unique<fixtures::TempFolder>();
        ASSERT_TRUE (fixtures::writeAudio (temp->file ("Long Song.wav"),
                                           fixtures::sine (48000.0, 120.0, 440.0, 0.5f, 1), 48000.0, 16));
        processor = std::make_unique<ReferenceProcessor>();
        processor->loadReference (0, temp->file ("Long Song.wav"), false);
        // loadReference can return before the file is ready, and the overview is checked next.
        ASSERT_TRUE (waitLoaded (*processor, 0));
        ASSERT_EQ (processor->model (0).overview.size(), 512u);
    }

    static void TearDownTestSuite()
    {
        // The processor goes first, while the folder with the files it loaded still exists.
        processor.reset();
        temp.reset();
    }

    void SetUp() override
    {
        // Undoes what an earlier test left in the shared processor. Loop and offset are not reset
        // here, so a test that changes them has to put them back.
        processor->set ("slot", 0.0f);
        processor->selectSection (0, -1);
        processor->referencePosition = 0.0;
    }

    Painting show (ReferenceWaveform& shown, int w, int h)
    {
        shown.setSize (w, h);
        // The view takes its state from the processor in refresh, so painting without it would
        // show the old state.
        shown.refresh();
        return Painting (shown);
    }

    static inline std::unique_ptr<fixtures::TempFolder> temp;
    static inline std::unique_ptr<ReferenceProcessor> processor;
    ReferenceWaveform view { *processor };
};

TEST_F (ReferenceWaveformTest, CaptionColumnSetsWhereTheWaveStarts)
{
    struct Case
    {
        int w, h, waveX, waveWidth;
    };
    // Caption 245 (600 wide), 0.55 x 300 = 165, and 190 below 70 high.
    for (const auto& c : { Case { 600, 104, 257, 331 }, Case { 300, 104, 177, 111 }, Case { 1000, 104, 257, 731 },
                           Case { 600, 56, 202, 386 } })
    {
        processor->referencePosition = 60.0; // the playhead in the middle, away from both ends
        const auto p = show (view, c.w, c.h);
        const int y = c.h / 2;
        EXPECT_EQ (p.pixel (c.waveX, y), played) << c.w;
        // The columns just outside are checked as well, so a wave that starts early or ends late
        // fails.
        EXPECT_NE (p.pixel (c.waveX - 1, y), played) << c.w;
        EXPECT_EQ (p.pixel (c.waveX + c.waveWidth - 1, y), unplayed) << c.w;
        EXPECT_NE (p.pixel (c.waveX + c.waveWidth, y), unplayed) << c.w;

        // The title is fitted into the caption column less 12 on each side.
        const auto* title = p.find ("Long Song");
        // The title's bounds are read next, so a missing title must end the test here.
        ASSERT_NE (title, nullptr) << c.w;
        EXPECT_NEAR (title->bounds.getX(), 12.0f, 1.0f);
        EXPECT_LE (title->bounds.getRight(), (float) c.waveX - 24.0f);
    }
}

TEST_F (ReferenceWaveformTest, HalfwayPlaysTheLeftHalfAndPutsThePlayheadInTheMiddle)
{
    for (const int w : { 1000, 600 })
    {
        processor->referencePosition = 60.0;
        const auto p = show (view, w, 104);
        const auto wave = waveOf (w, 104);
        const int headX = juce::roundToInt (0.5 * wave.width + wave.x);
        for (int k = 0; k < wave.width; ++k)
        {
            const int x = wave.x + k;
            // The playhead is tested first because it covers either colour. At 331 wide, column
            // 165 is 0.498 and played, while column 166 is 0.502 and unplayed.
            const auto expected = x == headX ? playhead : (double) k / wave.width < 0.5 ? played : unplayed;
            ASSERT_EQ (p.pixel (x, wave.centre()), expected) << w << " column " << k;
        }
        // The playhead runs the wave area's full height; the overview does not.
        EXPECT_EQ (p.pixel (headX, wave.top), playhead);
        EXPECT_EQ (p.pixel (headX, wave.top + wave.height - 1), playhead);
        EXPECT_NE (p.pixel (headX - 3, wave.top), played);
    }
}

TEST_F (ReferenceWaveformTest, SectionHighlightCoversItsShareOrTheWholeFile)
{
    const auto wave = waveOf (1000, 104);
    const auto plain = show (view, 1000, 104);

    struct Case
    {
        double start, end;
        double from, to; // share of the wave area
    };
    // 30 to 60 s of 120 s is a quarter to a half of the wave. A section that ends where it starts
    // stands for the whole file.
    for (const auto& c : { Case { 30.0, 60.0, 0.25, 0.5 }, Case { 40.0, 40.0, 0.0, 1.0 } })
    {
        processor->editSection (0, 1, c.start, c.end, "Tension");
        processor->selectSection (0, 1);
        const auto lit = show (view, 1000, 104);
        const double left = wave.x + c.from * wave.width, right = wave.x + c.to * wave.width;
        // Five columns more on each side show that the highlight stops at the wave area.
        for (int x = wave.x - 5; x < wave.x + wave.width + 5; ++x)
        {
            if (std::abs (x - left) < 1.0 || std::abs (x - right) < 1.0)
                continue; // partly covered edge columns
            const bool inside = x > left && x < right;
            // Comparing with the picture taken before any section was selected finds the highlight
            // whatever its colour.
            EXPECT_EQ (lit.pixel (x, wave.top + 2) != plain.pixel (x, wave.top + 2), inside)
                << c.start << ".." << c.end << " x " << x;
        }
    }
}

TEST_F (ReferenceWaveformTest, TimeReadsMinutesAndSecondsPastAnHour)
{
    struct Case
    {
        double position;
        const char* text;
    };
    // Seconds are cut, not rounded: 67.9 reads 01:07. Minutes run on past 59, so 3725 s is 62:05,
    // and a position beyond the end is shown as it is.
    for (const auto& c :
         { Case { 0.0, "00:00 / 02:00" }, Case { 67.9, "01:07 / 02:00" }, Case { 3725.0, "62:05 / 02:00" } })
    {
        processor->referencePosition = c.position;
        const auto p = show (view, 1000, 104);
        const auto* time = p.find (c.text);
        ASSERT_NE (time, nullptr) << c.text;
        EXPECT_NEAR (time->bounds.getX(), 12.0f, 1.0f);
        EXPECT_GT (time->bounds.getY(), 56.0f + 12.0f); // below the title
    }
    EXPECT_EQ (show (view, 600, 56).find ("00:00 / 02:00"), nullptr); // no time line under 70 high
}

TEST_F (ReferenceWaveformTest, EmptySlotInvitesALoadAndTakesNoClicks)
{
    processor->set ("slot", 1.0f);
    const auto p = show (view, 600, 104);
    EXPECT_NE (p.find ("Load or drop a reference"), nullptr);
    EXPECT_NE (p.find ("00:00 / 00:00"), nullptr);
    const auto* placeholder = p.find ("Reference waveform");
    ASSERT_NE (placeholder, nullptr);
    // The placeholder is centred on the wave area, not on the whole view.
    EXPECT_NEAR (placeholder->bounds.getCentreX(), 257.0f + 331.0f / 2.0f, 1.0f);
    EXPECT_FALSE (p.contains ({ 257, 10, 331, 84 }, unplayed));
    EXPECT_FALSE (p.contains ({ 257, 10, 331, 84 }, playhead));

    juce::Component editor;
    editor.setSize (600, 104);
    editor.setVisible (true);
    editor.addAndMakeVisible (view);
    // getComponentAt returns the deepest component that accepts the point, so getting the editor
    // back means the view let the click through.
    EXPECT_EQ (editor.getComponentAt (400, 50), &editor);
    // The view is a fixture member and outlives this local editor, so it is taken out first.
    editor.removeChildComponent (&view);
}

TEST_F (ReferenceWaveformTest, LoadingShowsTheNewTitleBeforeTheWave)
{
    const juce::String loadingText (juce::CharPointer_UTF8 ("Loading reference\xe2\x80\xa6"));
    ASSERT_TRUE (fixtures::writeAudio (temp->file ("Next Song.wav"), fixtures::sine (48000.0, 120.0, 220.0, 0.25f, 1),
                                       48000.0, 16));
    processor->set ("slot", 2.0f);
    // Slot 2 first holds another song, so the test can see its title and wave disappear when the
    // next load starts.
    processor->loadReference (2, temp->file ("Long Song.wav"), false);
    ASSERT_TRUE (waitLoaded (*processor, 2));
    ASSERT_NE (show (view, 1000, 104).find ("Long Song"), nullptr);

    processor->loadReference (2, temp->file ("Next Song.wav"), false);
    const auto p = show (view, 1000, 104);
    // Read after painting: if it is still loading now, it was loading while the picture was made.
    // Read before, the load could end in between and the checks would fail for no reason.
    const bool sawLoading = processor->model (2).loading; // loading only ever ends
    ASSERT_TRUE (waitLoaded (*processor, 2));
    const auto loaded = show (view, 1000, 104);
    // Cleared before the possible skip, so slot 2 is left empty on both paths.
    processor->clearReference (2);
    if (! sawLoading)
        GTEST_SKIP() << "the load finished before the view looked";

    EXPECT_NE (p.find ("Next Song"), nullptr);
    EXPECT_EQ (p.find ("Long Song"), nullptr);
    EXPECT_NE (p.find (loadingText), nullptr);
    EXPECT_FALSE (p.contains ({ 257, 10, 731, 84 }, unplayed));

    EXPECT_EQ (loaded.find (loadingText), nullptr);
    EXPECT_NE (loaded.find ("Next Song"), nullptr);
    // The position is 0, so the playhead stands at the wave's left end and this column is
    // unplayed.
    EXPECT_EQ (loaded.pixel (300, 52), unplayed);
}

TEST_F (ReferenceWaveformTest, PlainTicksNeverCopyTheOverview)
{
    if (! RealtimeGuard::available())
        GTEST_SKIP() << "allocations are not counted under sanitizers";

    view.setSize (1000, 104);
    view.refresh(); // the first look takes the whole model
    {
        RealtimeGuard guard;
        for (int tick = 0; tick < 25; ++tick)
            view.refresh();
        EXPECT_EQ (guard.counts().allocations, 0);
    }

    // A section chosen between ticks arrives through the light copy.
    const Painting before (view);
    // The edits stay outside the guard, so that only the view's own refresh is counted.
    processor->editSection (0, 1, 30.0, 60.0, "Tension");
    processor->selectSection (0, 1);
    {
        RealtimeGuard guard;
        view.refresh();
        EXPECT_EQ (guard.counts().allocations, 0);
    }
    const Painting after (view);
    EXPECT_NE (after.pixel (500, 12), before.pixel (500, 12)); // 30..60 s is x 440..622
    EXPECT_EQ (after.pixel (300, 12), before.pixel (300, 12));

    // Back from an empty slot, the reference is a different file: the whole model comes
    // again, overview included, and the tick after that is light again.
    processor->set ("slot", 1.0f);
    // The view has to see the empty slot once; without this refresh it would not notice the change
    // away and back.
    view.refresh();
    processor->set ("slot", 0.0f);
    {
        RealtimeGuard guard;
        view.refresh();
        // This also proves that the guard does count allocations, so the zeros around it mean
        // something.
        EXPECT_GT (guard.counts().allocations, 0);
    }
    {
        RealtimeGuard guard;
        view.refresh();
        EXPECT_EQ (guard.counts().allocations, 0);
    }
    EXPECT_EQ (Painting (view).pixel (300, 52), unplayed);
}

TEST_F (ReferenceWaveformTest, AFileThatTurnsUpAfterAFailedLoadShowsItsWave)
{
    // Same path and no loading seen in between: only the overview's size tells the news.
    const auto late = temp->file ("Late Song.wav");
    processor->set ("slot", 2.0f);
    processor->loadReference (2, late, false);
    // The failed load must be over before the view looks, so that it has seen a finished slot with
    // no overview.
    ASSERT_FALSE (waitLoaded (*processor, 2)); // missing: loaded with a message, no overview
    ASSERT_NE (show (view, 1000, 104).find ("Reference waveform"), nullptr);

    // Written only now, at the path that has just failed.
    ASSERT_TRUE (fixtures::writeAudio (late, fixtures::sine (48000.0, 2.0, 220.0, 0.5f, 1), 48000.0, 16));
    processor->loadReference (2, late, false);
    ASSERT_TRUE (waitLoaded (*processor, 2));
    const auto p = show (view, 1000, 104);
    processor->clearReference (2);
    EXPECT_EQ (p.find ("Reference waveform"), nullptr);
    EXPECT_EQ (p.pixel (300, 52), unplayed);
}

TEST_F (ReferenceWaveformTest, AReloadFromTheSamePathShowsTheNewFile)
{
    // Re-bounced and reloaded between two ticks: same path, same overview size, no loading seen.
    const auto bounce = temp->file ("Bounce.wav");
    processor->set ("slot", 1.0f);
    for (const auto& [seconds, time] : { std::pair { 3.0, "00:00 / 00:03" }, std::pair { 7.0, "00:00 / 00:07" } })
    {
        ASSERT_TRUE (fixtures::writeAudio (bounce, fixtures::sine (48000.0, seconds, 220.0, 0.5f, 1), 48000.0, 16));
        processor->loadReference (1, bounce, false);
        ASSERT_TRUE (waitLoaded (*processor, 1));
        EXPECT_NE (show (view, 1000, 104).find (time), nullptr) << time;
    }
    processor->clearReference (1);
}

TEST_F (ReferenceWaveformTest, TheLightModelCopyIsTheModelWithoutItsOverview)
{
    processor->editSection (0, 3, 10.0, 20.0, "Climax");
    processor->selectSection (0, 3);
    // Offset and loop are moved off the values restored below, so a light copy that left them out
    // would differ.
    processor->setOffset (0, 1.5);
    processor->setLoop (0, true);
    size_t overviewSize = 0;
    const auto light = processor->modelWithoutOverview (0, overviewSize);
    const auto full = processor->model (0);
    // Both copies are taken by now, so the shared processor can be put back for the other tests.
    processor->setLoop (0, false);
    processor->setOffset (0, 0.0);

    // The size is reported although the light copy's own overview is empty.
    EXPECT_EQ (overviewSize, full.overview.size());
    EXPECT_TRUE (light.overview.empty());
    EXPECT_EQ (light.file, full.file);
    EXPECT_EQ (light.message, full.message);
    EXPECT_EQ (light.duration, full.duration);
    EXPECT_EQ (light.offset, full.offset);
    EXPECT_EQ (light.section, full.section);
    EXPECT_EQ (light.loop, full.loop);
    EXPECT_EQ (light.loading, full.loading);
    for (size_t i = 0; i < full.sections.size(); ++i)
    {
        EXPECT_EQ (light.sections[i].name, full.sections[i].name);
        EXPECT_EQ (light.sections[i].start, full.sections[i].start);
        EXPECT_EQ (light.sections[i].end, full.sections[i].end);
    }
}
