#include "Report.h"

#include "analysis/NumberFormat.h"
#include "analysis/SpectrumView.h"
#include "analysis/dsp/PowerIntegral.h"
#include "look/FontOptions.h"
#include "look/Palette.h"
#include "processor/Decibels.h"

#include <cmath>
#include <limits>
#include <limits>

namespace
{
namespace colours
{
constexpr juce::uint32 panel = EditorPalette::panel;
constexpr juce::uint32 line = EditorPalette::line;
constexpr juce::uint32 text = EditorPalette::text;
constexpr juce::uint32 muted = EditorPalette::muted;
constexpr juce::uint32 plotTop = 0xff0d1518, plotBottom = 0xff10191c; // as the spectrum's own
constexpr juce::uint32 header = 0xffbfc8c3;
constexpr juce::uint32 axis = 0xff819497; // the frequency and time labels
} // namespace colours

// Trace 0 is the mix and 1 the reference, the same order as in gains and sums. Asking the spectrum
// view for the colour keeps the legends, loudness curves and table heads in step with the spectrum
// above them.
juce::Colour traceColour (int t)
{
    return SpectrumView::traceStyle (0, 0, t).colour;
}

juce::String level (double v, const char* unit)
{
    return std::isfinite (v) ? juce::String (v, 1) + " " + unit : juce::String ("-inf ") + unit;
}

// Numbers below zero bring their own minus. The limit for the plus is half of the last printed
// digit, so 0.04 prints as "0.0 dB" without a sign and 0.06 as "+0.1 dB".
juce::String signedDb (double v)
{
    return (v >= 0.05 ? "+" : "") + juce::String (v, 1) + " dB";
}

// Mean power of the bins between two frequencies.
double bandPower (const std::vector<float>& powers, int size, double rate, float lowHz, float highHz)
{
    // A frequency times size / rate is its bin. At 48 kHz and 16384 points, 20-250 Hz gives 6.8
    // and 85.3, widened to bins 6 to 86. The lower limit of 1 keeps the DC bin out.
    const int lo = juce::jlimit (1, size / 2, (int) (lowHz * size / rate));
    // Limiting the top to at least lo means that the narrowest band still holds one bin, so the
    // division below cannot be by zero.
    const int hi = juce::jlimit (lo, size / 2, (int) std::ceil (highHz * size / rate));
    double sum = 0.0;
    for (int b = lo; b <= hi; ++b)
        sum += powers[(size_t) b];
    return sum / (hi - lo + 1);
}

void fillPlot (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (colours::plotTop), 0.0f, (float) area.getY(),
                                             juce::Colour (colours::plotBottom), 0.0f, (float) area.getBottom(),
                                             false));
    g.fillRect (area);
}
} // namespace

// Scratch has room for four channels of 2 * size floats, the stride analyse() steps by. The class
// declares size ahead of scratch and binPower, so it is already set when their lengths are worked
// out here; that order must stay.
ComparisonReport::ComparisonReport (double sampleRate)
    : rate (sampleRate), scratch ((size_t) 8 * (size_t) size), binPower ((size_t) size / 2 + 1)
{
    windowSum = SpectrumView::hannWindow (window, size);
    ring.clear();
    for (auto& s : sums)
        s.assign ((size_t) size / 2 + 1, 0.0);
}

// The audio waiting in the feed is divided by the trims read at this call. Call it after each
// block, or audio from before a trim change would be divided by the new gain.
void ComparisonReport::collect (ReferenceProcessor& processor, int slot)
{
    const std::array<float, 2> now { decibels::toGain (processor.mixTrim (slot)),
                                     decibels::toGain (processor.trim (slot)) };
    // Keeps just the first change of trims. The test on frames lets the step from the initial
    // unity gains to the run's starting trims pass unrecorded. Frames counts what earlier calls
    // read, so 480000 of them at 48 kHz puts the change at 10 seconds.
    if (now != gains && frames > 0 && matchSeconds < 0.0)
        matchSeconds = (double) frames / rate;
    gains = now;

    // The feed carries the block's trims: take them off, so that the averages are of the sides
    // as they are, and put the final trims on at the end.
    while (processor.readAnalysis (incoming))
    {
        for (int j = 0; j < incoming.getNumSamples(); ++j)
        {
            for (int c = 0; c < 4; ++c)
            {
                // Channels 0 and 1 are the mix and 2 and 3 the reference, so c / 2 picks the gain
                // of the side.
                const float g = gains[(size_t) c / 2];
                // A side trimmed to zero gain cannot be scaled back, so it counts as silence;
                // dividing would put an infinity or NaN into the sums, where it would stay for the
                // rest of the run.
                ring.setSample (c, writePos, g > 0.0f ? incoming.getSample (c, j) / g : 0.0f);
            }
            writePos = (writePos + 1) % size;
            filled = std::min (filled + 1, size);
            ++frames;
            // The short-circuit matters: sinceLast starts counting when the ring is first full.
            // With 16384 points the first analysis falls on frame 24575 and the next ones follow
            // 8192 frames apart, so that neighbouring windows overlap by half.
            if (filled == size && ++sinceLast >= size / 2)
            {
                analyse();
                sinceLast = 0;
            }
        }
    }
}

