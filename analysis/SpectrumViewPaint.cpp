// The drawing and mouse half of the spectrum view: axes, grid, traces, readout, band picking.

#include "analysis/SpectrumView.h"
#include "analysis/NumberFormat.h"
#include "look/FontOptions.h"
#include "look/Palette.h"
#include "processor/ReferenceProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Every colour the spectrum draws with.
namespace colours
{
constexpr juce::uint32 line = EditorPalette::line;
constexpr juce::uint32 text = EditorPalette::text;
constexpr juce::uint32 muted = EditorPalette::muted;
constexpr juce::uint32 soloBand = EditorPalette::aColour;
constexpr juce::uint32 backgroundTop = 0xff0d1518;
constexpr juce::uint32 backgroundBottom = 0xff10191c;
constexpr juce::uint32 majorLine = 0xff293638;
constexpr juce::uint32 minorLine = 0xff1d2b2e;
constexpr juce::uint32 frequencyLabel = 0xff819497;
constexpr juce::uint32 header = 0xffbfc8c3;
constexpr juce::uint32 crosshair = 0xffbdced1;
constexpr juce::uint32 readoutFill = 0xff080e11;
constexpr juce::uint32 blue = 0xff51baff;
constexpr juce::uint32 orange = 0xffffa34f;
constexpr juce::uint32 green = 0xff74e0af;
constexpr juce::uint32 violet = 0xffc29aff;
constexpr juce::uint32 difference = EditorPalette::difference;
} // namespace colours

constexpr float gridFrequencies[] = { 20,  30,  40,   50,   60,   80,   100,  200,  300,  400,   500,
                                      600, 800, 1000, 2000, 3000, 4000, 5000, 6000, 8000, 10000, 20000 };

// Exact comparison of floats works here because the argument comes from gridFrequencies, whole
// numbers that a float holds exactly. A computed frequency such as 999.9999 would not match.
bool isMajor (float f)
{
    return f == 20 || f == 50 || f == 100 || f == 200 || f == 500 || f == 1000 || f == 2000 || f == 5000 || f == 10000
        || f == 20000;
}

// Axis and frame() both place the plot with these margins. If one used other values, the grid and
// traces would no longer line up with the plot rectangle.
constexpr float leftMargin = 48.0f, rightMargin = 38.0f;
constexpr float silence = -120.0f;
} // namespace

//==============================================================================
// Geometry

float SpectrumView::Axis::frequency (float x) const
{
    // Positions left or right of the plot read as its edge, and the divisor stays at least 1 in a
    // component narrower than the margins. With width 886, lo 20 and hi 20000, x = 448 gives t =
    // 0.5 and so 20 * 1000^0.5, about 632 Hz.
    const float t = juce::jlimit (0.0f, 1.0f, (x - leftMargin) / std::max (width - leftMargin - rightMargin, 1.0f));
    return lo * std::pow (hi / lo, t);
}

// The inverse of frequency(). A frequency outside lo..hi lands on the nearer edge of the plot,
// which keeps a solo band's ends inside it. It needs 0 < lo < hi, or the logarithms fail.
float SpectrumView::Axis::xpos (float f) const
{
    return (width - leftMargin - rightMargin) * std::log (juce::jlimit (lo, hi, f) / lo) / std::log (hi / lo)
        + leftMargin;
}

float SpectrumView::Frame::y (float dB) const
{
    // With floor -90, ceiling 0 and a plot 300 high ending at y = 400, -30 dB gives 400 - 60 * 300
    // / 90 = 200. frame() keeps the ceiling at least 6 dB above the floor, so the divisor is never
    // zero.
    return plot.getBottom() - (juce::jlimit (floorDb, ceilDb, dB) - floorDb) * plot.getHeight() / (ceilDb - floorDb);
}

float SpectrumView::Frame::differenceY (float dB) const
{
    return plot.getCentreY() - juce::jlimit (-range, range, dB) * plot.getHeight() / (2.0f * range);
}

