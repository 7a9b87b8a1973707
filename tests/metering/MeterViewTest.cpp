#include "metering/MeterTesting.h"
#include "metering/MeterView.h"
#include "look/Palette.h"
#include "look/PremiumSkin.h"
#include "processor/ProcessorHarness.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace
{
using metertest::minusInf;
// Stands beside minusInf as the second kind of reading without a value; both must show as dashes.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

const juce::Colour ink (MeterPalette::ink), muted (MeterPalette::muted), red (MeterPalette::red),
    teal (MeterPalette::teal);
// Pixel tests compare with these exactly, so they must equal what the view paints to the last bit
// of each channel.
const juce::Colour historyBox (0xff203035), separator (0xff28393d);

// The rows column as the view lays it out: content inset 12, a 48 px header, the strips
// below, the bar column (a third of the width, at most 88) and a gap of 8 on the left.
struct Rows
{
    float x = 0, width = 0, top = 60, height = 0;
    // Must be set before row() is called, as it divides the height; rowsOf gives 5 for the simple
    // layout and 6 for the detailed one.
    int count = 0;

    juce::Rectangle<float> row (int i) const
    {
        // The unrounded height is multiplied before rounding, so rounding errors do not add up
        // down the column: with 296 px for 5 rows, rh is 59.2 and row 4 starts at round (60 +
        // 236.8) = 297, not at 60 + 4 * 59 = 296.
        const float rh = height / (float) count;
        return { x, std::round (top + (float) i * rh), width, std::round (rh) };
    }
};

// Worked through for 240 x 420, simple: content 216, bars 80, so the rows start at x 100 and are
// 128 wide; the strips take 52, which leaves 420 - 72 - 52 = 296 px for five rows. The correlation
// strip is counted at any height, so the result does not fit boxes too short to show it.
Rows rowsOf (int w, int h, bool detailed)
{
    const float content = (float) (w - 24);
    // The last term is the history graph, which takes its 100 px only in the detailed layout from
    // a height of 460; that limit must stay the one the history test checks.
    const float strips = (detailed ? 26.0f : 17.0f) + 26.0f + 9.0f + (detailed && h >= 460 ? 100.0f : 0.0f);
    // The third is an integer division, as in 260 / 3 = 86; the cap of 88 takes over from a width
    // of 264.
    const float bars = std::min ({ (float) (w / 3), content, 88.0f });
    return { 12.0f + bars + 8.0f, content - bars - 8.0f, 60.0f, (float) (h - 24 - 48) - strips, detailed ? 6 : 5 };
}

// Texts in any order, as one readable string.
std::string sorted (juce::StringArray texts)
{
    // Case-sensitive. Expected and painted texts both pass through here, so the paint order does
    // not matter.
    texts.sort (false);
    return texts.joinIntoString (" | ").toStdString();
}

// Comparing the joined string checks the whole content of an area: an extra or doubled text fails
// as surely as a missing one.
std::string textsIn (const Painting& p, juce::Rectangle<float> area)
{
    juce::StringArray texts;
    for (const auto& t : p.textsIn (area))
        texts.add (t.text);
    return sorted (texts);
}

// Only the mix's time is set, and the other readings keep their defaults; a test that depends on
// one of them must set it.
MeterEngine::Snapshot measured (double seconds)
{
    MeterEngine::Snapshot s;
    s.mix.seconds = seconds;
    return s;
}

// Any pixel that differs from the box colour counts, so this tells a line from an empty column
// only while the box has a flat background without grid lines.
bool columnDrawn (const Painting& p, int x, juce::Rectangle<int> box)
{
    for (int y = box.getY(); y < box.getBottom(); ++y)
        if (p.pixel (x, y) != historyBox)
            return true;
    return false;
}

// The row of a column where the anti-aliased line is strongest.
int lineRow (const Painting& p, int x, juce::Rectangle<int> box)
{
    // Stays -1 only if the whole column is black. The box colour has some brightness itself, so a
    // column without a line gives the box's top row, far from the rows the history test expects.
    int best = -1;
    float brightest = 0.0f;
    // The strict comparison keeps the upper of two equally bright rows. A line between two pixel
    // rows is spread over both, hence the tolerance of one pixel where the result is used.
    for (int y = box.getY(); y < box.getBottom(); ++y)
        if (const auto b = p.pixel (x, y).getPerceivedBrightness(); b > brightest)
        {
            brightest = b;
            best = y;
        }
    return best;
}
} // namespace

// An unprepared processor: its meter worker never runs, so a snapshot a test publishes stays.
class MeterViewTest : public ::testing::Test
{
protected:
    MeterViewTest() { view.setLookAndFeel (&skin); }
    // Detaches the view while the skin still exists, so no component is left pointing at it.
    ~MeterViewTest() override { view.setLookAndFeel (nullptr); }

