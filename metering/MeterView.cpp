#include "metering/MeterView.h"

#include "look/FontOptions.h"
#include "look/Palette.h"
#include "processor/ParameterIds.h"
#include "processor/ReferenceProcessor.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{
const juce::Colour ink { MeterPalette::ink };
const juce::Colour muted { MeterPalette::muted };
const juce::Colour teal { MeterPalette::teal };
const juce::Colour red { MeterPalette::red };

using Box = juce::Rectangle<int>;

constexpr int historyHeight = 460; // the history strip needs the detailed layout this high
constexpr int historyPointsShown = 1200;
constexpr int compactRowPitch = 12; // a one-line reading in the compact rows
// layout() needs these counts before paintRows() builds its tables; the static_assert there keeps
// both in step.
constexpr int simpleRowCount = 5, detailedRowCount = 6;
constexpr int correlationStrip = 35; // the strip and the gap above it

// The font, made smaller when the text would not fit the width at its size: a reading is
// never cut.
juce::Font fitted (juce::Font font, const juce::String& text, int width)
{
    const float needed = font.getStringWidthFloat (text);
    // Text width is taken to grow with font height: a text 80 wide at height 14, given 58, comes
    // out at 14 * 58 / 80 = 10.15. The second test keeps an empty text from dividing by zero when
    // the width is negative.
    if (needed > (float) width && needed > 0.0f)
        font.setHeight (font.getHeight() * juce::jmax (0.0f, (float) width) / needed);
    return font;
}

// The history line, drawn column by column: each pixel column of the graph is filled over the
// vertical range the line passes through in it, half a pixel beyond at both ends. That covers
// what a 1-pixel stroke of the path covers, without stroking a path of up to 1,200 points at
// the timer's rate.
class HistoryLine
{
public:
    // Holds a reference, so the caller's vector must outlive the line and already have one entry
    // per pixel column. It still contains the previous paint's ranges, hence the fill with empty
    // ones.
    HistoryLine (std::vector<juce::Range<float>>& storage, float left) : columns (storage), x0 (left)
    {
        std::fill (columns.begin(), columns.end(), juce::Range<float>());
    }

    // The first point after a gap only sets where the next segment starts, so a point with gaps on
    // both sides leaves no mark.
    void add (juce::Point<float> p)
    {
        if (drawing)
            segment (last, p);
        last = p;
        drawing = true;
    }

    // A point without a value: the line breaks.
    void gap() { drawing = false; }

    void draw (juce::Graphics& g) const
    {
        for (size_t c = 0; c < columns.size(); ++c)
            if (! columns[c].isEmpty())
                g.fillRect (juce::Rectangle<float> (x0 + (float) c, columns[c].getStart() - 0.5f, 1.0f,
                                                    columns[c].getLength() + 1.0f));
    }

private:
    // Widens the range of each column between a and b, which are expected in order of increasing
    // x. From (10.5, 20) to (12.5, 24) with x0 at 0, column 10 gets 20 to 21, column 11 gets 21 to
    // 23 and column 12 gets 23 to 24.
    void segment (juce::Point<float> a, juce::Point<float> b)
    {
        // Two points at the same x get slope 0 instead of a division by zero.
        const float slope = b.x > a.x ? (b.y - a.y) / (b.x - a.x) : 0.0f;
        const int first = juce::jmax (0, (int) std::floor (a.x - x0));
        // A point on the graph's right edge falls one past the last column: at 200 columns its
        // index is 200, held to 199 here. With no columns, end is -1 and the loop does not run.
        const int end = juce::jmin ((int) columns.size() - 1, (int) std::floor (b.x - x0));
        for (int c = first; c <= end; ++c)
        {
            const float from = juce::jmax (a.x, x0 + (float) c), to = juce::jmin (b.x, x0 + (float) c + 1.0f);
            const float y1 = a.y + (from - a.x) * slope, y2 = a.y + (to - a.x) * slope;
            // A level line would give a range of zero length, which counts as empty and would not
            // be drawn; the small extra length prevents that.
            auto span = juce::Range<float>::between (y1, y2).withEnd (juce::jmax (y1, y2) + 1.0e-3f);
            auto& column = columns[(size_t) c];
            // Several points can share a column, so ranges are joined rather than replaced.
            column = column.isEmpty() ? span : column.getUnionWith (span);
        }
    }