// Unlike y(), this does not limit its result, and it divides by the plot's height. paintReadout
// calls it only for a pointer inside the plot, where the height cannot be zero.
float SpectrumView::Frame::level (float atY) const
{
    return floorDb + (atY - plot.getBottom()) * (ceilDb - floorDb) / (plot.getY() - plot.getBottom());
}

SpectrumView::Axis SpectrumView::axis() const
{
    const float lo = parameter (raw.freqLo);
    // The axis ends at half the sample rate, above which there are no bins: at 44100 Hz a setting
    // of 24000 becomes 22050. The outer limit keeps hi above lo, since xpos divides by log (hi /
    // lo).
    const float hi = std::max (std::min (parameter (raw.freqHi), (float) (processorRate() / 2.0)), lo + 1.0f);
    return { (float) getWidth(), lo, hi };
}

float SpectrumView::frequency (float x) const
{
    // Reads the parameters afresh on each call, for the mouse handlers. Painting uses the axis
    // stored in its Frame, so that one picture cannot mix two settings.
    return axis().frequency (x);
}
float SpectrumView::xpos (float f) const
{
    return axis().xpos (f);
}

SpectrumView::Frame SpectrumView::frame() const
{
    const bool small = getHeight() < 230;
    const float top = small ? 40.0f : 62.0f, bottom = small ? 24.0f : 39.0f;
    const juce::Rectangle<float> plot (leftMargin, top, std::max ((float) getWidth() - leftMargin - rightMargin, 0.0f),
                                       std::max ((float) getHeight() - top - bottom, 0.0f));
    const float floorDb = parameter (raw.floor);
    const int view = (int) parameter (raw.view);
    static constexpr float octaves[] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f };
    return { axis(),
             plot,
             floorDb,
             std::max (parameter (raw.ceiling), floorDb + 6.0f),
             view,
             (int) parameter (raw.msSource),
             parameter (raw.smoothing),
             parameter (raw.displaySlope),
             parameter (raw.fillOpacity),
             parameter (raw.hold) > 0.5f,
             parameter (raw.filter) > 0.5f,
             parameter (raw.low),
             parameter (raw.high),
             processor.differenceShown.load() && view != 1,
             octaves[juce::jlimit (0, 2, processor.differenceSmoothing.load())],
             processor.differenceRange.load() == 1 ? 24.0f : 12.0f };
}

int SpectrumView::pointCount (const Frame& f) const noexcept
{
    // Two points per component pixel: a plot 800 wide gets 1600. The upper limit is the size of
    // the point buffers, and the lower one keeps the divisions by n - 1 valid for an empty plot.
    return juce::jlimit (100, maxPoints, (int) (2.0f * f.plot.getWidth()));
}

//==============================================================================
// Texts and styles

SpectrumView::TraceStyle SpectrumView::traceStyle (int view, int source, int trace)
{
    // Limits the index into the table of four below. In views 0 and 1 every trace but 0 takes the
    // second style.
    const int t = juce::jlimit (0, 3, trace);
    if (view == 0)
        return t == 0 ? TraceStyle { "Mix A", juce::Colour (colours::blue) }
                      : TraceStyle { "Reference B", juce::Colour (colours::orange) };
    if (view == 1)
    {
        const juce::String side = source < 1 ? "Mix" : "Ref"; // the raw value below 0.5
        return t == 0 ? TraceStyle { side + " Mid", juce::Colour (colours::green) }
                      : TraceStyle { side + " Side", juce::Colour (colours::violet) };
    }
    static const TraceStyle four[] = { { "A Mid", juce::Colour (colours::green) },
                                       { "A Side", juce::Colour (colours::violet) },
                                       { "B Mid", juce::Colour (colours::blue) },
                                       { "B Side", juce::Colour (colours::orange) } };
    return four[t];
}

juce::String SpectrumView::legendText (const juce::String& label)
{
    // The prefix is joined on after the replacements. Otherwise the " A" in "- A MID" would be
    // removed as well, and the four-trace legends would lose the letter that tells the sides
    // apart.
    return "- " + label.toUpperCase().replace (" A", "").replace (" B", "");
}

