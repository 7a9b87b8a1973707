#include "analysis/render/TraceRaster.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int width = 320, height = 200;
const juce::Colour background (0xff101a1c), trace (0xff5ab4f0);

// A spectrum-like line: x rising in uneven steps (some vertical, some many to a pixel), y jumping,
// at times down to the floor, never below it (the view limits levels to its floor).
struct Line
{
    Line (int points, uint32_t seed, float floorY = 195.0f)
    {
        juce::Random random ((juce::int64) seed);
        float at = 4.0f;
        for (int i = 0; i < points; ++i)
        {
            x.push_back (at);
            y.push_back (random.nextInt (8) == 0 ? floorY : 20.0f + (floorY - 20.0f) * random.nextFloat());
            at += random.nextInt (6) == 0 ? 0.0f : (width - 8.0f) / (float) points * 2.0f * random.nextFloat();
            at = std::min (at, width - 4.0f);
        }
    }

    juce::Path path() const
    {
        juce::Path p;
        p.preallocateSpace (3 * (int) x.size());
        for (size_t i = 0; i < x.size(); ++i)
            i == 0 ? p.startNewSubPath (x[i], y[i]) : p.lineTo (x[i], y[i]);
        return p;
    }

    std::vector<float> x, y;
};

// The view's three layers of a trace, drawn by JUCE's renderer as the view once drew them.
juce::Image drawnByJuce (const Line& line, float floorY, bool solo)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Graphics g (image);
    g.fillAll (background);
    if (solo)
    {
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.fillRect (juce::Rectangle<float> (60.3f, 0.0f, 97.4f, floorY));
    }
    juce::Path fill (line.path());
    fill.lineTo (line.x.back(), floorY);
    fill.lineTo (line.x.front(), floorY);
    fill.closeSubPath();
    g.setColour (trace.withAlpha (0.3f));
    g.fillPath (fill);
    g.setColour (trace);
    g.strokePath (line.path(),
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (trace.withAlpha (0.4f));
    g.strokePath (line.path(), juce::PathStrokeType (0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return image;
}

// The same through the raster, in windows of 32 columns as the view draws them.
std::vector<juce::uint32> drawnByRaster (const Line& line, float floorY, bool solo)
{
    std::vector<juce::uint32> pixels ((size_t) width * height, background.getARGB() | 0xff000000u);
    TraceRaster raster;
    raster.reserve (height, (int) line.x.size());
    const int n = (int) line.x.size();
    for (int first = 0; first < width; first += 32)
    {
        const TraceRaster::Columns window { pixels.data() + (size_t) first * height, first,
                                            std::min (32, width - first), height };
        if (solo)
            raster.fillRect (window, { 60.3f, 0.0f, 97.4f, floorY }, juce::Colours::white.withAlpha (0.09f));
        raster.fillUnder (window, line.x.data(), line.y.data(), n, floorY, trace.withAlpha (0.3f));
        raster.stroke (window, line.x.data(), line.y.data(), n, 1.5f, trace);
        raster.stroke (window, line.x.data(), line.y.data(), n, 0.8f, trace.withAlpha (0.4f));
    }
    return pixels;
}

struct Difference
{
    double mean = 0.0; // per channel, in levels of 255
    int worst = 0;
    double shareAbove (int) const;
    std::vector<int> perPixel;
};

double Difference::shareAbove (int levels) const
{
    return (double) std::count_if (perPixel.begin(), perPixel.end(), [&] (int d) { return d > levels; })
        / (double) perPixel.size();
}

Difference compare (const juce::Image& juceImage, const std::vector<juce::uint32>& raster)
{
    Difference d;
    double sum = 0.0;
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < height; ++r)
        {
            const auto a = juceImage.getPixelAt (c, r);
            const auto b = juce::Colour (raster[(size_t) c * height + (size_t) r]);
            const int dr = std::abs (a.getRed() - b.getRed()), dg = std::abs (a.getGreen() - b.getGreen()),
                      db = std::abs (a.getBlue() - b.getBlue());
            sum += dr + dg + db;
            d.perPixel.push_back (std::max ({ dr, dg, db }));
        }
    d.mean = sum / (3.0 * width * height);
    d.worst = *std::max_element (d.perPixel.begin(), d.perPixel.end());
    return d;
}
} // namespace