    std::vector<juce::Range<float>>& columns;
    float x0;
    juce::Point<float> last;
    bool drawing = false;
};

juce::String valueText (double value)
{
    // Catches minus infinity, the value of a reading not yet measured, as well as the NaN that
    // paintRows() uses for a missing one.
    if (! std::isfinite (value))
        return "--";
    if (value < -120.0)
        return "<-120";
    return juce::String (value, 1);
}
} // namespace

// The rectangles of one paint. The readings area spans bars and rows together and gives the bars
// their vertical extent. The correlation and history rectangles stay empty when they get no room,
// which is how paint() knows to skip them.
struct MeterView::Layout
{
    juce::Rectangle<int> status, correlation, history, readings, bars, rows;
};

struct MeterView::Row
{
    const char* label;
    const char* compactLabel;
    const char* unit;
    double value;
    int rank; // 0 the reading kept longest when the box is short
};

MeterView::MeterView (ReferenceProcessor& p) : processor (p)
{
    sourceButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff263238));
    sourceButton.setColour (juce::TextButton::textColourOffId, ink);
    sourceButton.setColour (juce::TextButton::textColourOnId, ink);
    sourceButton.setButtonText ("MIX A");
    sourceButton.setTooltip ("Meters read the original selected source before Match, manual reference trim and "
                             "listening filters. They follow A/B until you pick a source here; the Metering "
                             "page sets them to follow again.");
    sourceButton.onClick = [this] { showSource (1 - source); };
    addAndMakeVisible (sourceButton);

    caption.setColour (juce::Label::textColourId, teal);
    caption.setJustificationType (juce::Justification::centredLeft);
    caption.setBorderSize ({ 1, 0, 1, 0 });
    caption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (caption);

    resetOnSeekToggle.setColour (juce::ToggleButton::textColourId, muted);
    resetOnSeekToggle.setTooltip ("Start a new meter pass on a DAW jump or loop. Stop/resume keeps the pass.");
    resetOnSeekToggle.onClick = [this] { processor.setResetOnSeek (resetOnSeekToggle.getToggleState()); };
    addChildComponent (resetOnSeekToggle);

    refresh();
}

MeterView::~MeterView() = default;

void MeterView::showSource (int newSource)
{
    follows = false;
    showSide (newSource);
    refresh();
}

void MeterView::followHeardSide()
{
    follows = true;
    refresh();
}

void MeterView::showSide (int side)
{
    source = side != 0 ? 1 : 0;
    sourceButton.setButtonText (source == 0 ? "MIX A" : "REFERENCE B");
    sourceButton.setToggleState (follows, juce::dontSendNotification); // lit while it follows A/B
}

void MeterView::refresh()
{
    static const juce::String mixCaption ("ORIGINAL MIX / BEFORE MATCH"),
        referenceCaption ("ORIGINAL REF / BEFORE MATCH");
    if (follows)
        if (const auto* ab = processor.parameters.getRawParameterValue (ParameterIds::ab))
            showSide (ab->load() > 0.5f ? 1 : 0);
    caption.setText (source != 0 ? referenceCaption : mixCaption, juce::dontSendNotification);

    readings = processor.meters.read();
    resetOnSeekToggle.setVisible (showsResetOnSeek());
    resetOnSeekToggle.setToggleState (processor.resetOnSeek.load(), juce::dontSendNotification);

    // The history is copied only while its strip is on screen.
    if (showsHistory())
        historyPoints = processor.meters.history (historyPointsShown);

    // Stopped, the readings stand still and so does the panel.
    const Painted now { source,
                        detailed,
                        showsHistory(),
                        readings.continuous,
                        shown(),
                        historyPoints.size(),
                        historyPoints.empty() ? MeterEngine::Point {} : historyPoints.back() };
    if (! (now == painted))
    {
        painted = now;
        repaint();
    }
}

