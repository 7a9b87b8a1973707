#include "SpectrumTesting.h"

#include <set>

namespace
{
// Compared with whole pixels for exact equality, so they match only where a line is drawn opaque
// and covers its pixel fully.
constexpr juce::uint32 lineColour = 0xff344147, majorColour = 0xff293638, minorColour = 0xff1d2b2e;
// Every frequency that gets a vertical line on the default axis; only those starting with 1, 2 or
// 5 are also checked for a label.
constexpr float gridFrequencies[] = { 20,  30,  40,   50,   60,   80,   100,  200,  300,  400,   500,
                                      600, 800, 1000, 2000, 3000, 4000, 5000, 6000, 8000, 10000, 20000 };

// The image is sized in physical pixels, the view in logical ones. At scale 2 a view of 1100 x 500
// fills 2200 x 1000 pixels, while the view's own coordinates stay as they were.
juce::Image paintView (SpectrumView& view, int width, int height, float scale = 1.0f)
{
    view.setSize (width, height);
    // Starts fully transparent, so what the view leaves unpainted stays at alpha 0.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                       juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    view.paintEntireComponent (g, false);
    return image;
}

// The plot geometry of the display rules, for a view of the given size and dB axis.
struct Plot
{
    // Views lower than 230 get smaller margins. 1100 x 500 gives top 62, bottom 461 and right
    // 1062; at height 200 the plot runs from 40 to 176.
    Plot (int width, int height)
        : top (height < 230 ? 40.0f : 62.0f),
          bottom ((float) height - (height < 230 ? 24.0f : 39.0f)),
          right ((float) width - 38.0f)
    {}

    // Linear in dB, with the floor on the bottom edge and the ceiling on the top. At 1100 x 500, 0
    // dB gives 461 - 62.4 * 399 / 64.4 = 74.4. It holds only while the view's floor and ceiling
    // are at their defaults.
    float y (float v) const { return bottom - (v - floorDb) * (bottom - top) / (ceilDb - floorDb); }

    float top, bottom, right, floorDb = -84.0f, ceilDb = 2.0f; // the defaults
};

// Rows come out in ascending order, from the top of the image down, and the match is exact.
std::vector<int> rowsOfColour (const juce::Image& image, int x, juce::uint32 argb)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getARGB() == argb)
            rows.push_back (y);
    return rows;
}

// Counts pixels whose strongest channel is above 96. Grid lines stay out of the count, since the
// brightest channel of lineColour is only 0x47, or 71. With greyOnly the channels must also lie
// within 24 of each other, which leaves out coloured text.
int brightPixels (const juce::Image& image, juce::Rectangle<int> area, bool greyOnly = false)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int hi = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
            const int lo = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
            count += hi > 96 && (! greyOnly || hi - lo < 24) ? 1 : 0;
        }
    return count;
}

// The first column in the area holding a pixel of the colour drawn at least half opaque over the
// dark background.
int firstColumnOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Columns form the outer loop, so the first hit is the leftmost one, whatever its row.
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto p = image.getPixelAt (x, y);
            // Solves the blend for opacity from green alone, over a background of 0x10, 0x19,
            // 0x1c, then checks that red and blue agree. For 0xff51baff a pixel green of 106 gives
            // 81 / 161 = 0.50, so red should be near 49 and blue near 142. The colour's green must
            // differ from 0x19, or this divides by zero.
            const float alpha = (p.getGreen() - 0x19) / (float) (colour.getGreen() - 0x19);
            if (alpha >= 0.5f && std::abs (p.getRed() - (0x10 + alpha * (colour.getRed() - 0x10))) < 16.0f
                && std::abs (p.getBlue() - (0x1c + alpha * (colour.getBlue() - 0x1c))) < 16.0f)
                return x;
        }
    // No column is negative, so a legend that was not found fails the caller's lower bound.
    return -1;
}

// The press position equals the current one and the event is marked as not dragged, so a handler
// under test has to remember an earlier press by itself.
juce::MouseEvent mouseAt (juce::Component& c, float x, float y = 200.0f, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, { x, y }, now, clicks, false);
}