juce::String SpectrumView::frequencyText (float hz)
{
    if (hz < 1000.0f)
        return generalFormat (hz);
    const double v = hz / 1000.0;
    // The tolerance is in kHz, so frequencies within about 1 Hz of a whole kHz print in general
    // format: 1000.4 becomes 1.0004k, while 2500 goes on to two decimals as 2.50k.
    if (std::abs (v - std::round (v)) <= 0.001)
        return generalFormat (v) + "k";
    return juce::String (v, 2) + "k";
}

juce::String SpectrumView::readoutText (float hz, float dB)
{
    return frequencyText (hz) + " Hz  /  " + juce::String (dB, 1) + " dB";
}

juce::String SpectrumView::differenceText (float dB, float hz)
{
    const float tenth = std::round (dB * 10.0f) / 10.0f;
    const auto level = (tenth > 0.0f ? "+" : "") + juce::String (tenth == 0.0f ? 0.0f : tenth, 1);
    const auto where =
        hz < 1000.0f ? juce::String (juce::roundToInt (hz)) + " Hz" : juce::String (hz / 1000.0f, 1) + " kHz";
    return level + " dB at " + where;
}

juce::Colour SpectrumView::differenceColour()
{
    return juce::Colour (colours::difference);
}

juce::Rectangle<float> SpectrumView::readoutBox (juce::Point<float> mouse) const
{
    const auto plot = frame().plot;
    // The box sits 10 pixels right of the pointer and ends 5 above it, as it is 22 high and starts
    // 27 higher. In a plot from x = 48 to 848, a pointer at 800 gets the box at 693, not 810, so
    // that its right edge stays at 848. A plot narrower than the box keeps the box at its left
    // edge.
    return { std::min (std::max (plot.getRight() - 155.0f, plot.getX()), mouse.x + 10.0f),
             std::max (plot.getY(), mouse.y - 27.0f), 155.0f, 22.0f };
}

//==============================================================================
// Painting

void SpectrumView::paint (juce::Graphics& g)
{
    if (getHeight() <= 49)
    {
        paintBackground (g);
        g.setColour (juce::Colour (colours::muted));
        g.setFont (uiFont (12.0f));
        g.drawText ("Enlarge window to view the spectrum", getLocalBounds(), juce::Justification::centred);
        return;
    }

    const auto f = frame();
    const Layer layer { getWidth(), getHeight(), f.floorDb,    f.ceilDb, f.axis.lo, f.axis.hi,
                        f.view,     f.source,    f.difference, f.range,  legendsEnd };
    const Plotted now { f, traceChanges, size, rate, plainScan };
    if (canvas.fit (getWidth(), getHeight(), g.getInternalContext().getPhysicalPixelScaleFactor(), f.plot)
        || ! (layer == shownLayer))
    {
        paintLayer (f);
        shownLayer = layer;
        plotted = {};
    }
    if (! (now == plotted))
    {
        paintPlot (f);
        plotted = now;
    }
    canvas.draw (g);
    paintReadout (g, f);
    if (filled < size)
    {
        g.setColour (juce::Colour (colours::muted));
        g.setFont (uiFont (11.0f));
        g.drawText ("Play your mix or a reference", f.plot, juce::Justification::centred);
    }
}

bool SpectrumView::Frame::operator== (const Frame& o) const noexcept
{
    return axis.width == o.axis.width && axis.lo == o.axis.lo && axis.hi == o.axis.hi && plot == o.plot
        && floorDb == o.floorDb && ceilDb == o.ceilDb && view == o.view && source == o.source
        && smoothing == o.smoothing && slope == o.slope && fillOpacity == o.fillOpacity && hold == o.hold
        && solo == o.solo && low == o.low && high == o.high && difference == o.difference
        && differenceOctaves == o.differenceOctaves && range == o.range;
}

bool SpectrumView::Plotted::operator== (const Plotted& o) const noexcept
{
    // The counter stands in for comparing the spectra themselves, so code that changes levels,
    // holds or powers must increment it. Size and rate count because they decide which bin lies
    // under which frequency.
    return traces == o.traces && frame == o.frame && size == o.size && rate == o.rate && plainScan == o.plainScan;
}