bool MeterView::Painted::operator== (const Painted& o) const noexcept
{
    const auto& a = shown;
    const auto& b = o.shown;
    const bool sameReadings = a.integrated == b.integrated && a.shortTerm == b.shortTerm && a.momentary == b.momentary
        && a.truePeakMax == b.truePeakMax && a.samplePeakMax == b.samplePeakMax && a.shortTermMax == b.shortTermMax
        && a.momentaryMax == b.momentaryMax && a.truePeak == b.truePeak && a.correlationValid == b.correlationValid
        && a.loudnessRange == b.loudnessRange && a.rms == b.rms && a.correlation == b.correlation
        && a.seconds == b.seconds;
    return sameReadings && source == o.source && detailed == o.detailed && history == o.history
        && continuous == o.continuous && historySize == o.historySize && newest.seconds == o.newest.seconds
        && newest.mixShortTerm == o.newest.mixShortTerm && newest.referenceShortTerm == o.newest.referenceShortTerm;
}

void MeterView::resized()
{
    painted = {}; // a new layout is painted whatever the readings
    // Wide enough for "REFERENCE B" in the skin's key font; the caption's text starts where
    // it would have after the narrower key, and ends 12 from the edge.
    sourceButton.setBounds (10, 8, 84, 25);
    caption.setBounds (98, 10, juce::jmax (0, getWidth() - 110), 26);
    caption.setFont (uiFont (9.0f));
    resetOnSeekToggle.setBounds (10, getHeight() - 23, juce::jmax (0, getWidth() - 20), 20);
    resetOnSeekToggle.setVisible (showsResetOnSeek());
}

// Resets the engine's measurement, not just the display, then refreshes without waiting for the
// next editor tick.
void MeterView::mouseDoubleClick (const juce::MouseEvent&)
{
    processor.meters.reset();
    refresh();
}

bool MeterView::showsResetOnSeek() const
{
    // A broken pass hides the switch: its strip shows the data-gap warning instead.
    return detailed && readings.continuous;
}

// refresh() and layout() share this test, so the history is copied under the same condition that
// gives its strip room.
bool MeterView::showsHistory() const
{
    return detailed && getHeight() >= historyHeight;
}

const MeterEngine::Readings& MeterView::shown() const
{
    return source == 0 ? readings.mix : readings.reference;
}

// Cuts strips off one shrinking area, so the order of the cuts fixes the positions. A cut takes no
// more than what is left, so a tiny view yields empty rectangles, not negative ones.
MeterView::Layout MeterView::layout() const
{
    const int w = getWidth();
    juce::Rectangle<int> area (12, 12, juce::jmax (0, w - 24), juce::jmax (0, getHeight() - 24));
    area.removeFromTop (juce::jmin (area.getHeight(), 48)); // the source button and caption

    Layout l;
    l.status = area.removeFromBottom (detailed ? 26 : 17);
    // In a box too short for every reading the correlation strip gives up its room: the
    // readings would otherwise be drawn over one another.
    const int readingsNeeded = (detailed ? detailedRowCount : simpleRowCount) * compactRowPitch;
    // The simple layout needs 5 * 12 = 60 plus 35 for the strip, so it shows correlation from a
    // view height of 184; the detailed one needs 72 plus 35, from 205.
    if (area.getHeight() - correlationStrip >= readingsNeeded)
    {
        l.correlation = area.removeFromBottom (26);
        area.removeFromBottom (correlationStrip - 26);
    }
    if (showsHistory())
    {
        // At the minimum height of 460, margins, header, status and correlation leave 327; the
        // history and its gap take 100, and 227 remain for the readings.
        l.history = area.removeFromBottom (90);
        area.removeFromBottom (10);
    }
    l.readings = area;

    // A third of the view's width, up to 88, which is reached at a width of 264.
    const int barColumn = juce::jmin (w / 3, area.getWidth(), 88);
    l.bars = area.removeFromLeft (barColumn);
    area.removeFromLeft (juce::jmin (area.getWidth(), 8));
    l.rows = area;
    return l;
}