    // The order matters: the snapshot must be in the engine, and layout and size must be set,
    // before refresh(), because refresh() also decides from the layout whether to fetch the
    // history. Painting comes last, so the picture shows that one state.
    Painting show (const MeterEngine::Snapshot& s, bool detailed, int w, int h)
    {
        MeterEngineProbe::publish (processor.meters, s);
        view.detailed = detailed;
        view.setSize (w, h);
        view.refresh();
        return Painting (view);
    }

    // Points add up over a test: show() replaces the snapshot but leaves the history alone, so a
    // later call continues the line begun by an earlier one. Times are given in ascending order.
    void addHistory (std::initializer_list<MeterEngine::Point> points)
    {
        for (const auto& p : points)
            MeterEngineProbe::addHistoryPoint (processor.meters, p);
    }

    // Declared before the view so that it is destroyed after it; the processor likewise outlives
    // the view that refers to it.
    PremiumSkin skin;
    ReferenceProcessor processor;
    MeterView view { processor };
};

TEST_F (MeterViewTest, ValueTextsReadDashesBelowRangeAndOneDecimal)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // The limit itself still reads as a number: -120.0 is printed, and only lower values turn into
    // \"<-120\". The last two show rounding to the nearest tenth, -0.96 giving -1.0 rather than
    // -0.9.
    for (const auto& c : { Case { minusInf, "--" }, Case { notANumber, "--" }, Case { -130.0, "<-120" },
                           Case { -120.0, "-120.0" }, Case { -23.04, "-23.0" }, Case { -0.96, "-1.0" } })
    {
        auto s = measured (10.0);
        s.mix.integrated = c.value;
        const auto p = show (s, false, 240, 420);
        EXPECT_EQ (textsIn (p, rowsOf (240, 420, false).row (0)), sorted ({ "INTEGRATED", "LUFS", c.text })) << c.value;
    }
}

TEST_F (MeterViewTest, OnlyATruePeakAboveZeroIsRed)
{
    struct Case
    {
        bool detailed;
        int row;
        double truePeakMax, samplePeakMax;
        juce::Colour colour;
    };
    // Red needs a true peak strictly above zero, so exactly 0.0 stays ink. The third case puts 0.3
    // in the sample peak instead, which must not turn red although the number is the same.
    for (const auto& c :
         { Case { false, 3, 0.3, -1.0, red }, Case { false, 3, 0.0, -1.0, ink }, Case { true, 1, -1.0, 0.3, ink } })
    {
        auto s = measured (10.0);
        // Differs from the texts looked up below, \"0.3\" and \"0.0\", so the range row cannot be
        // found in place of the peak.
        s.mix.loudnessRange = 4.0;
        s.mix.truePeakMax = c.truePeakMax;
        s.mix.samplePeakMax = c.samplePeakMax;
        const auto p = show (s, c.detailed, 240, 420);
        const auto* value = p.find (c.detailed ? "0.3" : juce::String (c.truePeakMax, 1));
        ASSERT_NE (value, nullptr);
        // The lookup searches the whole picture; this pins the text found to the row it belongs
        // to.
        EXPECT_TRUE (rowsOf (240, 420, c.detailed).row (c.row).contains (value->bounds.getCentre()));
        EXPECT_EQ (value->colour, c.colour);
        EXPECT_TRUE (p.contains (value->bounds.toNearestInt(), c.colour)); // solid glyph cores
        EXPECT_EQ (p.contains (value->bounds.toNearestInt(), red), c.colour == red);
    }
}

TEST_F (MeterViewTest, RangeWaitsForThreeSecondsAndPeakToLoudnessForIntegrated)
{
    struct Case
    {
        bool detailed;
        int row;
        double seconds, integrated;
        const char* label;
        const char* text;
    };
    // The range appears at exactly 3.0 s and not at 2.9 s. Peak to loudness is the true peak less
    // the integrated loudness, -1.5 - (-14.0) = 12.5; with no integrated loudness the difference
    // is infinite and reads as dashes.
    for (const auto& c : { Case { false, 4, 2.9, -14.0, "LOUDNESS RANGE", "--" },
                           Case { false, 4, 3.0, -14.0, "LOUDNESS RANGE", "5.2" },
                           Case { true, 4, 10.0, minusInf, "PEAK / LOUDNESS", "--" },
                           Case { true, 4, 10.0, -14.0, "PEAK / LOUDNESS", "12.5" } })
    {
        auto s = measured (c.seconds);
        // The same range goes into the 2.9 s and the 3.0 s case, so the dashes can only come from
        // the elapsed time.
        s.mix.loudnessRange = 5.2;
        s.mix.integrated = c.integrated;
        s.mix.truePeakMax = -1.5;
        const auto p = show (s, c.detailed, 260, 420);
        EXPECT_EQ (textsIn (p, rowsOf (260, 420, c.detailed).row (c.row)), sorted ({ c.label, "LU", c.text }))
            << c.label << " " << c.seconds;
    }
}