// What a view of its own paints from nothing for the same traces and settings.
juce::Image paintedAfresh (Analyser& a, float scale)
{
    // Built on the same processor, so it reads the same settings; only the trace data has to be
    // copied across.
    SpectrumView other (a.host.processor);
    for (int t = 0; t < SpectrumView::traceCount; ++t)
    {
        SpectrumViewProbe::levels (other, t) = SpectrumViewProbe::levels (a.view, t);
        SpectrumViewProbe::holds (other, t) = SpectrumViewProbe::holds (a.view, t);
        SpectrumViewProbe::powers (other, t) = SpectrumViewProbe::powers (a.view, t);
    }
    // The copied bins belong to this transform size and sample rate, so both must match for the
    // two pictures to be comparable.
    SpectrumViewProbe::pretend (other, SpectrumViewProbe::size (a.view), SpectrumViewProbe::rate (a.view));
    return paintView (other, a.view.getWidth(), a.view.getHeight(), scale);
}

// Counts every difference, however small. Both images must have the same size, as only the bounds
// of the first are walked.
int pixelsApart (const juce::Image& a, const juce::Image& b)
{
    int apart = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            apart += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return apart;
}

float raw (Analyser& a, const char* id)
{
    // The raw value is in the parameter's own units, such as Hz, not normalised to 0..1. The id
    // must exist, because the pointer is dereferenced unchecked.
    return a.host.processor.parameters.getRawParameterValue (id)->load();
}
} // namespace

TEST (SpectrumDisplay, FrequencyAndPositionRoundTripAndStopAtTheEdges)
{
    Analyser a;
    a.view.setSize (1100, 500);
    // At width 1100 the plot spans x 48 to 1062, and positions or frequencies beyond it are
    // clamped to the ends.
    EXPECT_FLOAT_EQ (a.view.frequency (48.0f), 20.0f);
    EXPECT_NEAR (a.view.frequency (1062.0f), 20000.0f, 0.05f);
    EXPECT_FLOAT_EQ (a.view.frequency (0.0f), 20.0f);
    EXPECT_NEAR (a.view.frequency (1100.0f), 20000.0f, 0.05f);
    EXPECT_FLOAT_EQ (a.view.xpos (5.0f), 48.0f);
    EXPECT_NEAR (a.view.xpos (30000.0f), 1062.0f, 1e-3f);
    for (float x = 48.0f; x <= 1062.0f; x += 13.7f)
        EXPECT_NEAR (a.view.xpos (a.view.frequency (x)), x, 1e-3f);
    for (const float hz : { 20.0f, 440.0f, 1000.0f, 19999.0f })
        EXPECT_NEAR (a.view.frequency (a.view.xpos (hz)), hz, hz * 1e-5f);
}

TEST (SpectrumDisplay, LevelGridIn12And24DecibelStepsAndWiderWhereLabelsWouldMeet)
{
    struct Case
    {
        int width, height;
        std::vector<int> levels;
    };
    const Case cases[] = { { 1100, 500, { -84, -72, -60, -48, -36, -24, -12, 0 } },
                           { 600, 200, { -72, -48, -24, 0 } },
                           { 800, 90, { -48, 0 } } }; // the smallest window's plot: 26 px
    for (const auto& c : cases)
    {
        Analyser a;
        const auto image = paintView (a.view, c.width, c.height);
        const Plot plot (c.width, c.height);
        std::vector<int> expected;
        for (const int v : c.levels)
        {
            if ((float) v > plot.floorDb) // at the floor the silent traces lie over the line
                expected.push_back ((int) std::round (plot.y ((float) v)));
            EXPECT_GT (brightPixels (image, { 0, (int) plot.y ((float) v) - 6, 33, 12 }), 0) << "label " << v;
        }
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (rowsOfColour (image, 70, lineColour), expected) << c.width << " x " << c.height;
    }
}