void MeterView::paint (juce::Graphics& g)
{
    const auto l = layout();
    paintBackground (g);
    paintStatus (g, l.status);
    if (! l.correlation.isEmpty())
        paintCorrelation (g, l.correlation);
    if (! l.history.isEmpty())
        paintHistory (g, l.history);
    paintRows (g, l.rows);
    paintBars (g, l);
    if (detailed)
        paintDifference (g, { 12, 34, juce::jmax (0, getWidth() - 24), 21 });
}

juce::String MeterView::differenceText (double mix, double reference)
{
    if (! std::isfinite (mix) || ! std::isfinite (reference))
        return "--";
    const double tenth = std::round ((reference - mix) * 10.0) / 10.0;
    return (tenth > 0.0 ? "+" : "") + juce::String (tenth == 0.0 ? 0.0 : tenth, 1);
}

bool MeterView::differenceStandsOut (double mix, double reference)
{
    return std::isfinite (mix) && std::isfinite (reference) && std::abs (std::round ((reference - mix) * 10.0)) > 10.0;
}

// The reference minus the mix, in the gap under the source key: it takes no room from the
// readings, which keep their rows at every size. Narrower than a column each, it leaves out
// its last columns first.
void MeterView::paintDifference (juce::Graphics& g, juce::Rectangle<int> strip) const
{
    const auto& a = readings.mix;
    const auto& b = readings.reference;
    const double none = std::numeric_limits<double>::quiet_NaN();
    auto range = [none] (const MeterEngine::Readings& r) {
        return r.seconds >= 3.0 && std::isfinite (r.integrated) ? r.loudnessRange : none; // silence has none
    };
    const struct
    {
        const char* label;
        double mix, reference;
    } columns[] = {
        { "INT", a.integrated, b.integrated },
        { "ST MAX", a.shortTermMax, b.shortTermMax },
        { "LRA", range (a), range (b) },
        { "PLR", a.truePeakMax - a.integrated, b.truePeakMax - b.integrated },
        { "TP MAX", a.truePeakMax, b.truePeakMax },
    };

    const int head = 38, shown = juce::jlimit (0, 5, (strip.getWidth() - head) / 34);
    if (shown == 0)
        return;
    const int w = (strip.getWidth() - head) / shown;
    g.setFont (uiFont (8.0f));
    g.setColour (muted);
    g.drawText ("REF - MIX", strip.withWidth (head).withHeight (9), juce::Justification::centredLeft);
    g.drawText ("LU / dB", strip.withWidth (head).withTrimmedTop (10), juce::Justification::centredLeft);
    for (int i = 0; i < shown; ++i)
    {
        const Box cell (strip.getX() + head + i * w, strip.getY(), w, strip.getHeight());
        const auto& c = columns[i];
        const auto text = differenceText (c.mix, c.reference);
        g.setFont (uiFont (8.0f));
        g.setColour (muted);
        g.drawText (c.label, cell.withHeight (9), juce::Justification::centredRight);
        g.setFont (fitted (uiFont (10.5f), text, w - 2));
        g.setColour (text == "--" ? muted : differenceStandsOut (c.mix, c.reference) ? teal : ink.withAlpha (0.8f));
        g.drawText (text, cell.withTrimmedTop (10), juce::Justification::centredRight, false);
    }
}