TEST_F (MeterViewTest, RowsTurnCompactBelow300AndTheValueFontGrowsFrom400)
{
    struct Case
    {
        bool detailed;
        int height;
        juce::StringArray firstRow;
        float valueSize;
        bool separators;
    };
    // Below 300 the label and its unit are one text and the value size is fixed at 14. From 300
    // the size is the row height less 16, up to a cap: at 300 that is 167 / 6 - 16 = 11.8; at 399
    // it would be 28.3, but the cap is 22; at 400 it would be 28.5, and the cap has risen to 28.
    for (const auto& c :
         { Case { false, 299, { "INT LUFS" }, 14.0f, false }, Case { true, 299, { "RMS dBFS" }, 14.0f, false },
           Case { true, 300, { "RMS", "dBFS" }, 167.0f / 6.0f - 16.0f, true },
           Case { true, 399, { "RMS", "dBFS" }, 22.0f, true }, Case { true, 400, { "RMS", "dBFS" }, 28.0f, true } })
    {
        auto s = measured (10.0);
        s.mix.rms = -18.0;
        s.mix.integrated = -16.0;
        const auto p = show (s, c.detailed, 260, c.height);
        const auto rows = rowsOf (260, c.height, c.detailed);
        auto expected = c.firstRow;
        expected.add (c.detailed ? "-18.0" : "-16.0");
        EXPECT_EQ (textsIn (p, rows.row (0)), sorted (expected)) << c.height;

        const auto* value = p.find (c.detailed ? "-18.0" : "-16.0");
        ASSERT_NE (value, nullptr);
        EXPECT_NEAR (value->height, c.valueSize * 1.38f, 0.01f) << c.height;

        // The separator lies 3 px above the lower edge of the first row, at 300 px detailed in
        // pixel row round (60 + 27.8 - 3) = 85. The probe is one pixel high, so a line drawn one
        // row off fails.
        const auto line = (int) std::round (rows.top + rows.height / (float) rows.count - 3.0f);
        EXPECT_EQ (p.contains ({ (int) rows.x, line, (int) rows.width, 1 }, separator), c.separators) << c.height;
    }

    const auto compact = show (measured (10.0), false, 240, 299);
    for (const auto* label : { "INT LUFS", "ST LUFS", "M LUFS", "TP dBTP", "LRA LU" })
        EXPECT_NE (compact.find (label), nullptr) << label;
    const auto detailed = show (measured (10.0), true, 260, 299);
    for (const auto* label : { "RMS dBFS", "SP MAX dBFS", "ST MAX LUFS", "M MAX LUFS", "PLR LU", "INT LUFS" })
        EXPECT_NE (detailed.find (label), nullptr) << label;
}

TEST_F (MeterViewTest, AShortBoxGivesTheCorrelationStripsRoomToTheReadings)
{
    struct Case
    {
        bool detailed;
        int height;
        bool correlation;
        std::vector<std::string> left; // the readings left out
    };
    const char* const simple[] = { "INT LUFS", "ST LUFS", "M LUFS", "TP dBTP", "LRA LU" };
    const char* const detailedLabels[] = {
        "RMS dBFS", "SP MAX dBFS", "ST MAX LUFS", "M MAX LUFS", "PLR LU", "INT LUFS"
    };
    // The narrowest layout gives the meters 157 px; a detailed box this short keeps the four
    // readings needed most, integrated loudness first.
    for (const auto& c : { Case { false, 157, false, {} }, Case { false, 200, true, {} },
                           Case { true, 157, false, { "RMS dBFS", "PLR LU" } }, Case { true, 220, true, {} } })
    {
        const auto p = show (measured (10.0), c.detailed, 260, c.height);
        EXPECT_EQ (p.find ("CORRELATION") != nullptr, c.correlation) << c.height;
        float previousBottom = 0.0f;
        for (const auto* label : c.detailed
                 ? std::vector<const char*> (std::begin (detailedLabels), std::end (detailedLabels))
                 : std::vector<const char*> (std::begin (simple), std::end (simple)))
        {
            const auto* text = p.find (label);
            const bool left = std::find (c.left.begin(), c.left.end(), label) != c.left.end();
            ASSERT_EQ (text != nullptr, ! left) << label << ", " << c.height;
            if (text == nullptr)
                continue;
            // The bounds hold the font's whole height; a pixel of it may be shared.
            EXPECT_GE (text->bounds.getY(), previousBottom - 1.0f)
                << label << " drawn over the reading above, " << c.height;
            previousBottom = text->bounds.getBottom();
        }
    }
}