TEST (SpectrumDisplay, FrequencyGridAndLabelsFollowTheAxis)
{
    Analyser a;
    const Plot plot (1100, 500);
    // -54 dB lies midway between the level lines at -60 and -48, so no horizontal line hides the
    // vertical ones in this row.
    const int row = (int) plot.y (-54.0f), labelRow = (int) plot.bottom + 10;
    // Major and minor lines are pooled: the test checks where lines stand, not which kind each one
    // is.
    auto gridColumns = [&] (const juce::Image& image) {
        std::set<int> columns;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto argb = image.getPixelAt (x, row).getARGB();
            if (argb == majorColour || argb == minorColour)
                columns.insert (x);
        }
        return columns;
    };

    auto image = paintView (a.view, 1100, 500);
    std::set<int> all;
    for (const float hz : gridFrequencies)
        all.insert ((int) std::round (a.view.xpos (hz)));
    EXPECT_EQ (gridColumns (image), all);
    for (const float hz : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const int x = (int) a.view.xpos (hz);
        // Label boxes are 40 wide and centred on their line, but may not pass the plot's right
        // edge. The one for 20 kHz would start at about 1042 and is held at 1022, so it ends at
        // 1062.
        const int labelX = x < 42 ? 22 : std::min (1100 - 78, x - 20);
        EXPECT_GT (brightPixels (image, { labelX, labelRow, 40, 16 }), 0) << hz;
    }

    a.set (ParameterIds::freqLo, 25.0f); // 20 Hz is off the axis: no line, no label
    image = paintView (a.view, 1100, 500);
    EXPECT_EQ (gridColumns (image).count (48), 0u);
    EXPECT_EQ (brightPixels (image, { 22, labelRow, 48, 16 }), 0);

    a.setRate (44100.0); // 20 kHz still ends the axis at a 44.1 kHz rate
    a.set (ParameterIds::freqLo, 20.0f);
    a.set (ParameterIds::freqHi, 20000.0f);
    image = paintView (a.view, 1100, 500);
    EXPECT_EQ (image.getPixelAt (1062, row).getARGB(), majorColour);

    a.set (ParameterIds::freqHi, 24000.0f); // beyond half the rate: the axis ends there
    EXPECT_NEAR (a.view.frequency (1062.0f), 22050.0f, 0.1f);
}

TEST (SpectrumDisplay, FrequencyFormat)
{
    // Whole kilohertz carry no decimals and 2500 is padded to 2.50k, while 1000.4 keeps all four
    // places instead of being rounded to 1.00k.
    const std::pair<float, const char*> cases[] = { { 20.0f, "20" },         { 80.0f, "80" },
                                                    { 441.371f, "441.371" }, { 1000.0f, "1k" },
                                                    { 10000.0f, "10k" },     { 2500.0f, "2.50k" },
                                                    { 1000.4f, "1.0004k" },  { 1500.0f, "1.50k" } };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (SpectrumView::frequencyText (hz), juce::String (text)) << hz;
    EXPECT_EQ (SpectrumView::readoutText (1500.0f, -12.34f), "1.50k Hz  /  -12.3 dB");
}

TEST (SpectrumDisplay, LegendsAndHeaderOfEachView)
{
    struct Case
    {
        int view, source;
        std::vector<const char*> legends;
        std::vector<juce::uint32> colours;
    };
    const Case cases[] = {
        { 0, 0, { "- MIX", "- REFERENCE" }, { 0xff51baff, 0xffffa34f } },
        { 1, 0, { "- MIX MID", "- MIX SIDE" }, { 0xff74e0af, 0xffc29aff } },
        { 1, 1, { "- REF MID", "- REF SIDE" }, { 0xff74e0af, 0xffc29aff } },
        { 2, 0, { "- A MID", "- A SIDE", "- B MID", "- B SIDE" }, { 0xff74e0af, 0xffc29aff, 0xff51baff, 0xffffa34f } },
    };
    for (const auto& c : cases)
    {
        Analyser a;
        a.set (ParameterIds::view, (float) c.view);
        a.set (ParameterIds::msSource, (float) c.source);
        const auto image = paintView (a.view, 1100, 500);
        const int count = (int) c.legends.size();
        // View 2 has no header, so its four legends start at 22, where the header stands in the
        // other views; there the legends begin to its right.
        const int x0 = c.view == 2 ? 22 : 145;
        // At this width both formulas exceed the upper limit (227 and 392), so each legend is 90
        // wide.
        const int w = count == 4 ? juce::jlimit (56, 90, (1100 - 192) / 4) : juce::jlimit (56, 90, (1100 - 315) / 2);
        for (int t = 0; t < count; ++t)
        {
            const auto style = SpectrumView::traceStyle (c.view, c.source, t);
            EXPECT_EQ (SpectrumView::legendText (style.label), juce::String (c.legends[(size_t) t]));
            EXPECT_EQ (style.colour.getARGB(), c.colours[(size_t) t]);
            const int first = firstColumnOf (image, { x0 + w * t, 14, w - 3, 18 }, style.colour);
            EXPECT_GE (first, x0 + w * t) << c.legends[(size_t) t];
            EXPECT_LE (first, x0 + w * t + 4) << c.legends[(size_t) t];
        }
        // In view 2 coloured legends fill this same area, so only near-grey pixels can tell
        // whether a header was drawn.
        const bool header = brightPixels (image, { 22, 14, 110, 18 }, true) > 0;
        EXPECT_EQ (header, c.view != 2) << "view " << c.view;
    }
}