void MeterView::paintBackground (juce::Graphics& g) const
{
    // A vertical gradient of a few colour steps only: each band of equal rows is one solid
    // fill, far cheaper than a gradient fill of the whole view at the timer's rate.
    const int w = getWidth(), h = getHeight();
    // The end colours differ by at most 4 steps in a channel, so the loop below finds only a few
    // bands.
    const juce::ColourGradient gradient (juce::Colour (0xff0d1518), 0.0f, 0.0f, juce::Colour (0xff10191c), 0.0f,
                                         (float) h, false);
    auto colourOfRow = [&] (int y) { return gradient.getColourAtPosition ((y + 0.5) / h); };
    int bandTop = 0;
    auto colour = colourOfRow (0);
    // Runs one step past the last row to close the final band; the colour is not sampled there.
    for (int y = 1; y <= h; ++y)
    {
        const auto next = y < h ? colourOfRow (y) : colour;
        if (y == h || next != colour)
        {
            g.setColour (colour);
            g.fillRect (0, bandTop, w, y - bandTop);
            bandTop = y;
            colour = next;
        }
    }
    g.setColour (juce::Colour (0xff526266));
    g.drawVerticalLine (0, 0.0f, (float) h);
}

void MeterView::paintStatus (juce::Graphics& g, juce::Rectangle<int> strip) const
{
    juce::String text;
    // The flag belongs to the whole snapshot, so the warning appears whichever source is shown.
    if (! readings.continuous)
        text = "DATA GAP - RESET";
    else if (! detailed) // the detailed layout has the reset-on-seek switch here
        text = juce::String (shown().seconds, 1) + " s measured";

    g.setFont (uiFont (9.0f));
    g.setColour (readings.continuous ? muted : red);
    g.drawText (text, strip, juce::Justification::centredRight);
}

void MeterView::paintCorrelation (juce::Graphics& g, juce::Rectangle<int> strip) const
{
    const auto& r = shown();
    const int labelHeight = juce::jmin (strip.getHeight(), 11);
    const int valueHeight = strip.getHeight() - labelHeight;

    g.setFont (uiFont (9.0f));
    g.setColour (muted);
    g.drawText ("CORRELATION", strip.withHeight (labelHeight), juce::Justification::centredLeft);
    g.drawText (r.correlationValid ? juce::String (r.correlation, 2) : juce::String ("--"),
                strip.withHeight (valueHeight), juce::Justification::centredRight);

    const juce::Rectangle<int> track (strip.getX() + 1, strip.getY() + 14, juce::jmax (0, strip.getWidth() - 2),
                                      juce::jmax (0, valueHeight - 6));
    g.setColour (juce::Colour (0xff2e3d41));
    g.fillRect (track);
    g.setColour (muted);
    g.fillRect (juce::roundToInt (track.getX() + track.getWidth() / 2.0), track.getY(), 1, track.getHeight());

    // A data gap hides the marker, while the number above is still drawn.
    if (r.correlationValid && readings.continuous)
    {
        // Maps -1 to 1 onto the track and centres the 3-pixel marker: on a track 200 wide, 0.5
        // puts its middle 150 from the left.
        const auto x = (float) (track.getX() + (r.correlation + 1.0) * track.getWidth() / 2.0 - 1.5);
        g.setColour (r.correlation < 0.0 ? red : teal);
        g.fillRect (juce::Rectangle<float> (x, (float) track.getY() - 1.0f, 3.0f, (float) track.getHeight() + 2.0f));
    }
}

void MeterView::paintHistory (juce::Graphics& g, juce::Rectangle<int> strip) const
{
    g.setFont (uiFont (9.0f));
    g.setColour (muted);
    g.drawText ("SHORT-TERM HISTORY", strip.withHeight (14), juce::Justification::centredLeft);

    // The 14-pixel title and this 76-pixel graph fill the 90 that layout() reserves.
    const juce::Rectangle<float> graph ((float) strip.getX(), (float) strip.getY() + 14.0f, (float) strip.getWidth(),
                                        76.0f);
    g.setColour (juce::Colour (0xff203035));
    g.fillRect (graph);
    if (historyPoints.size() < 2)
        return;

    const double t0 = historyPoints.front().seconds;
    // At least 0.1 s, so the division below cannot be by zero.
    const double span = juce::jmax (historyPoints.back().seconds, t0 + 0.1) - t0;
    // One entry per pixel column, kept between paints to reuse its memory.
    historyColumns.resize ((size_t) strip.getWidth());
    HistoryLine line (historyColumns, graph.getX());
    for (const auto& p : historyPoints)
    {
        const double v = source == 1 ? p.referenceShortTerm : p.mixShortTerm;
        if (! std::isfinite (v))
        {
            line.gap(); // no loudness yet, or a restarted pass
            continue;
        }
        // Time runs across the full width, and -60 to 0 LUFS up the full height, with values
        // outside held to the edge. With a span of 120 s on a graph 200 wide, a point 30 s in at
        // -30 LUFS lands 50 from the left and 38 above the bottom.
        line.add ({ (float) (graph.getX() + (p.seconds - t0) / span * graph.getWidth()),
                    (float) (graph.getBottom() - (juce::jlimit (-60.0, 0.0, v) + 60.0) / 60.0 * graph.getHeight()) });
    }
    g.setColour (juce::Colour (0xffa4d5e5));
    line.draw (g);
}