// The meters' box in an 800 x 480 window (240 x 151) and shorter ones keep the integrated
// loudness in both layouts; the rows that go are the least needed.
TEST_F (MeterViewTest, ShortBoxesKeepIntegratedLoudness)
{
    struct Case
    {
        bool detailed;
        int height;
        std::vector<const char*> shown, left;
    };
    for (const auto& c :
         { Case { false, 151, { "INT LUFS", "ST LUFS", "M LUFS", "TP dBTP", "LRA LU" }, {} },
           Case { true, 151, { "INT LUFS", "ST MAX LUFS", "SP MAX dBFS", "M MAX LUFS" }, { "RMS dBFS", "PLR LU" } },
           Case { true, 125, { "INT LUFS", "ST MAX LUFS" }, { "RMS dBFS", "PLR LU", "M MAX LUFS", "SP MAX dBFS" } },
           Case { true, 100, { "INT LUFS" }, { "RMS dBFS", "PLR LU", "M MAX LUFS", "SP MAX dBFS", "ST MAX LUFS" } } })
    {
        const auto p = show (measured (10.0), c.detailed, 240, c.height);
        for (const auto* label : c.shown)
            EXPECT_NE (p.find (label), nullptr) << label << " at " << c.height << (c.detailed ? " detailed" : "");
        for (const auto* label : c.left)
            EXPECT_EQ (p.find (label), nullptr) << label << " at " << c.height << (c.detailed ? " detailed" : "");
    }
}

// The scale's labels never touch: every 12 dB where there is room, fewer where there is not.
TEST_F (MeterViewTest, ScaleLabelsThinOutInShortBoxes)
{
    struct Case
    {
        int height;
        std::vector<const char*> shown, left;
    };
    for (const auto& c : { Case { 420, { "0", "-12", "-24", "-36", "-48", "-60" }, {} },
                           Case { 151, { "0", "-24", "-48" }, { "-12", "-36", "-60" } } })
    {
        const auto p = show (measured (10.0), false, 240, c.height);
        for (const auto* label : c.shown)
            EXPECT_NE (p.find (label), nullptr) << label << " at " << c.height;
        for (const auto* label : c.left)
            EXPECT_EQ (p.find (label), nullptr) << label << " at " << c.height;
        std::vector<float> tops;
        for (const auto& t : p.texts())
            if (t.text.containsOnly ("-0123456789") && t.bounds.getX() < 40.0f)
                tops.push_back (t.bounds.getY());
        std::sort (tops.begin(), tops.end());
        for (size_t i = 1; i < tops.size(); ++i)
            EXPECT_GE (tops[i] - tops[i - 1], 10.0f) << "labels touch at " << c.height;
    }
}

// Each bar shows its own reading: M the momentary, S the short-term, TP the true peak loudness,
// each at its level on the scale.
TEST_F (MeterViewTest, EachBarShowsItsOwnReading)
{
    struct Case
    {
        double momentary, shortTerm, truePeak;
    };
    for (const auto& c : { Case { -30.0, -12.0, -3.0 }, Case { -3.0, -30.0, -12.0 }, Case { -12.0, -3.0, -30.0 } })
    {
        auto s = measured (10.0);
        s.mix.momentary = c.momentary;
        s.mix.shortTerm = c.shortTerm;
        s.mix.truePeak = c.truePeak;
        const auto p = show (s, false, 260, 420);
        const auto* zero = p.find ("0");
        const auto* bottom = p.find ("-60");
        ASSERT_NE (zero, nullptr);
        ASSERT_NE (bottom, nullptr);
        const float y0 = zero->bounds.getCentreY(), y60 = bottom->bounds.getCentreY();
        for (const auto& [label, value] :
             { std::pair { "M", c.momentary }, std::pair { "S", c.shortTerm }, std::pair { "TP", c.truePeak } })
        {
            const auto* key = p.find (label);
            ASSERT_NE (key, nullptr) << label;
            // The bar's top line is drawn in the value ink, the brightest colour of its column.
            const int x = juce::roundToInt (key->bounds.getCentreX());
            int line = -1;
            for (int y = (int) y0 - 2; y < (int) key->bounds.getY() && line < 0; ++y)
                if (p.pixel (x, y) == juce::Colour (0xffedf4f3))
                    line = y;
            const float expected = y0 + (float) (-value / 60.0) * (y60 - y0);
            EXPECT_NEAR ((float) line, expected, 2.0f) << label << " at " << value;
        }
    }
}