TEST (SpectrumDisplay, MouseChoosesAndClearsTheSoloBand)
{
    Analyser a;
    // Starts from another band, so that the 6 read below must have been written by the click.
    a.set (ParameterIds::band, 1.0f);
    a.view.setSize (1100, 500);
    auto& v = a.view;

    // A plain click selects a factor of 1.25 to either side: 1000 / 1.25 = 800 and 1000 * 1.25 =
    // 1250.
    v.mouseDown (mouseAt (v, v.xpos (1000.0f)));
    EXPECT_EQ (raw (a, ParameterIds::band), 6.0f);
    EXPECT_NEAR (raw (a, ParameterIds::low), 800.0f, 0.05f);
    EXPECT_NEAR (raw (a, ParameterIds::high), 1250.0f, 0.05f);
    EXPECT_EQ (raw (a, ParameterIds::filter), 1.0f);

    v.mouseDrag (mouseAt (v, v.xpos (4000.0f)));
    EXPECT_NEAR (raw (a, ParameterIds::low), 1000.0f, 0.05f);
    EXPECT_NEAR (raw (a, ParameterIds::high), 4001.0f, 0.05f);
    // The pressed frequency stays the anchor through successive drags, so moving to its left makes
    // it the upper edge. In both directions the upper edge ends 1 Hz above the higher frequency,
    // here 1001.
    v.mouseDrag (mouseAt (v, v.xpos (250.0f)));
    EXPECT_NEAR (raw (a, ParameterIds::low), 250.0f, 0.05f);
    EXPECT_NEAR (raw (a, ParameterIds::high), 1001.0f, 0.05f);

    const Plot plot (1100, 500);
    const int x = (int) v.xpos (600.0f), y = (int) plot.y (-54.0f);
    const auto withBand = paintView (v, 1100, 500).getPixelAt (x, y);
    v.mouseDoubleClick (mouseAt (v, 300.0f));
    EXPECT_EQ (raw (a, ParameterIds::filter), 0.0f);
    EXPECT_NEAR (raw (a, ParameterIds::low), 250.0f, 0.05f); // the band stays as it was
    const auto without = paintView (v, 1100, 500).getPixelAt (x, y);
    EXPECT_NE (withBand.getARGB(), without.getARGB());
    EXPECT_GT (withBand.getGreen(), without.getGreen()); // the band's teal tint is gone

    // The position is clamped to 20 Hz before the factor is applied, so the band, 20 / 1.25 = 16
    // to 20 * 1.25 = 25, may begin below the axis.
    v.mouseDown (mouseAt (v, 0.0f)); // the left edge: around "freqLo"
    EXPECT_NEAR (raw (a, ParameterIds::low), 16.0f, 0.01f);
    EXPECT_NEAR (raw (a, ParameterIds::high), 25.0f, 0.01f);
}