bool SpectrumView::Layer::operator== (const Layer& o) const noexcept
{
    return width == o.width && height == o.height && floorDb == o.floorDb && ceilDb == o.ceilDb && lo == o.lo
        && hi == o.hi && view == o.view && source == o.source && difference == o.difference && range == o.range
        && legendsEnd == o.legendsEnd;
}

void SpectrumView::setLegendsEnd (int x)
{
    if (x == legendsEnd)
        return;
    legendsEnd = x;
    repaint();
}

// What stands still between paints: background, grid, labels, header and legends.
void SpectrumView::paintLayer (const Frame& f)
{
    {
        juce::Graphics g (canvas.layer());
        g.addTransform (juce::AffineTransform::scale (canvas.getScale()));
        paintBackground (g);
        g.setFont (uiFont (11.0f));
        paintLevelGrid (g, f);
        paintFrequencyGrid (g, f);
        paintLegends (g, f);
        paintDifferenceScale (g, f);
    }
    canvas.keepLayer();
}

void SpectrumView::paintBackground (juce::Graphics& g) const
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (colours::backgroundTop), 0.0f, 0.0f,
                                             juce::Colour (colours::backgroundBottom), 0.0f, (float) getHeight(),
                                             false));
    g.fillAll();
}

void SpectrumView::paintLevelGrid (juce::Graphics& g, const Frame& f) const
{
    // Labels 12 px high: the step doubles until they stand apart, however short the plot.
    int step = f.plot.getHeight() < 140.0f ? 24 : 12;
    const float span = f.ceilDb - f.floorDb;
    while ((float) step < span && f.plot.getHeight() * (float) step < 14.0f * span)
        step *= 2;
    for (int v = step * (int) std::ceil (f.floorDb / (float) step); (float) v <= f.ceilDb; v += step)
    {
        const float y = f.y ((float) v);
        g.setColour (juce::Colour (colours::line));
        g.drawHorizontalLine ((int) std::round (y), f.plot.getX(), f.plot.getRight());
        g.setColour (juce::Colour (colours::muted));
        g.drawText (juce::String (v), juce::Rectangle<int> (0, (int) y - 6, 33, 12), juce::Justification::centredRight);
    }
}

void SpectrumView::paintFrequencyGrid (juce::Graphics& g, const Frame& f) const
{
    // The slack of 0.01 % keeps a line that lies exactly on an edge, such as 20 Hz on an axis
    // starting at 20, from being lost to rounding in pow.
    const float first = f.axis.frequency (f.plot.getX()) * 0.9999f;
    const float last = f.axis.frequency (f.plot.getRight()) * 1.0001f;
    g.setFont (uiFont (10.0f));
    for (const float hz : gridFrequencies)
    {
        if (! (hz >= first && last >= hz))
            continue;
        const bool major = isMajor (hz);
        const float x = f.axis.xpos (hz);
        g.setColour (juce::Colour (major ? colours::majorLine : colours::minorLine));
        g.drawVerticalLine ((int) std::round (x), f.plot.getY(), f.plot.getBottom());
        if (! major)
            continue;
        // A label is 40 wide and centred on its line until its right edge would pass the plot's.
        // At width 886 a line at x = 848 gets the box 808..848 instead of 828..868.
        const int labelX = (int) x < 42 ? 22 : std::min (getWidth() - 78, (int) x - 20);
        g.setColour (juce::Colour (colours::frequencyLabel));
        g.drawText (frequencyText (hz), juce::Rectangle<int> (labelX, (int) f.plot.getBottom() + 10, 40, 16),
                    juce::Justification::centred);
    }
}