void ComparisonReport::analyse()
{
    // The four spectra stay side by side in scratch because tracePowers() is handed all of them at
    // once for each trace. In a full ring writePos, already moved on, is the index of the oldest
    // sample.
    const float* spectra[4];
    for (int c = 0; c < 4; ++c)
    {
        float* s = scratch.data() + (size_t) c * 2 * (size_t) size;
        SpectrumView::transform (transform, ring.getReadPointer (c), writePos, window.data(), s);
        spectra[c] = s;
    }
    for (int t = 0; t < 2; ++t)
    {
        SpectrumView::tracePowers (0, 0, t, spectra, size / 2 + 1, binPower.data());
        // Power is added up, not decibels, so loud passages weigh as much as their energy. Doubles
        // keep small additions from being lost in a long run.
        for (int k = 0; k <= size / 2; ++k)
            sums[(size_t) t][(size_t) k] += binPower[(size_t) k] * SpectrumView::binScale (k, size, windowSum);
    }
    ++analyses;
}

std::array<std::vector<float>, 2> ComparisonReport::traces() const
{
    std::array<std::vector<float>, 2> out;
    for (int t = 0; t < 2; ++t)
    {
        // The sums are of power, so the gain goes in squared: a gain of 0.5 over 100 analyses
        // gives a scale of 0.25 / 100 = 0.0025. Without an analysis the traces keep their full
        // length and are all zero.
        const double scale = analyses > 0 ? (double) gains[(size_t) t] * gains[(size_t) t] / analyses : 0.0;
        out[(size_t) t].resize (sums[(size_t) t].size());
        for (size_t k = 0; k < out[(size_t) t].size(); ++k)
            out[(size_t) t][k] = (float) (sums[(size_t) t][k] * scale);
    }
    return out;
}

double ComparisonReport::bandLevel (int trace, float lowHz, float highHz) const
{
    const auto p = bandPower (traces()[(size_t) trace], size, rate, lowHz, highHz);
    return p > 0.0 ? 10.0 * std::log10 (p) : -std::numeric_limits<double>::infinity();
}

// Reference over mix, so a positive result means that the reference has more power in the band.
// Each call works out both traces afresh.
double ComparisonReport::difference (float lowHz, float highHz) const
{
    const auto t = traces();
    return decibels::fromPowerRatio (bandPower (t[1], size, rate, lowHz, highHz)
                                     / bandPower (t[0], size, rate, lowHz, highHz));
}

juce::String ComparisonReport::bandDifferences() const
{
    return "20-250 Hz " + signedDb (difference (20.0f, 250.0f)) + ", 250 Hz-4 kHz "
        + signedDb (difference (250.0f, 4000.0f)) + ", 4-16 kHz " + signedDb (difference (4000.0f, 16000.0f));
}

std::vector<ComparisonReport::ThirdOctave> ComparisonReport::thirdOctaves() const
{
    static const char* const names[] = { "31.5 Hz", "40 Hz",  "50 Hz",    "63 Hz",   "80 Hz",  "100 Hz",   "125 Hz",
                                         "160 Hz",  "200 Hz", "250 Hz",   "315 Hz",  "400 Hz", "500 Hz",   "630 Hz",
                                         "800 Hz",  "1 kHz",  "1.25 kHz", "1.6 kHz", "2 kHz",  "2.5 kHz",  "3.15 kHz",
                                         "4 kHz",   "5 kHz",  "6.3 kHz",  "8 kHz",   "10 kHz", "12.5 kHz", "16 kHz" };
    // Base-ten centres (1 kHz x 10^(n / 10)), a third of an octave wide, as the view smooths.
    std::vector<float> centres;
    for (int i = 0; i < (int) std::size (names); ++i)
        centres.push_back ((float) (1000.0 * std::pow (10.0, (i - 15) / 10.0)));
    const auto dB = differenceCurve (traces(), centres);
    std::vector<ThirdOctave> octaves;
    for (size_t i = 0; i < centres.size(); ++i)
        octaves.push_back ({ names[i], (double) dB[i] });
    return octaves;
}