TEST (SpectrumDisplay, ReadoutBoxStaysInsideThePlot)
{
    Analyser a;
    a.view.setSize (1100, 500);
    const Plot plot (1100, 500);
    // The box is 155 wide and sits 10 right of and 27 above the mouse. Here it would start at
    // 1070, so it is pushed back to 1062 - 155 = 907.
    EXPECT_EQ (a.view.readoutBox ({ 1060.0f, 300.0f }).getX(), plot.right - 155.0f);
    EXPECT_EQ (a.view.readoutBox ({ 500.0f, 300.0f }).getX(), 510.0f);
    EXPECT_EQ (a.view.readoutBox ({ 500.0f, 63.0f }).getY(), plot.top);
    EXPECT_EQ (a.view.readoutBox ({ 500.0f, 300.0f }).getY(), 273.0f);
    // The right edge is now 162, and 162 - 155 = 7 would lie left of the plot, so the left limit
    // of 48 must win over the right one.
    a.view.setSize (200, 500); // a plot narrower than the box: it starts at the plot's left
    EXPECT_EQ (a.view.readoutBox ({ 150.0f, 300.0f }).getX(), 48.0f);
}

TEST (SpectrumDisplay, CrosshairAndReadoutFollowTheMouse)
{
    Analyser a;
    auto& v = a.view;
    v.setSize (1100, 500);
    const auto plain = paintView (v, 1100, 500);
    v.mouseMove (mouseAt (v, 500.0f, 300.0f));
    const auto hovered = paintView (v, 1100, 500);
    // Each sampled pixel shares only its column or only its row with the mouse and lies outside
    // the readout box, so just one of the two hairlines can change it.
    EXPECT_NE (hovered.getPixelAt (500, 150).getARGB(), plain.getPixelAt (500, 150).getARGB());
    EXPECT_NE (hovered.getPixelAt (300, 300).getARGB(), plain.getPixelAt (300, 300).getARGB());
    EXPECT_GT (brightPixels (hovered, { 516, 275, 143, 18 }), 20); // the readout text
    v.mouseExit (mouseAt (v, 500.0f, 300.0f));
    const auto left = paintView (v, 1100, 500);
    EXPECT_EQ (left.getPixelAt (500, 150).getARGB(), plain.getPixelAt (500, 150).getARGB());
}

TEST (SpectrumDisplay, TooLowForAPlotShowsOnlyAMessage)
{
    Analyser a;
    // With a height of 49 the margins leave nothing: the top would be 40 and the bottom 49 - 24 =
    // 25.
    const auto image = paintView (a.view, 600, 49);
    EXPECT_GT (brightPixels (image, { 0, 0, 600, 49 }), 20);
    EXPECT_EQ (rowsOfColour (image, 70, lineColour).size(), 0u);
}

TEST (SpectrumDisplay, TiltPivotsAtOneKilohertz)
{
    Analyser a;
    a.view.setSize (1100, 500);
    a.set (ParameterIds::smoothing, 0.0f); // the levels alone, as drawn unsmoothed
    a.set (ParameterIds::displaySlope, 3.0f);
    for (int t = 0; t < 2; ++t)
        std::fill (SpectrumViewProbe::levels (a.view, t).begin(), SpectrumViewProbe::levels (a.view, t).end(), -40.0f);
    SpectrumViewProbe::pretend (a.view, 8192, 48000.0);
    std::vector<float> level, hold;
    SpectrumViewProbe::points (a.view, 0, false, level, hold);
    const int n = (int) level.size();
    for (int i = 0; i < n; i += 97)
    {
        const float fc = a.view.frequency ((float) i * 1014.0f / (float) (n - 1) + 48.0f);
        EXPECT_NEAR (level[(size_t) i], -40.0f + 3.0f * std::log2 (fc / 1000.0f), 1e-3f);
    }
}

TEST (SpectrumDisplay, BackgroundIsTheVerticalGradientRowForRow)
{
    Analyser a;
    for (const int height : { 500, 200, 1300 })
    {
        const auto image = paintView (a.view, 1100, height);
        juce::Image gradient (juce::Image::ARGB, 1100, height, true);
        {
            juce::Graphics g (gradient);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d1518), 0.0f, 0.0f, juce::Colour (0xff10191c),
                                                     0.0f, (float) height, false));
            g.fillAll();
        }
        // Column 1090 is right of the plot's edge at 1062, so only background is compared there.
        // The first differing row ends the test.
        for (int y = 0; y < height; ++y)
            ASSERT_EQ (image.getPixelAt (1090, y).getARGB(), gradient.getPixelAt (1090, y).getARGB()) << "row " << y;
    }
}

