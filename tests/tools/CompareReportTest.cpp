#include "tools/compare/Report.h"
#include "ToolRun.h"
#include "analysis/SpectrumView.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <regex>

namespace
{
// The tool on its demo pair: a mix, and the same mix 5 dB quieter with +4 dB above 3 kHz.
struct DemoRun
{
    DemoRun()
    {
        folder.createDirectory();
        juce::ChildProcess tool;
        const auto png = folder.getChildFile ("report.png");
        if (! tool.start (juce::StringArray { PELINQUART_COMPARE_TOOL, "--demo", "--report", png.getFullPathName() }))
            return;
        output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (120000);
        exitCode = (int) tool.getExitCode();
        image = juce::ImageFileFormat::loadFrom (png);
    }

    ~DemoRun() { folder.deleteRecursively(); }

    // A printed number in dB after a name: the difference of a band, "4-16 kHz +3.4 dB", or the
    // reference trim, "Trims: reference 4.6 dB".
    double decibels (const std::string& name) const
    {
        std::smatch m;
        const std::string text = output.toStdString();
        if (! std::regex_search (text, m, std::regex (name + " ([-+]?[0-9.]+) dB")))
            return 1e9;
        return std::stod (m[1]);
    }

    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("report-test", "");
    juce::String output;
    int exitCode = -1;
    juce::Image image;
};

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
        + std::abs (a.getBlue() - b.getBlue())
        < 60;
}

// The first row from the top of the plot where a trace's stroke shows, at a frequency.
int strokeRow (const juce::Image& image, float hz, juce::Colour colour)
{
    const auto area = ComparisonReport::spectrumArea();
    const float plotW = (float) area.getWidth() - 86.0f;
    const int x = area.getX() + juce::roundToInt (48.0f + plotW * std::log (hz / 20.0f) / std::log (1000.0f));
    for (int y = area.getY() + 62; y < area.getBottom() - 39; ++y)
        if (near (image.getPixelAt (x, y), colour))
            return y;
    return -1;
}
// The difference panel's reading at a frequency, in dB on its +-12 dB scale, from the centre
// of the curve's stroke in that column (weighted by how near each pixel is to the curve's
// colour); NaN where no curve shows.
double panelReading (const juce::Image& image, float hz)
{
    const auto plot = ComparisonReport::differencePlot();
    const int x = juce::roundToInt (plot.getX() + plot.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f));
    const auto curve = SpectrumView::differenceColour();
    double weights = 0.0, rows = 0.0;
    for (int y = (int) plot.getY(); y <= (int) plot.getBottom(); ++y)
    {
        const auto c = image.getPixelAt (x, y);
        const int distance = std::abs (c.getRed() - curve.getRed()) + std::abs (c.getGreen() - curve.getGreen())
            + std::abs (c.getBlue() - curve.getBlue());
        if (distance < 150)
        {
            weights += 150 - distance;
            rows += (150 - distance) * (y + 0.5);
        }
    }
    if (weights == 0.0)
        return std::nan ("");
    return (plot.getCentreY() - rows / weights) / (plot.getHeight() * 0.5f) * 12.0;
}
} // namespace

TEST (CompareReport, PicturesTheDemoPairsTonalDifferenceAfterTheMatch)
{
    const DemoRun run;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (run.image.isValid()) << run.output;
    EXPECT_EQ (run.image.getWidth(), ComparisonReport::width);
    EXPECT_EQ (run.image.getHeight(), ComparisonReport::height);

    // Matched by loudness, the reference sits a little under the mix in the lows and mids and
    // about 4 dB above it in the highs.
    const double lows = run.decibels ("20-250 Hz"), mids = run.decibels ("250 Hz-4 kHz"),
                 highs = run.decibels ("4-16 kHz");
    EXPECT_NEAR (lows, run.decibels ("Trims: reference") - 5.0, 0.3) << run.output; // the trim on the quieter side
    EXPECT_NEAR (lows, mids, 0.5) << run.output;
    EXPECT_NEAR (highs - lows, 4.0, 0.7) << run.output;
    EXPECT_GT (highs, 2.5);

    const auto mix = juce::Colour (0xff51baff), reference = juce::Colour (0xffffa34f);
    const int mixHigh = strokeRow (run.image, 8000.0f, mix), referenceHigh = strokeRow (run.image, 8000.0f, reference);
    ASSERT_GT (mixHigh, 0);
    ASSERT_GT (referenceHigh, 0);
    EXPECT_GT (mixHigh - referenceHigh, 10); // the reference's trace clearly above the mix's
    const int mixLow = strokeRow (run.image, 150.0f, mix), referenceLow = strokeRow (run.image, 150.0f, reference);
    ASSERT_GT (mixLow, 0);
    EXPECT_TRUE (referenceLow < 0 || std::abs (referenceLow - mixLow) <= 4); // together, the mix on top
}