TEST_F (MeterViewTest, HistoryIsFetchedOnlyForTheDetailedLayoutFrom460)
{
    // The line runs from 0 s to 10 s over the full width of the graph, so the column at x = 130
    // lies at 5 s, well inside it.
    addHistory ({ { 0.0, -20.0, -20.0 }, { 10.0, -10.0, -10.0 } });
    const juce::Rectangle<int> graph (12, 451, 236, 76); // at 260 x 600, detailed

    struct Case
    {
        bool detailed;
        int height;
        bool fetched;
    };
    for (const auto& c : { Case { false, 600, false }, Case { true, 459, false }, Case { true, 460, true } })
    {
        // A new view for each case, because one that had fetched the history before would still
        // hold it and draw it in the cases that must stay empty.
        MeterView v (processor);
        v.detailed = c.detailed;
        v.setSize (260, c.height);
        v.refresh();

        // Shown at full height without a further refresh: only a history fetched above draws.
        v.detailed = true;
        v.setSize (260, 600);
        const Painting p (v);
        EXPECT_EQ (columnDrawn (p, 130, graph), c.fetched) << c.detailed << " " << c.height;
    }
}

TEST_F (MeterViewTest, HistoryLineNeedsTwoPointsAndBreaksAtMissingLoudness)
{
    const juce::Rectangle<int> graph (12, 451, 236, 76);

    addHistory ({ { 0.0, -20.0, -30.0 } });
    auto p = show (measured (10.0), true, 260, 600);
    EXPECT_NE (p.find ("SHORT-TERM HISTORY"), nullptr);
    for (int x = graph.getX(); x < graph.getRight(); ++x)
        ASSERT_FALSE (columnDrawn (p, x, graph)) << x;

    // Eleven points a second apart, the sixth without loudness: x = 12 + t / 10 * 236.
    for (int t = 1; t <= 10; ++t)
        addHistory ({ { (double) t, t == 5 ? minusInf : -20.0, -30.0 } });
    p = show (measured (10.0), true, 260, 600);
    EXPECT_TRUE (columnDrawn (p, 40, graph));   // between 1 s and 2 s
    EXPECT_TRUE (columnDrawn (p, 100, graph));  // between 3 s and 4 s
    EXPECT_FALSE (columnDrawn (p, 120, graph)); // from 4 s to 6 s: the gap
    EXPECT_FALSE (columnDrawn (p, 150, graph));
    EXPECT_TRUE (columnDrawn (p, 170, graph)); // from 6 s on

    // -20 LUFS on the mix, -30 on the reference: y = 527 - (v + 60) / 60 * 76.
    EXPECT_NEAR (lineRow (p, 40, graph), 476.3, 1.0);
    view.showSource (1);
    p = show (measured (10.0), true, 260, 600);
    EXPECT_NEAR (lineRow (p, 40, graph), 489.0, 1.0);
    EXPECT_TRUE (columnDrawn (p, 120, graph)); // the reference has no gap
}

TEST_F (MeterViewTest, HistoryOfPointsCloserThanATenthSpansATenth)
{
    // The time span is taken as at least 0.1 s, so the last point lies at 12 + 0.05 / 0.1 * 236 =
    // 130. Scaled to their real distance, the two points would reach the right edge at 248 and
    // cross column 140 too.
    addHistory ({ { 5.0, -20.0, -20.0 }, { 5.05, -20.0, -20.0 } });
    const auto p = show (measured (10.0), true, 260, 600);
    const juce::Rectangle<int> graph (12, 451, 236, 76);
    EXPECT_TRUE (columnDrawn (p, 100, graph));  // half of 236 px from 12
    EXPECT_FALSE (columnDrawn (p, 140, graph)); // not stretched over the whole box
}

TEST_F (MeterViewTest, CorrelationMarkerShowsSignAndHidesOnAGap)
{
    struct Case
    {
        double correlation;
        bool valid, continuous;
        const char* text;
        juce::Colour marker;
    };
    // 240 wide, simple: the strip starts at y 365; the track is (13, 379, 214, 9).
    for (const auto& c : { Case { -0.5, true, true, "-0.50", red }, Case { 0.83, true, true, "0.83", teal },
                           Case { 0.83, true, false, "0.83", {} }, Case { 0.4, false, true, "--", {} } })
    {
        auto s = measured (10.0);
        s.continuous = c.continuous;
        s.mix.correlation = c.correlation;
        s.mix.correlationValid = c.valid;
        const auto p = show (s, false, 240, 420);
        // Maps -1 to 1 onto the 214 px of the track: -0.5 gives 13 + 0.5 * 107 = 66, and 0.83
        // gives 13 + 1.83 * 107 = 208. Zero falls on x = 120, where the tick is.
        const auto markerX = (int) (13.0 + (c.correlation + 1.0) * 214.0 / 2.0);
        EXPECT_EQ (textsIn (p, { 12, 365, 216, 26 }), sorted ({ "CORRELATION", c.text })) << c.correlation;
        EXPECT_EQ (p.pixel (120, 383), muted); // the centre tick
        // Where no marker is due, the pixel at its place must have the bare track's colour, so a
        // marker left behind is noticed.
        EXPECT_EQ (p.pixel (markerX, 383), c.marker.isTransparent() ? juce::Colour (0xff2e3d41) : c.marker)
            << c.correlation << " " << c.continuous;
    }
}