// Where each display point reads the spectrum, the same for every trace of one paint.
void SpectrumView::computeBands (const Frame& f) noexcept
{
    const int n = pointCount (f);
    const float plotW = f.plot.getWidth(), left = f.plot.getX();
    const float halfStep = plotW / (float) (n - 1) * 0.5f;
    const double binsPerHz = size / rate;
    const int half = size / 2;
    const float s = f.smoothing;
    const float down = std::exp2 (-s / 2.0f), up = std::exp2 (s / 2.0f);
    const float differenceDown = std::exp2 (-f.differenceOctaves / 2.0f);
    const float differenceUp = std::exp2 (f.differenceOctaves / 2.0f);
    int64_t reads = 0;
    widestBand = 1;
    for (int i = 0; i < n; ++i)
    {
        auto& b = bands[(size_t) i];
        b.x = (float) i * plotW / (float) (n - 1) + left;
        const float fc = f.axis.frequency (b.x);
        const float fLo = s > 0.0f ? fc * down : f.axis.frequency (b.x - halfStep);
        const float fHi = s > 0.0f ? fc * up : f.axis.frequency (b.x + halfStep);
        b.lo = juce::jlimit (1, half, (int) (fLo * binsPerHz));
        b.hi = std::max (std::min ((int) std::ceil (fHi * binsPerHz), half), b.lo);
        b.interpolate = s <= 0.0f && (fHi - fLo) * binsPerHz < 1.5;
        if (b.interpolate)
        {
            const double pos = juce::jlimit (1.0, (double) half, fc * binsPerHz);
            b.i0 = (int) pos;
            b.i1 = std::min (b.i0 + 1, half);
            const float u = (float) (pos - b.i0);
            b.weight = (3.0f - 2.0f * u) * u * u;
        }
        else
        {
            reads += b.hi - b.lo + 1;
            widestBand = std::max (widestBand, b.hi - b.lo + 1);
        }
        b.from = fc * down * binsPerHz;
        b.to = fc * up * binsPerHz;
        b.differenceFrom = fc * differenceDown * binsPerHz;
        b.differenceTo = fc * differenceUp * binsPerHz;
        b.tilt = f.slope * std::log2 (fc / 1000.0f);
    }
    // Bands that read each bin a few times at most are cheapest to read directly.
    readBandsDirectly = reads <= 4 * (int64_t) (half + 1);
}

// The level and hold of every point of one trace, in dB with the tilt, before the dB limits.
void SpectrumView::computeTrace (const Frame& f, int t) noexcept
{
    const float* lv = levels[(size_t) t].data();
    const float* hd = holds[(size_t) t].data();
    scan.start (lv, hd, powers[(size_t) t].data(), size / 2 + 1, widestBand, plainScan || readBandsDirectly);
    if (f.smoothing > 0.0f)
        traceIntegral.start (powers[(size_t) t].data(), size / 2 + 1);
    const int n = pointCount (f);
    for (int i = 0; i < n; ++i)
    {
        const auto& b = bands[(size_t) i];
        float level, hold = silence;
        if (f.smoothing > 0.0f)
        {
            const double mean = traceIntegral.mean (b.from, b.to);
            level = mean > 0.0 ? (float) (10.0 * std::log10 (mean)) : silence;
            if (f.hold)
                hold = scan.maxHold (b.lo, b.hi);
        }
        else if (b.interpolate)
        {
            level = lv[b.i0] + (lv[b.i1] - lv[b.i0]) * b.weight;
            hold = hd[b.i0] + (hd[b.i1] - hd[b.i0]) * b.weight;
        }
        else
        {
            level = scan.maxLevel (b.lo, b.hi);
            if (f.hold)
                hold = scan.maxHold (b.lo, b.hi);
        }
        pointLevel[(size_t) i] = level + b.tilt;
        pointHold[(size_t) i] = hold + b.tilt;
    }
}