juce::String ComparisonReport::thirdOctaveTable() const
{
    juce::String table;
    const auto octaves = thirdOctaves();
    for (size_t i = 0; i < octaves.size(); ++i)
    {
        const double tenths = std::round (octaves[i].dB * 10.0) / 10.0;
        const auto value = ! std::isfinite (tenths)
            ? juce::String ("-- dB")
            : (tenths > 0.0 ? "+" : "") + juce::String (tenths == 0.0 ? 0.0 : tenths, 1) + " dB";
        table << "  " << octaves[i].name.paddedLeft (' ', 8) << "  " << value.paddedLeft (' ', 8)
              << (i % 4 == 3 || i + 1 == octaves.size() ? "\n" : "");
    }
    return table;
}

//==============================================================================

juce::Image ComparisonReport::paint (ReferenceProcessor& processor, int slot, const Run& run) const
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (colours::panel));

    g.setColour (juce::Colour (colours::text));
    g.setFont (uiFont (15.0f));
    g.drawText ("Comparison: " + run.mix + " against " + run.reference, 22, 14, width - 44, 24,
                juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (colours::muted));
    g.setFont (uiFont (11.0f));
    g.drawText ("Compared " + run.span, 22, 40, width - 44, 20, juce::Justification::centredLeft, true);

    const auto t = traces();
    paintSpectrum (g, t);
    paintDifference (g, t);
    paintLoudness (g, processor.meters.history (4000), { 0, 812, width, 210 });
    paintReadings (g, processor.meters.read(), run, { 0, 1038, width, height - 1038 });

    g.setColour (juce::Colour (colours::muted));
    g.setFont (uiFont (11.0f));
    g.drawText ("Averaged over the compared span, at the trims: reference " + signedDb (processor.trim (slot))
                    + ", mix " + signedDb (processor.mixTrim (slot)),
                340, spectrumArea().getY() + 14, width - 378, 18, juce::Justification::centredRight, true);
    return image;
}

bool ComparisonReport::write (const juce::File& file, const std::vector<juce::Image>& pages)
{
    juce::Image image (juce::Image::RGB, width, height * juce::jmax (1, (int) pages.size()), true);
    {
        juce::Graphics g (image);
        for (size_t i = 0; i < pages.size(); ++i)
            g.drawImageAt (pages[i], 0, height * (int) i);
        g.setColour (juce::Colour (colours::line)); // a rule between the references' pages
        for (size_t i = 1; i < pages.size(); ++i)
            g.fillRect (0, height * (int) i, width, 2);
    }
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    juce::ImageFileFormat& format = file.hasFileExtension ("png") ? static_cast<juce::ImageFileFormat&> (png) : jpeg;
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && format.writeImageToStream (image, out) && out.getStatus().wasOk();
}