TEST_F (MeterViewTest, StatusLineCountsSecondsOrWarnsOfAGap)
{
    struct Case
    {
        bool detailed, continuous;
        const char* text;
        juce::Colour colour;
        bool toggle;
    };
    // A null text means no status at all: the detailed layout uses the place for the switch while
    // the data is continuous, and a gap warning takes the switch's place.
    for (const auto& c :
         { Case { false, true, "12.3 s measured", muted, false }, Case { false, false, "DATA GAP - RESET", red, false },
           Case { true, true, nullptr, {}, true }, Case { true, false, "DATA GAP - RESET", red, false } })
    {
        auto s = measured (12.34);
        s.continuous = c.continuous;
        const auto p = show (s, c.detailed, 240, 420);
        // Measured up from the bottom inset: 420 - 12 - 26 = 382 for the detailed strip, 420 - 12
        // - 17 = 391 for the simple one.
        const float strip = c.detailed ? 382.0f : 391.0f;
        const auto status = p.textsIn ({ 12.0f, strip, 216.0f, c.detailed ? 26.0f : 17.0f });
        // The switch paints its own label in the same strip, so that text is skipped before asking
        // whether a status is there.
        const auto found =
            std::find_if (status.begin(), status.end(), [] (auto& t) { return t.text != "Reset on seek"; });
        if (c.text == nullptr)
        {
            EXPECT_EQ (found, status.end());
        }
        else
        {
            ASSERT_NE (found, status.end());
            EXPECT_EQ (found->text, c.text);
            EXPECT_EQ (found->colour, c.colour);
            EXPECT_NEAR (found->bounds.getRight(), 228.0f, 1.5f); // right-aligned
        }
        EXPECT_EQ (view.resetOnSeekToggle.isVisible(), c.toggle);
        EXPECT_EQ (p.find ("Reset on seek") != nullptr, c.toggle);
    }
}

TEST_F (MeterViewTest, BarsFillToTheirLevelWithAnInkLine)
{
    // 240 x 420 simple: bars from y 60, 279 high (bottom 339); momentary is the first bar,
    // x 38, (54 - 12) / 3 = 14 wide.
    struct Case
    {
        double momentary;
        juce::Colour top;
    };
    // The top colour changes between -3.5 and -2.5. At -30 the fill starts with the same colour as
    // at -3.5, so the gradient spans the filled part and not the whole bar.
    for (const auto& c : { Case { -2.5, juce::Colour (0xffd3ac79) }, Case { -3.5, juce::Colour (0xffa8bca6) },
                           Case { -30.0, juce::Colour (0xffa8bca6) }, Case { minusInf, {} } })
    {
        auto s = measured (10.0);
        s.mix.momentary = c.momentary;
        const auto p = show (s, false, 240, 420);
        if (c.top.isTransparent())
        {
            // Without a level there is no ink line anywhere in the bar. The case must end here, as
            // an infinite level has no pixel row to compute.
            EXPECT_FALSE (p.contains ({ 38, 60, 14, 279 }, ink));
            EXPECT_EQ (p.pixel (45, 330), juce::Colour (0xff223237)); // the bare track
            continue;
        }
        // -60 to 0 maps onto the 279 px from the bottom up: -30 gives 339 - 139.5, rounded to row
        // 200, and -2.5 gives row 72.
        const int level = juce::roundToInt (339.0 - (c.momentary + 60.0) / 60.0 * 279.0);
        EXPECT_EQ (p.pixel (45, level), ink) << c.momentary;
        EXPECT_EQ (p.pixel (45, level - 3), juce::Colour (0xff223237)) << c.momentary; // track above the level
        const auto justBelow = p.pixel (45, level + 2);
        // Two rows below the line the gradient has already moved on a little, hence the tolerance
        // of 6; the two top colours are 43 apart in red and 16 in green, so they cannot be
        // confused.
        EXPECT_NEAR (justBelow.getRed(), c.top.getRed(), 6) << c.momentary;
        EXPECT_NEAR (justBelow.getGreen(), c.top.getGreen(), 6) << c.momentary;
        EXPECT_NEAR (p.pixel (45, 338).getRed(), 0x87, 6) << c.momentary; // the gradient's foot
    }

    const auto p = show (measured (10.0), false, 240, 420);
    for (const auto* label : { "M", "S", "TP", "-60", "-48", "-36", "-24", "-12", "0" })
        EXPECT_NE (p.find (label), nullptr) << label;
    EXPECT_NEAR (p.find ("0")->bounds.getCentreY(), 60.0f, 3.0f); // the scale's 0 at the bars' top
    EXPECT_NEAR (p.find ("-60")->bounds.getCentreY(), 339.0f, 3.0f);
}