// The reference minus the mix at every point, in dB, over the difference trace's own bands. In
// "All four" each side's power is that of its mid and side together.
bool SpectrumView::computeDifference (const Frame& f) noexcept
{
    const int bins = size / 2 + 1;
    const float* mix = powers[0].data();
    const float* reference = powers[1].data();
    if (f.view == 2)
    {
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < bins; ++k)
                sidePowers[(size_t) side][(size_t) k] =
                    powers[(size_t) (2 * side)][(size_t) k] + powers[(size_t) (2 * side + 1)][(size_t) k];
        mix = sidePowers[0].data();
        reference = sidePowers[1].data();
    }
    mixIntegral.start (mix, bins);
    referenceIntegral.start (reference, bins);
    if (! (mixIntegral.mean (1.0, bins - 1.0) > 0.0 && referenceIntegral.mean (1.0, bins - 1.0) > 0.0))
        return false;
    const int n = pointCount (f);
    for (int i = 0; i < n; ++i)
    {
        const auto& b = bands[(size_t) i];
        const double m = mixIntegral.mean (b.differenceFrom, b.differenceTo);
        const double r = referenceIntegral.mean (b.differenceFrom, b.differenceTo);
        pointDifference[(size_t) i] = (float) (10.0 * std::log10 (std::max (r, 1e-30) / std::max (m, 1e-30)));
    }
    return true;
}

// The difference at one frequency, from the integrals of the last plotted traces.
float SpectrumView::differenceAt (const Frame& f, float hz) const noexcept
{
    const double binsPerHz = size / rate;
    const double m = mixIntegral.mean (hz * std::exp2 (-f.differenceOctaves / 2.0f) * binsPerHz,
                                       hz * std::exp2 (f.differenceOctaves / 2.0f) * binsPerHz);
    const double r = referenceIntegral.mean (hz * std::exp2 (-f.differenceOctaves / 2.0f) * binsPerHz,
                                             hz * std::exp2 (f.differenceOctaves / 2.0f) * binsPerHz);
    return (float) (10.0 * std::log10 (std::max (r, 1e-30) / std::max (m, 1e-30)));
}

int SpectrumView::legendWidth (int traces) const noexcept
{
    return traces == 4 ? juce::jlimit (56, 90, (getWidth() - 192) / 4) : juce::jlimit (56, 90, (getWidth() - 315) / 2);
}

void SpectrumView::paintLegends (juce::Graphics& g, const Frame& f) const
{
    if (f.view != 2)
    {
        g.setColour (juce::Colour (colours::header));
        g.setFont (uiFont (12.0f));
        g.drawText ("SPECTRUM", juce::Rectangle<int> (22, 14, 110, 18), juce::Justification::centredLeft);
    }
    const int traces = f.view == 2 ? 4 : 2;
    const int legendX = f.view == 2 ? 22 : 145;
    const int w = legendWidth (traces);
    g.setFont (uiFont (11.0f));
    for (int t = traces - 1; t >= 0; --t)
    {
        const auto style = traceStyle (f.view, f.source, t);
        g.setColour (style.colour);
        g.drawFittedText (legendText (style.label), juce::Rectangle<int> (w * t + legendX, 14, w - 3, 18),
                          juce::Justification::centredLeft, 1);
    }
    if (f.difference)
    {
        // Up to the view keys at the header's right end, or to the keys over the header; short
        // where the full word would not fit, and left to a lit key where not even that fits.
        const int end = legendsEnd > 0 ? legendsEnd : getWidth() - 150;
        const int x = w * traces + legendX, room = std::min (w + 17, end - x);
        g.setColour (differenceColour());
        if (room >= 36)
            g.drawFittedText (room >= 90 ? "- DIFFERENCE" : "- DIFF", juce::Rectangle<int> (x, 14, room, 18),
                              juce::Justification::centredLeft, 1);
    }
}

// The difference trace's 0 dB line across the plot, and its scale in the right margin.
void SpectrumView::paintDifferenceScale (juce::Graphics& g, const Frame& f) const
{
    if (! f.difference || f.plot.getHeight() < 24.0f)
        return;
    const auto colour = differenceColour();
    g.setColour (colour.withAlpha (0.4f));
    g.drawHorizontalLine ((int) std::round (f.differenceY (0.0f)), f.plot.getX(), f.plot.getRight());
    g.setFont (uiFont (10.0f));
    const float step = f.plot.getHeight() < 140.0f ? f.range : f.range / 2.0f;
    for (float v = -f.range; v <= f.range; v += step)
    {
        const int y = (int) std::round (f.differenceY (v));
        g.setColour (colour.withAlpha (0.55f));
        g.drawHorizontalLine (y, f.plot.getRight() - 4.0f, f.plot.getRight());
        g.setColour (colour.withAlpha (0.85f));
        const auto text = (v > 0.0f ? "+" : "") + juce::String (juce::roundToInt (v));
        g.drawText (text, juce::Rectangle<int> ((int) f.plot.getRight() + 3, y - 6, 34, 12),
                    juce::Justification::centredLeft);
    }
}