void ComparisonReport::paintSpectrum (juce::Graphics& g, const std::array<std::vector<float>, 2>& t) const
{
    // The plug-in's own view, on a processor of its own that carries the picture's settings.
    ReferenceProcessor settings;
    settings.prepareToPlay (rate, 512);
    settings.set (ParameterIds::view, 0.0f);
    settings.set (ParameterIds::smoothing, 0.0f); // long averages are smooth already; peaks stay sharp

    // The dB axis fits the loudest third of an octave, 84 dB deep.
    double loudest = -120.0;
    // Each band spans a ratio of 1.122 / 0.891, about 1.26, and the centres step by 1.1, so
    // neighbouring bands overlap and no peak falls between them.
    for (float f = 25.0f; f < 16000.0f; f *= 1.1f)
        for (const auto& trace : t)
        {
            const double p = bandPower (trace, size, rate, f * 0.891f, f * 1.122f);
            loudest = std::max (loudest, p > 0.0 ? 10.0 * std::log10 (p) : -120.0);
        }
    // Rounds up to a multiple of 6 with at least 4 dB of headroom, within the limits. A loudest
    // band of -20.5 dB gives -16.5 / 6 = -2.75, rounded up to -2: a ceiling of -12 and a floor of
    // -96.
    const float ceiling = juce::jlimit (-24.0f, 24.0f, 6.0f * std::ceil ((float) (loudest + 4.0) / 6.0f));
    settings.set (ParameterIds::ceiling, ceiling);
    settings.set (ParameterIds::floor, juce::jlimit (-120.0f, -12.0f, ceiling - 84.0f));

    SpectrumView view (settings);
    const auto area = spectrumArea();
    view.setSize (area.getWidth(), area.getHeight());
    view.showStill (t[0], t[1], size, rate);
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (area.getPosition());
    view.paintEntireComponent (g, false);
    if (analyses == 0)
    {
        g.setColour (juce::Colour (colours::text));
        g.setFont (uiFont (12.0f));
        g.drawText ("The compared span is too short for a long-term spectrum", area.withZeroOrigin(),
                    juce::Justification::centred);
    }
}

std::vector<float> ComparisonReport::differenceCurve (const std::array<std::vector<float>, 2>& t,
                                                      const std::vector<float>& hz) const
{
    const int bins = size / 2 + 1;
    PowerIntegral mix (bins), reference (bins);
    mix.start (t[0].data(), bins);
    reference.start (t[1].data(), bins);
    const double binsPerHz = size / rate, down = std::pow (2.0, -1.0 / 6.0), up = std::pow (2.0, 1.0 / 6.0);
    std::vector<float> dB;
    for (const float f : hz)
    {
        const double m = mix.mean (f * down * binsPerHz, f * up * binsPerHz);
        const double r = reference.mean (f * down * binsPerHz, f * up * binsPerHz);
        dB.push_back (m > 0.0 && r > 0.0 ? (float) (10.0 * std::log10 (r / m))
                                         : std::numeric_limits<float>::quiet_NaN());
    }
    return dB;
}