// The difference curve in third octaves: the demo reference's +4 dB shelf above 3 kHz reads
// 4 dB higher in every band above 5 kHz than in the bands below 1 kHz, each range flat.
TEST (CompareReport, PrintsTheShelfInThirdOctaveBands)
{
    const DemoRun run;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const char* const below[] = { "31.5 Hz", "40 Hz",  "50 Hz",  "63 Hz",  "80 Hz",  "100 Hz", "125 Hz", "160 Hz",
                                  "200 Hz",  "250 Hz", "315 Hz", "400 Hz", "500 Hz", "630 Hz", "800 Hz" };
    const char* const above[] = { "6.3 kHz", "8 kHz", "10 kHz", "12.5 kHz", "16 kHz" };
    auto band = [&run] (const char* name) {
        std::smatch m;
        const std::string text = run.output.toStdString();
        const std::regex printed ("(^|\\s)" + std::regex_replace (std::string (name), std::regex ("\\."), "\\.")
                                  + "  +([-+]?[0-9.]+) dB");
        return std::regex_search (text, m, printed) ? std::stod (m[2]) : 1e9;
    };
    auto mean = [&band] (auto& names) {
        double sum = 0.0;
        for (const char* n : names)
            sum += band (n);
        return sum / (double) std::size (names);
    };
    const double low = mean (below), high = mean (above);
    EXPECT_NEAR (high - low, 4.0, 0.5) << run.output;
    for (const char* n : below)
        EXPECT_NEAR (band (n), low, 0.5) << n << "\n" << run.output;
    for (const char* n : above)
        EXPECT_NEAR (band (n), high, 0.5) << n << "\n" << run.output;
    EXPECT_NE (band ("1 kHz"), 1e9);
    EXPECT_NE (band ("3.15 kHz"), 1e9);
}

// The difference panel draws the same curve: the shelf stands 4 dB above the lows, each range
// flat, around a 0 dB line of its own across the panel.
TEST (CompareReport, DrawsTheDifferenceCurveOnAPanelOfItsOwn)
{
    const DemoRun run;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (run.image.isValid()) << run.output;
    const double low = panelReading (run.image, 150.0f), high = panelReading (run.image, 8000.0f);
    ASSERT_FALSE (std::isnan (low));
    ASSERT_FALSE (std::isnan (high));
    EXPECT_NEAR (high - low, 4.0, 0.5);
    EXPECT_NEAR (low, run.decibels ("20-250 Hz"), 0.5) << "the lows as printed";
    for (const float hz : { 40.0f, 100.0f, 300.0f, 800.0f })
        EXPECT_NEAR (panelReading (run.image, hz), low, 0.5) << hz;
    for (const float hz : { 6000.0f, 10000.0f, 15000.0f })
        EXPECT_NEAR (panelReading (run.image, hz), high, 0.5) << hz;

    // The 0 dB line: the curve's colour, dimmed, across the panel where the curve is not.
    const auto plot = ComparisonReport::differencePlot();
    const auto zero = run.image.getPixelAt ((int) plot.getX() + 2, juce::roundToInt (plot.getCentreY()));
    EXPECT_GT (zero.getRed(), zero.getBlue() + 30) << "a warm line on the dark panel";
    EXPECT_FALSE (near (zero, SpectrumView::differenceColour()));
    EXPECT_EQ (run.image.getPixelAt ((int) plot.getRight() - 2, juce::roundToInt (plot.getCentreY())), zero);
}

// Against a silent reference the difference has no value anywhere: the panel says so and draws
// no curve, rather than one pinned to the edge of its scale.
TEST (CompareReport, DrawsNoDifferenceAgainstASilentReference)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("silent-report", "");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (
        fixtures::writeAudio (folder.getChildFile ("mix.wav"), fixtures::pinkNoise (48000.0, 5.0, 0.2f), 48000.0));
    juce::AudioBuffer<float> silence (2, 240000);
    silence.clear();
    ASSERT_TRUE (fixtures::writeAudio (folder.getChildFile ("silent.wav"), silence, 48000.0));
    const auto run = ToolRun::of ({ "mix.wav", "silent.wav", "--report", "report.png" }, folder);
    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("report.png"));
    folder.deleteRecursively();
    ASSERT_EQ (run.exitCode, 0) << run.err;
    ASSERT_TRUE (image.isValid());
    for (const float hz : { 20.5f, 100.0f, 1000.0f, 10000.0f, 19500.0f })
        EXPECT_TRUE (std::isnan (panelReading (image, hz))) << hz;
}