// The solo band and the traces, last trace first so that trace 0 ends up on top: each one's
// fill under its level line, the level line, and the peak hold line; block by block of the
// picture's columns.
void SpectrumView::paintPlot (const Frame& f)
{
    const float s = canvas.getScale();
    const auto origin = canvas.origin();
    const int traces = f.view == 2 ? 4 : 2;
    const int n = pointCount (f);
    computeBands (f);
    for (int i = 0; i < n; ++i)
        pointX[(size_t) i] = bands[(size_t) i].x * s - origin.x;
    for (int t = 0; t < traces; ++t)
    {
        computeTrace (f, t);
        float* level = levelY.data() + (size_t) t * maxPoints;
        float* hold = holdY.data() + (size_t) t * maxPoints;
        for (int i = 0; i < n; ++i)
        {
            level[i] = f.y (pointLevel[(size_t) i]) * s - origin.y;
            hold[i] = f.y (pointHold[(size_t) i]) * s - origin.y;
        }
    }

    differenceDrawn = f.difference && computeDifference (f);
    if (differenceDrawn)
        for (int i = 0; i < n; ++i)
            differenceY[(size_t) i] = f.differenceY (pointDifference[(size_t) i]) * s - origin.y;

    const float floorY = f.plot.getBottom() * s - origin.y;
    const float x1 = f.axis.xpos (f.low), x2 = f.axis.xpos (f.high);
    const auto band = (juce::Rectangle<float>::leftTopRightBottom (std::min (x1, x2), f.plot.getY(), std::max (x1, x2),
                                                                   f.plot.getBottom())
                       * s)
                          .translated (-origin.x, -origin.y);
    markBlockTops (f, traces, n, band);
    auto& raster = canvas.raster();
    for (int b = 0; b < canvas.blocks(); ++b)
    {
        const auto picture = canvas.beginBlock (b);
        if (f.solo)
            raster.fillRect (picture, band, juce::Colour (colours::soloBand).withAlpha (0.09f));
        for (int t = traces - 1; t >= 0; --t)
        {
            const auto colour = traceStyle (f.view, f.source, t).colour;
            const float* level = levelY.data() + (size_t) t * maxPoints;
            raster.fillUnder (picture, pointX.data(), level, n, floorY,
                              colour.withAlpha (t == 0 ? f.fillOpacity : 0.42f * f.fillOpacity));
            raster.stroke (picture, pointX.data(), level, n, 1.5f * s, colour);
            if (f.hold)
                raster.stroke (picture, pointX.data(), holdY.data() + (size_t) t * maxPoints, n, 0.8f * s,
                               colour.withAlpha (0.4f));
        }
        if (differenceDrawn)
            raster.stroke (picture, pointX.data(), differenceY.data(), n, 1.6f * s, differenceColour());
        canvas.endBlock (picture);
    }
}

// Above the highest trace, hold or band over a block, the picture keeps the layer: how far the
// widest stroke may reach past its points, and the segments that enter the block from either side.
void SpectrumView::markBlockTops (const Frame& f, int traces, int n, juce::Rectangle<float> band) noexcept
{
    const float halfWidth = 0.8f * canvas.getScale();
    const float reach = std::ceil (2.0f * halfWidth + 1.5f) + 1.0f;
    const float* x = pointX.data();
    for (int b = 0; b < canvas.blocks(); ++b)
    {
        const auto columns = canvas.blockColumns (b);
        const float left = (float) columns.getStart() - reach, right = (float) columns.getEnd() + reach;
        const int i0 = std::max (0, (int) (std::lower_bound (x, x + n, left) - x) - 1);
        const int i1 = std::min (n - 1, (int) (std::upper_bound (x, x + n, right) - x));
        float top = (float) INT_MAX;
        for (int t = 0; t < traces; ++t)
        {
            const float* level = levelY.data() + (size_t) t * maxPoints;
            const float* hold = holdY.data() + (size_t) t * maxPoints;
            for (int i = i0; i <= i1; ++i)
                top = std::min (top, f.hold ? std::min (level[i], hold[i]) : level[i]);
        }
        if (differenceDrawn)
            for (int i = i0; i <= i1; ++i)
                top = std::min (top, differenceY[(size_t) i]);
        if (f.solo && band.getX() < right && left < band.getRight())
            top = std::min (top, band.getY());
        canvas.markTop (b, top < (float) INT_MAX ? (int) std::floor (top - reach) : INT_MAX);
    }
}