void MeterView::paintRows (juce::Graphics& g, juce::Rectangle<int> column) const
{
    const auto& r = shown();
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Row simpleRows[] = {
        { "INTEGRATED", "INT", "LUFS", r.integrated, 0 },
        { "SHORT TERM", "ST", "LUFS", r.shortTerm, 2 },
        { "MOMENTARY", "M", "LUFS", r.momentary, 3 },
        { "TRUE PEAK MAX", "TP", "dBTP", r.truePeakMax, 1 },
        // The engine holds 0 until it has the 3 s that a range needs.
        { "LOUDNESS RANGE", "LRA", "LU", r.seconds >= 3.0 ? r.loudnessRange : none, 4 },
    };
    const Row detailedRows[] = {
        { "RMS", "RMS", "dBFS", r.rms, 5 },
        { "SAMPLE PEAK MAX", "SP MAX", "dBFS", r.samplePeakMax, 2 },
        { "SHORT TERM MAX", "ST MAX", "LUFS", r.shortTermMax, 1 },
        { "MOMENTARY MAX", "M MAX", "LUFS", r.momentaryMax, 3 },
        { "PEAK / LOUDNESS", "PLR", "LU", r.truePeakMax - r.integrated, 4 },
        { "INTEGRATED", "INT", "LUFS", r.integrated, 0 },
    };

    static_assert (std::size (simpleRows) == simpleRowCount && std::size (detailedRows) == detailedRowCount);

    const Row* rows = detailed ? detailedRows : simpleRows;
    // Rows that would be drawn over one another are left out, the least needed first; the
    // rest keep their order.
    const int all = detailed ? detailedRowCount : simpleRowCount;
    const int count = getHeight() < 300 ? juce::jlimit (1, all, column.getHeight() / compactRowPitch) : all;
    const float rowHeight = (float) column.getHeight() / (float) count;
    for (int i = 0, shown = 0; i < all; ++i)
        if (rows[i].rank < count)
        {
            paintRow (g, rows[i], column, shown, rowHeight, shown == count - 1);
            ++shown;
        }
}