// The traces drawn column by column look like JUCE's path rendering of the same lines. Where
// segments are sparse they differ by a fraction of a level of 255 on average; where several
// cross one pixel (a dense, jagged spectrum) the raster keeps the largest coverage of them
// where the renderer unites them, and the gaps between the strokes come out a little darker.
TEST (TraceRaster, DrawsTheTracesAsJucesRendererDoes)
{
    struct Case
    {
        int points;
        float floorY;
        bool solo;
        double mean, above16, above96;
    };
    for (const auto& c : { Case { 60, 200.0f, false, 0.5, 0.008, 0.0005 }, Case { 640, 190.5f, true, 4.0, 0.12, 0.002 },
                           Case { 1800, 180.25f, false, 4.0, 0.12, 0.002 } })
        for (uint32_t seed = 1; seed <= 3; ++seed)
        {
            const Line line (c.points, seed, c.floorY);
            const auto d = compare (drawnByJuce (line, c.floorY, c.solo), drawnByRaster (line, c.floorY, c.solo));
            EXPECT_LT (d.mean, c.mean) << c.points << " points, seed " << seed;
            EXPECT_LT (d.shareAbove (16), c.above16) << c.points << " points, seed " << seed;
            EXPECT_LT (d.shareAbove (96), c.above96) << c.points << " points, seed " << seed;
        }
}

// Nothing is drawn outside the window a call is given, and no area below its floor.
TEST (TraceRaster, KeepsToItsWindowAndAboveTheFloor)
{
    const Line line (500, 7);
    const juce::uint32 untouched = 0xff000000u;
    std::vector<juce::uint32> pixels ((size_t) (32 + 2) * height, untouched);
    auto at = [&] (int column, int row) { return pixels[(size_t) column * height + (size_t) row]; };
    // columns 64..95 of the picture, with one guard column either side
    const TraceRaster::Columns window { pixels.data() + height, 64, 32, height };
    TraceRaster raster;
    raster.reserve (height, 500);

    raster.fillUnder (window, line.x.data(), line.y.data(), 500, 170.0f, trace);
    for (int c = 1; c <= 32; ++c)
        for (int r = 170; r < height; ++r)
            ASSERT_EQ (at (c, r), untouched) << "column " << c << ", row " << r;

    raster.stroke (window, line.x.data(), line.y.data(), 500, 1.5f, trace);
    raster.fillRect (window, { 0.0f, 0.0f, (float) width, (float) height }, trace.withAlpha (0.5f));
    for (int r = 0; r < height; ++r)
    {
        EXPECT_EQ (at (0, r), untouched) << "left guard, row " << r;
        EXPECT_EQ (at (33, r), untouched) << "right guard, row " << r;
    }
}

// Every instruction set this processor runs draws exactly the pixels the build's baseline does:
// fills, strokes of several widths and rectangles, over a noisy picture so that every blend
// shows, in windows of 32 columns. The fill is also compared alone, since the widest stroke
// covers the rows its line crosses.
TEST (TraceRaster, DrawsTheSamePixelsWithEveryInstructionSet)
{
    auto draw = [] (const Line& line, float floorY, uint32_t seed, bool strokes) {
        juce::Random random ((juce::int64) seed);
        std::vector<juce::uint32> pixels ((size_t) width * height);
        for (auto& p : pixels)
            p = 0xff000000u | (juce::uint32) random.nextInt (0x1000000);
        TraceRaster raster;
        const int n = (int) line.x.size();
        raster.reserve (height, n);
        for (int first = 0; first < width; first += 32)
        {
            const TraceRaster::Columns window { pixels.data() + (size_t) first * height, first,
                                                std::min (32, width - first), height };
            raster.fillRect (window, { 60.3f, 3.7f, 97.4f, floorY - 10.1f }, juce::Colours::white.withAlpha (0.09f));
            raster.fillUnder (window, line.x.data(), line.y.data(), n, floorY, trace.withAlpha (0.3f));
            for (const float w : { 0.8f, 1.5f, 3.0f, 6.5f })
                if (strokes)
                    raster.stroke (window, line.x.data(), line.y.data(), n, w, trace.withAlpha (0.35f + 0.1f * w));
        }
        return pixels;
    };
    const auto targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE (targets.empty());
    for (const int points : { 60, 640, 1800 })
        for (uint32_t seed = 1; seed <= 5; ++seed)
        {
            const float floorY = seed == 5 ? 190.0f : 180.25f + 4.5f * (float) seed; // and a floor on a row's edge
            const Line line (points, seed, floorY);
            for (const bool strokes : { false, true })
            {
                hwy::SetSupportedTargetsForTest (HWY_STATIC_TARGET);
                ASSERT_STREQ (TraceRaster::instructionSet(), hwy::TargetName (HWY_STATIC_TARGET));
                const auto baseline = draw (line, floorY, seed, strokes);
                for (const auto target : targets)
                {
                    hwy::SetSupportedTargetsForTest (target);
                    ASSERT_STREQ (TraceRaster::instructionSet(), hwy::TargetName (target));
                    const auto pixels = draw (line, floorY, seed, strokes);
                    const auto at =
                        std::mismatch (baseline.begin(), baseline.end(), pixels.begin()).first - baseline.begin();
                    EXPECT_EQ (at, (long) baseline.size())
                        << hwy::TargetName (target) << ", " << points << " points, seed " << seed
                        << (strokes ? ", all" : ", fill alone") << ": column " << at / height << ", row " << at % height
                        << " differs";
                }
                hwy::SetSupportedTargetsForTest (0);
            }
        }
}