void SpectrumView::paintReadout (juce::Graphics& g, const Frame& f) const
{
    const auto& p = f.plot;
    if (! (p.getX() <= hover.x && hover.x < p.getRight() && p.getY() <= hover.y && hover.y < p.getBottom()))
        return;
    g.setColour (juce::Colour (colours::crosshair).withAlpha (0.5f));
    g.drawVerticalLine ((int) std::round (hover.x), p.getY(), p.getBottom());
    g.drawHorizontalLine ((int) std::round (hover.y), p.getX(), p.getRight());

    const bool difference = differenceDrawn && f.difference;
    auto box = readoutBox (hover);
    if (difference)
        box.setHeight (38.0f);
    g.setColour (juce::Colour (colours::readoutFill).withAlpha (0.9f));
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (juce::Colour (colours::text));
    g.setFont (uiFont (11.0f));
    const float hz = f.axis.frequency (hover.x);
    g.drawText (readoutText (hz, f.level (hover.y)),
                juce::Rectangle<float> (box.getX() + 6.0f, box.getY() + 2.0f, 143.0f, 18.0f),
                juce::Justification::centredLeft);
    if (difference)
    {
        g.setColour (differenceColour());
        g.drawText (differenceText (differenceAt (f, hz), hz),
                    juce::Rectangle<float> (box.getX() + 6.0f, box.getY() + 18.0f, 143.0f, 18.0f),
                    juce::Justification::centredLeft);
    }
}

//==============================================================================
// Mouse: a press solos a band around the pointer, a drag stretches it, a double click ends the solo.

void SpectrumView::mouseMove (const juce::MouseEvent& e)
{
    hover = e.position;
    repaint();
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    hover = { -1.0f, -1.0f };
    repaint();
}

void SpectrumView::mouseDown (const juce::MouseEvent& e)
{
    processor.set (ParameterIds::band, 6.0f); // "Custom"
    // Kept for mouseDrag, which stretches the band from this frequency.
    anchor = frequency (e.position.x);
    // The factors 0.8 and 1.25 are reciprocals, so the band is centred on the pointer on the
    // logarithmic axis: a press at 1000 Hz gives 800 to 1250. The filter is switched on last, once
    // both edges are set.
    processor.set (ParameterIds::low, juce::jlimit (10.0f, 22000.0f, anchor * 0.8f));
    processor.set (ParameterIds::high, juce::jlimit (20.0f, 23900.0f, anchor * 1.25f));
    processor.set (ParameterIds::filter, 1.0f);
}

void SpectrumView::mouseDrag (const juce::MouseEvent& e)
{
    const float f = frequency (e.position.x);
    // The first drag event replaces the band made by the press with the span from anchor to
    // pointer, in either direction. The extra 1 Hz below keeps the band from having zero width
    // when the two coincide.
    processor.set (ParameterIds::low, juce::jlimit (10.0f, 22000.0f, std::min (f, anchor)));
    processor.set (ParameterIds::high, juce::jlimit (20.0f, 23900.0f, std::max (f, anchor) + 1.0f));
    hover = e.position; // the crosshair follows the drag as it follows a move
    repaint();
}

void SpectrumView::mouseDoubleClick (const juce::MouseEvent&)
{
    // The presses of the double click have already gone through mouseDown, so the band and its
    // edges hold the values set there. Only the solo is switched off.
    processor.set (ParameterIds::filter, 0.0f);
}