TEST_F (MeterViewTest, SourceButtonSwitchesSourceTextAndCaption)
{
    auto s = measured (10.0);
    s.mix.integrated = -20.0;
    s.reference.integrated = -10.0;
    show (s, false, 240, 420);
    ASSERT_EQ (view.sourceButton.getButtonText(), "MIX A");
    EXPECT_EQ (view.caption.getText(), "ORIGINAL MIX / BEFORE MATCH");

    for (const auto& [source, text, caption, value] :
         { std::tuple { 1, "REFERENCE B", "ORIGINAL REF / BEFORE MATCH", "-10.0" },
           std::tuple { 0, "MIX A", "ORIGINAL MIX / BEFORE MATCH", "-20.0" } })
    {
        // The click is delivered as a message, so the loop below has to run the message queue; it
        // gives up after about 5 s.
        view.sourceButton.triggerClick();
        for (int i = 0; i < 1000 && view.source != source; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        ASSERT_EQ (view.source, source);
        EXPECT_EQ (view.sourceButton.getButtonText(), text);
        EXPECT_EQ (view.caption.getText(), caption);

        // Painted without another show() or refresh() call from here, so the switch itself must
        // bring the new source's value to the screen.
        const Painting p (view);
        EXPECT_NE (p.find (text), nullptr) << text; // the whole name fits the key
        EXPECT_EQ (textsIn (p, rowsOf (240, 420, false).row (0)), sorted ({ "INTEGRATED", "LUFS", value }));
    }
}

TEST_F (MeterViewTest, ResetOnSeekReachesTheFlagTheStateAndTheHost)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            nonParameterChanges += details.nonParameterStateChanged ? 1 : 0;
        }
        int nonParameterChanges = 0;
    } listener;
    processor.addListener (&listener);

    show (measured (1.0), true, 260, 600);
    ASSERT_TRUE (view.resetOnSeekToggle.isVisible());
    ASSERT_TRUE (view.resetOnSeekToggle.getToggleState());

    for (const bool on : { false, true })
    {
        view.resetOnSeekToggle.triggerClick();
        for (int i = 0; i < 1000 && processor.resetOnSeek.load() != on; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_EQ (processor.resetOnSeek.load(), on);
        processor.hostNotices.flush();

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("resetOnSeek", -1), on ? 1 : 0);
    }
    EXPECT_EQ (listener.nonParameterChanges, 2);

    // The switch follows the flag when something else sets it.
    processor.resetOnSeek = false;
    view.refresh();
    EXPECT_FALSE (view.resetOnSeekToggle.getToggleState());
    processor.removeListener (&listener);
}

TEST (MeterViewEngine, DoubleClickResetsTheRunningEngine)
{
    Host host;
    MeterView view (host.processor);
    view.setSize (240, 420);

    const auto mix = fixtures::pinkNoise (host.sampleRate, 2.0, 0.5f);
    juce::AudioBuffer<float> block (2, host.blockSize);
    // Only whole blocks are played and a remainder at the end is dropped, which is why the time is
    // expected above 1.9 s and not at 2.0.
    for (int start = 0; start + host.blockSize <= mix.getNumSamples(); start += host.blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, mix, ch, start, host.blockSize);
        host.process (block);
    }
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (30000));
    ASSERT_GT (host.processor.meters.read().mix.seconds, 1.9);
    // Makes sure there is something to clear; without it the empty history at the end would prove
    // nothing.
    ASSERT_FALSE (host.processor.meters.history (10).empty());

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> where (120.0f, 200.0f);
    const auto now = juce::Time::getCurrentTime();
    // Calls the handler directly with a made-up event of two clicks and no drag, so no message
    // loop is needed.
    view.mouseDoubleClick (
        { source, where, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now, where, now, 2, false });

    // The worker runs on its own thread; reading before it has caught up could still give the old
    // measurement.
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (30000));
    EXPECT_EQ (host.processor.meters.read().mix.seconds, 0.0);
    EXPECT_TRUE (host.processor.meters.history (10).empty());
}