// The view says it is opaque, so the window paints nothing beneath it: it must cover every pixel
// of its own, at any display scale.
TEST (SpectrumDisplay, OpaqueAtEveryScale)
{
    Analyser a;
    EXPECT_TRUE (a.view.isOpaque());
    for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f })
        for (const auto size : { juce::Point<int> (1101, 501), juce::Point<int> (600, 49) })
        {
            a.view.setSize (size.x, size.y);
            // Sizes are truncated, so only pixels the view covers completely are checked: 1101 *
            // 1.25 = 1376.25 gives 1376. The image is one pixel larger each way to leave room for
            // the partly covered edge.
            const int w = (int) ((float) size.x * scale), h = (int) ((float) size.y * scale);
            juce::Image image (juce::Image::ARGB, w + 1, h + 1, true);
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                a.view.paintEntireComponent (g, false);
            }
            int uncovered = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    uncovered += image.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
            EXPECT_EQ (uncovered, 0) << "scale " << scale << ", " << size.toString();
        }
}

// Most ticks bring no analysis: the picture is then copied as it stands. Whatever it shows must
// still be redrawn on any change of the traces or of a setting the drawing reads.
TEST (SpectrumDisplay, APaintWithNothingNewKeepsThePictureAndAnyChangeRedrawsIt)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        Analyser a;
        a.set (ParameterIds::hold, 1.0f);
        a.set (ParameterIds::smoothing, 0.0f); // unsmoothed points read the levels written below
        a.feed (16384,
                [] (int, int64_t i) { return (i % 7 == 0 ? 0.5f : 0.1f) * (float) std::sin (0.07 * (double) i); });
        auto& level = SpectrumViewProbe::levels (a.view, 0);
        const auto drawn = paintView (a.view, 1100, 500, scale);

        std::fill (level.begin(), level.end(), -30.0f); // behind the counter's back: nothing says it changed
        EXPECT_EQ (pixelsApart (paintView (a.view, 1100, 500, scale), drawn), 0);
        SpectrumViewProbe::levels (a.view, 0); // now it does
        auto before = paintView (a.view, 1100, 500, scale);
        EXPECT_GT (pixelsApart (before, drawn), 0);

        // After each change the picture must be the one a view of its own draws from nothing, and
        // must differ from the last; the changes move the traces down as well as up.
        auto expectRedrawn = [&] (const juce::String& change) {
            const auto painted = paintView (a.view, 1100, 500, scale);
            const auto fresh = paintedAfresh (a, scale);
            EXPECT_GT (pixelsApart (fresh, before), 0) << change << " shows nothing new";
            EXPECT_EQ (pixelsApart (painted, fresh), 0) << change;
            before = fresh;
        };
        const std::pair<const char*, float> changes[] = {
            { ParameterIds::smoothing, 1.0f },   { ParameterIds::displaySlope, 4.5f },
            { ParameterIds::fillOpacity, 0.9f }, { ParameterIds::hold, 0.0f },
            { ParameterIds::filter, 1.0f },      { ParameterIds::low, 300.0f },
            { ParameterIds::high, 3000.0f },     { ParameterIds::floor, -40.0f },
            { ParameterIds::ceiling, 12.0f },    { ParameterIds::freqLo, 100.0f },
            { ParameterIds::freqHi, 8000.0f },   { ParameterIds::filter, 0.0f },
            { ParameterIds::hold, 1.0f },        { ParameterIds::displaySlope, -4.5f },
            { ParameterIds::floor, -90.0f },
        };
        for (const auto& [id, value] : changes)
        {
            a.set (id, value);
            expectRedrawn (id);
        }
        a.feed (8192, Analyser::sine (3000.0, 48000.0));
        expectRedrawn ("an analysis");
        a.set (ParameterIds::hold, 0.0f);
        a.feed (32768);
        expectRedrawn ("analyses of silence");
    }
}