// The difference curve on a panel of its own: what would move the mix towards the reference,
// around its 0 dB line, on +-12 dB, or +-24 dB when it reaches further.
void ComparisonReport::paintDifference (juce::Graphics& g, const std::array<std::vector<float>, 2>& t) const
{
    const auto area = differenceArea();
    const auto plot = differencePlot();
    fillPlot (g, area);
    g.setColour (juce::Colour (colours::header));
    g.setFont (uiFont (12.0f));
    g.drawText ("DIFFERENCE, REFERENCE - MIX", area.getX() + 22, area.getY() + 14, 300, 18,
                juce::Justification::centredLeft);
    g.setColour (juce::Colour (colours::muted));
    g.setFont (uiFont (11.0f));
    g.drawText ("1/3-octave smoothing, at the trims; above 0 dB the reference is louder", 340, area.getY() + 14,
                width - 378, 18, juce::Justification::centredRight);

    std::vector<float> hz;
    const int points = (int) plot.getWidth();
    for (int i = 0; i <= points; ++i)
        hz.push_back (20.0f * std::pow (1000.0f, (float) i / (float) points));
    const auto dB = analyses > 0 ? differenceCurve (t, hz) : std::vector<float> (hz.size(), std::nanf (""));
    float largest = 0.0f;
    for (const float d : dB)
        if (std::isfinite (d))
            largest = std::max (largest, std::abs (d));
    const float range = largest > 12.0f ? 24.0f : 12.0f;
    paintDifferenceGrid (g, plot, range);

    juce::Path curve;
    bool open = false;
    for (size_t i = 0; i < dB.size(); ++i)
    {
        if (! std::isfinite (dB[i]))
        {
            open = false;
            continue;
        }
        const float x = plot.getX() + (float) i,
                    y = plot.getCentreY() - juce::jlimit (-range, range, dB[i]) / range * plot.getHeight() * 0.5f;
        open ? curve.lineTo (x, y) : curve.startNewSubPath (x, y);
        open = true;
    }
    if (curve.isEmpty())
    {
        g.setColour (juce::Colour (colours::text));
        g.setFont (uiFont (12.0f));
        g.drawText (analyses == 0 ? "The compared span is too short for a difference curve"
                                  : "No difference curve: a side has no sound to compare",
                    plot.withTrimmedBottom (plot.getHeight() * 0.5f + 4.0f), // clear of the 0 dB line
                    juce::Justification::centredBottom);
        return;
    }
    g.setColour (SpectrumView::differenceColour());
    g.strokePath (curve, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void ComparisonReport::paintDifferenceGrid (juce::Graphics& g, juce::Rectangle<float> plot, float range)
{
    g.setFont (uiFont (11.0f));
    const float step = range / 2.0f;
    for (float v = -range; v <= range + 0.01f; v += step)
    {
        const int y = juce::roundToInt (plot.getCentreY() - v / range * plot.getHeight() * 0.5f);
        const bool zero = std::abs (v) < 0.01f;
        g.setColour (zero ? SpectrumView::differenceColour().withAlpha (0.55f) : juce::Colour (colours::line));
        g.drawHorizontalLine (y, plot.getX(), plot.getRight());
        g.setColour (zero ? SpectrumView::differenceColour() : juce::Colour (colours::muted));
        g.drawText ((v > 0.0f ? "+" : "") + juce::String (juce::roundToInt (v)), (int) plot.getX() - 46, y - 6, 40, 12,
                    juce::Justification::centredRight);
    }
    static constexpr float labelled[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    for (const float hz : labelled)
    {
        const float x = plot.getX() + plot.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f);
        g.setColour (juce::Colour (colours::line));
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        g.setColour (juce::Colour (colours::axis));
        g.drawText (SpectrumView::frequencyText (hz), juce::roundToInt (x) - 20, (int) plot.getBottom() + 8, 40, 16,
                    juce::Justification::centred);
    }
}

void ComparisonReport::paintLoudness (juce::Graphics& g, const std::vector<MeterEngine::Point>& points,
                                      juce::Rectangle<int> area) const
{
    fillPlot (g, area);
    g.setColour (juce::Colour (colours::header));
    g.setFont (uiFont (12.0f));
    g.drawText ("SHORT-TERM LOUDNESS, LUFS", area.getX() + 22, area.getY() + 14, 200, 18,
                juce::Justification::centredLeft);
    const char* legends[] = { "- MIX", "- REFERENCE, UNTRIMMED" };
    for (int t = 0; t < 2; ++t)
    {
        g.setColour (traceColour (t));
        g.setFont (uiFont (11.0f));
        g.drawText (legends[t], area.getX() + 250 + 90 * t, area.getY() + 14, 200, 18,
                    juce::Justification::centredLeft);
    }

    const juce::Rectangle<float> plot ((float) area.getX() + 48.0f, (float) area.getY() + 44.0f,
                                       (float) area.getWidth() - 86.0f, (float) area.getHeight() - 74.0f);
    double lo = 1e9, hi = -1e9, end = 1.0;
    for (const auto& p : points)
    {
        for (const double v : { p.mixShortTerm, p.referenceShortTerm })
            if (std::isfinite (v))
            {
                lo = std::min (lo, v);
                hi = std::max (hi, v);
            }
        end = std::max (end, p.seconds);
    }
    if (lo > hi)
    {
        g.setColour (juce::Colour (colours::muted));
        g.drawText ("No short-term loudness yet: it needs 3 seconds of audio", plot, juce::Justification::centred);
        return;
    }
    const double top = 6.0 * std::ceil ((hi + 1.0) / 6.0);
    const double bottom = std::min (6.0 * std::floor ((lo - 1.0) / 6.0), top - 12.0);
    auto x = [&] (double s) { return plot.getX() + (float) (s / end) * plot.getWidth(); };
    auto y = [&] (double v) { return plot.getBottom() - (float) ((v - bottom) / (top - bottom)) * plot.getHeight(); };

    g.setFont (uiFont (11.0f));
    for (double v = bottom; v <= top + 1e-9; v += 6.0)
    {
        g.setColour (juce::Colour (colours::line));
        g.drawHorizontalLine (juce::roundToInt (y (v)), plot.getX(), plot.getRight());
        g.setColour (juce::Colour (colours::muted));
        g.drawText (juce::String ((int) v), area.getX(), (int) y (v) - 6, 40, 12, juce::Justification::centredRight);
    }
    const double steps[] = { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800 };
    double step = steps[0];
    for (const double s : steps)
        if (end / s <= 12.0)
        {
            step = s;
            break;
        }
    g.setColour (juce::Colour (colours::axis));
    for (double s = 0.0; s <= end + 1e-9; s += step)
        g.drawText (generalFormat (s) + " s", (int) x (s) - 30, (int) plot.getBottom() + 8, 60, 16,
                    juce::Justification::centred);

    if (matchSeconds >= 0.0)
    {
        g.setColour (juce::Colour (colours::muted).withAlpha (0.6f));
        g.drawVerticalLine (juce::roundToInt (x (matchSeconds)), plot.getY(), plot.getBottom());
        g.drawText ("Match", (int) x (matchSeconds) + 4, (int) plot.getY(), 60, 14, juce::Justification::centredLeft);
    }

    for (int t = 1; t >= 0; --t)
    {
        juce::Path path;
        bool open = false;
        for (const auto& p : points)
        {
            const double v = t == 0 ? p.mixShortTerm : p.referenceShortTerm;
            if (! std::isfinite (v))
            {
                open = false;
                continue;
            }
            const float px = x (p.seconds), py = y (v);
            open ? path.lineTo (px, py) : path.startNewSubPath (px, py);
            open = true;
        }
        g.setColour (traceColour (t));
        g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

std::array<ReadingRow, 6> readingRows (const MeterEngine::Snapshot& s)
{
    return { { { "Integrated", s.mix.integrated, s.reference.integrated, "LUFS" },
               { "Short-term max", s.mix.shortTermMax, s.reference.shortTermMax, "LUFS" },
               { "Momentary max", s.mix.momentaryMax, s.reference.momentaryMax, "LUFS" },
               { "Loudness range", s.mix.loudnessRange, s.reference.loudnessRange, "LU" },
               { "True peak max", s.mix.truePeakMax, s.reference.truePeakMax, "dBTP" },
               { "Sample peak max", s.mix.samplePeakMax, s.reference.samplePeakMax, "dBFS" } } };
}

void ComparisonReport::paintReadings (juce::Graphics& g, const MeterEngine::Snapshot& s, const Run& run,
                                      juce::Rectangle<int> area) const
{
    const auto rows = readingRows (s);
    const int x0 = area.getX() + 48, y0 = area.getY() + 8, rowHeight = 20;
    g.setFont (uiFont (11.0f));
    g.setColour (traceColour (0));
    g.drawText ("MIX", x0 + 160, y0, 110, rowHeight, juce::Justification::centredRight);
    g.setColour (traceColour (1));
    g.drawText ("REFERENCE", x0 + 280, y0, 110, rowHeight, juce::Justification::centredRight);
    g.setFont (uiFont (12.0f));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int y = y0 + rowHeight * ((int) i + 1);
        g.setColour (juce::Colour (colours::muted));
        g.drawText (rows[i].name, x0, y, 160, rowHeight, juce::Justification::centredLeft);
        g.setColour (juce::Colour (colours::text));
        g.drawText (level (rows[i].mix, rows[i].unit), x0 + 160, y, 110, rowHeight, juce::Justification::centredRight);
        g.drawText (level (rows[i].reference, rows[i].unit), x0 + 280, y, 110, rowHeight,
                    juce::Justification::centredRight);
    }

    const int x1 = area.getX() + 520, w1 = area.getRight() - 38 - x1;
    g.setColour (juce::Colour (colours::text));
    // May wrap into the two rows reserved for it, which is why the next text starts at row 3. The
    // scale of 1.0 stops JUCE from squeezing the letters to fit.
    g.drawFittedText (run.match, x1, y0 + rowHeight, w1, rowHeight * 2, juce::Justification::topLeft, 2, 1.0f);
    g.setColour (juce::Colour (colours::muted));
    g.drawText ("Spectrum, reference against mix at the trims:", x1, y0 + rowHeight * 3, w1, rowHeight,
                juce::Justification::centredLeft);
    g.setColour (juce::Colour (colours::text));
    g.drawText (bandDifferences(), x1, y0 + rowHeight * 4, w1, rowHeight, juce::Justification::centredLeft);
    g.setColour (juce::Colour (colours::muted));
    g.drawText (s.continuous ? "Every meter block was measured."
                             : "Some meter blocks were dropped: the readings have gaps.",
                x1, y0 + rowHeight * 6, w1, rowHeight, juce::Justification::centredLeft);
}