// The difference line of the detailed meters, read from the painted texts: programmes whose
// reference is the mix at a known gain, measured by a real engine. Each reading differs by the
// gain (the range and PLR not at all); within 1 LU a difference reads neutral, beyond it in the
// accent, never red; where a side has no reading it reads "--".
TEST_F (MeterViewTest, DifferenceLineReadsTheReferenceMinusTheMix)
{
    struct Case
    {
        float gainDb;
        bool silentReference;
        const char* integrated;
        bool accent;
    };
    const Case cases[] = {
        { 3.0f, false, "+3.0", true },
        { -0.6f, false, "-0.6", false },
        { 0.0f, true, "--", false },
    };
    const auto mix = metertest::programme (48000.0, 8.0, 3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gainDb);
        juce::AudioBuffer<float> reference;
        reference.makeCopyOf (mix);
        reference.applyGain (c.silentReference ? 0.0f : juce::Decibels::decibelsToGain (c.gainDb));
        auto engine = metertest::preparedEngine (48000.0);
        metertest::pushInBlocks (*engine, mix, reference);
        ASSERT_TRUE (engine->waitUntilCaughtUp (20000));

        const auto p = show (engine->read(), true, 260, 420);
        const juce::Rectangle<float> line (12.0f, 34.0f, 236.0f, 21.0f);
        const auto texts = p.textsIn (line);
        juce::StringArray read;
        for (const auto& t : texts)
            read.add (t.text);
        const juce::String gain = c.silentReference ? "--" : MeterView::differenceText (0.0, c.gainDb);
        const juce::String same = c.silentReference ? "--" : "0.0";
        const juce::String expected[] = { "REF - MIX", "LU / dB", "INT", c.integrated, "ST MAX", gain,
                                          "LRA",       same,      "PLR", same,         "TP MAX", gain };
        EXPECT_EQ (read, juce::StringArray (expected, 12));
        const auto* integrated = p.find (c.integrated);
        ASSERT_NE (integrated, nullptr);
        ASSERT_TRUE (line.contains (integrated->bounds.getCentre()));
        if (c.silentReference)
            EXPECT_EQ (integrated->colour, muted);
        else
            EXPECT_EQ (integrated->colour, c.accent ? teal : ink.withAlpha (0.8f));
        for (const auto& t : texts)
            EXPECT_NE (t.colour, red) << t.text;
    }
}

// The line sits in the gap under the source key, above the rows (whose places the other tests
// check), at every size of the detailed layout: 800 x 480 gives the meters 240 x 151.
TEST_F (MeterViewTest, DifferenceLineTakesNoRowFromTheReadings)
{
    for (const int height : { 151, 299, 420, 600 })
    {
        auto s = measured (10.0);
        s.reference.seconds = 10.0;
        s.mix.integrated = -20.0;
        s.reference.integrated = -18.5;
        const auto withLine = show (s, true, 240, height);
        ASSERT_NE (withLine.find ("+1.5"), nullptr) << height;
        const auto bounds = withLine.find ("+1.5")->bounds;
        EXPECT_TRUE (juce::Rectangle<float> (12.0f, 34.0f, 216.0f, 21.0f).contains (bounds.getCentre())) << height;
        EXPECT_LE (bounds.getBottom(), 58.0f) << height; // clear of the first row, which begins at 60
    }
}

TEST_F (MeterViewTest, SourceFollowsTheHeardSideUntilTheUserPicksOne)
{
    auto s = measured (10.0);
    s.reference.seconds = 10.0;
    s.mix.integrated = -20.0;
    s.reference.integrated = -14.0;
    auto integratedRow = [&] { return textsIn (show (s, false, 240, 420), rowsOf (240, 420, false).row (0)); };

    EXPECT_TRUE (view.followsHeardSide());
    EXPECT_EQ (integratedRow(), sorted ({ "INTEGRATED", "LUFS", "-20.0" }));
    processor.set (ParameterIds::ab, 1.0f); // B is heard
    EXPECT_EQ (integratedRow(), sorted ({ "INTEGRATED", "LUFS", "-14.0" }));
    EXPECT_EQ (view.sourceButton.getButtonText(), "REFERENCE B");
    EXPECT_TRUE (view.sourceButton.getToggleState());

    view.sourceButton.onClick(); // the user picks the mix while hearing B
    EXPECT_FALSE (view.followsHeardSide());
    EXPECT_EQ (integratedRow(), sorted ({ "INTEGRATED", "LUFS", "-20.0" }));
    processor.set (ParameterIds::ab, 0.0f);
    processor.set (ParameterIds::ab, 1.0f);
    EXPECT_EQ (integratedRow(), sorted ({ "INTEGRATED", "LUFS", "-20.0" }));
    EXPECT_FALSE (view.sourceButton.getToggleState());

    view.followHeardSide();
    EXPECT_EQ (integratedRow(), sorted ({ "INTEGRATED", "LUFS", "-14.0" }));
}