void MeterView::paintRow (juce::Graphics& g, const Row& row, juce::Rectangle<int> column, int index, float rowHeight,
                          bool last) const
{
    const int x0 = column.getX(), width = column.getWidth();
    // Each top is rounded from the exact product, so rounding errors do not add up down the
    // column.
    const int rowY = juce::roundToInt ((float) column.getY() + (float) index * rowHeight);
    const int rowH = juce::roundToInt (rowHeight);
    // Exactly 0 dBTP is not over range, and a missing value compares false.
    const bool overRange = std::strcmp (row.unit, "dBTP") == 0 && row.value > 0.0;
    const auto valueColour = overRange ? red : ink;
    const auto value = valueText (row.value);

    // The same height limit as in paintRows(), whose 12-pixel pitch has room for one line only.
    if (getHeight() < 300)
    {
        // Compact: one line, short label with its unit, the value on the right.
        const int valueWidth = juce::jmin (width, 58);
        g.setFont (uiFont (9.0f));
        g.setColour (muted);
        g.drawText (juce::String (row.compactLabel) + " " + row.unit, Box (x0, rowY, juce::jmax (width, 58) - 58, rowH),
                    juce::Justification::centredLeft);
        g.setFont (fitted (uiFont (juce::jlimit (9.0f, 14.0f, (float) rowH - 2.0f)), value, valueWidth));
        g.setColour (valueColour);
        g.drawText (value, Box (x0 + width - valueWidth, rowY, valueWidth, rowH), juce::Justification::centredRight,
                    false);
        return;
    }

    const int labelHeight = juce::jmin (rowH, 12);
    const int lineY = rowY + labelHeight, lineH = rowH - labelHeight;
    const int unitWidth = juce::jmin (width, 42);
    g.setFont (uiFont (9.0f));
    g.setColour (muted);
    g.drawText (row.label, Box (x0, rowY, width, labelHeight), juce::Justification::centredLeft);
    g.drawText (row.unit, Box (x0 + width - unitWidth, lineY, unitWidth, lineH), juce::Justification::centredLeft);

    const float largest = getHeight() >= 400 ? 28.0f : 22.0f;
    // In a column 180 wide, the unit takes 42 and the gap 12, which leaves 126 for the value.
    const int valueWidth = width - unitWidth - juce::jmin (width - unitWidth, 12);
    g.setFont (fitted (uiFontOptions (juce::jlimit (10.0f, largest, rowHeight - 16.0f)).toFont(), value, valueWidth));
    g.setColour (valueColour);
    g.drawText (value, Box (x0, lineY, valueWidth, lineH), juce::Justification::centredRight, false);

    if (! last)
    {
        // The divider sits 3 pixels above the next row's top.
        g.setColour (juce::Colour (0xff28393d));
        g.fillRect (x0, juce::roundToInt ((float) column.getY() + (float) (index + 1) * rowHeight - 3.0f), width, 1);
    }
}

void MeterView::paintBars (juce::Graphics& g, const Layout& l) const
{
    const auto top = (float) l.readings.getY();
    const auto height = (float) juce::jmax (0, l.readings.getHeight() - 17);
    const float bottom = top + height;
    auto level = [&] (double v) { return bottom - (float) (v + 60.0) / 60.0f * height; };

    // Every 12 dB, or every 24 or only 0 and -60 where the labels would touch.
    g.setFont (uiFont (8.0f));
    g.setColour (muted);
    const float pitch = height / 5.0f, tallest = 10.0f;
    const int step = pitch >= tallest ? 12 : 2.0f * pitch >= tallest ? 24 : 60;
    for (int v = 0; v >= -60; v -= step)
        g.drawText (juce::String (v), Box (l.bars.getX() - 2, juce::roundToInt (level (v)) - 5, 22, 10),
                    juce::Justification::centredRight);

    const auto& r = shown();
    const double values[] = { r.momentary, r.shortTerm, r.truePeak };
    const char* const labels[] = { "M", "S", "TP" };
    const float barWidth = juce::jmax (0.0f, (float) (juce::jmax (0, l.bars.getWidth() - 26) - 12) / 3.0f);
    for (int i = 0; i < 3; ++i)
    {
        const float x = (float) l.bars.getX() + 26.0f + (float) i * (barWidth + 6.0f);
        g.setColour (juce::Colour (0xff223237));
        g.fillRect (juce::Rectangle<float> (x, top, barWidth, height));

        const double v = values[i];
        if (std::isfinite (v))
        {
            const float y = level (juce::jlimit (-60.0, 0.0, v));
            const juce::Colour upper (v > -3.0 ? 0xffd3ac79 : 0xffa8bca6);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff87ada0), x, bottom, upper, x, y, false));
            g.fillRect (juce::Rectangle<float> (x, y, barWidth, bottom - y));
            g.setColour (ink);
            g.drawHorizontalLine (juce::roundToInt (y), x - 1.0f, x + barWidth + 1.0f);
        }

        g.setFont (uiFont (9.0f));
        g.setColour (muted);
        g.drawText (labels[i], Box ((int) x - 3, (int) bottom + 5, (int) barWidth + 6, 12),
                    juce::Justification::centred);
    }
}
