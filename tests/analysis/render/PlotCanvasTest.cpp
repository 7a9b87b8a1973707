#include "analysis/render/PlotCanvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Opaque and different at every pixel, so that a pixel put in the wrong place shows.
juce::uint32 pattern (int x, int y)
{
    return 0xff000000u | (juce::uint32) ((x * 40503 + y * 2654435761u) & 0xffffffu);
}

juce::uint32 drawn (juce::uint32 kept)
{
    return kept ^ 0x00a5c35au;
}
} // namespace

// Every pixel a block draws lands where it belongs in the picture, and nothing outside the plot's
// region changes: at sizes whose rows and columns do not come in fours or whole blocks, with
// more or fewer blocks than are written back at once, in three-byte RGB and four-byte ARGB
// pictures alike.
TEST (PlotCanvas, WritesEveryBlockBackInPlace)
{
    const juce::Rectangle<int> sizes[] = { { 1100, 500 }, { 601, 203 }, { 97, 13 }, { 40, 9 }, { 300, 120 } };
    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
        for (const auto size : sizes)
        {
            SCOPED_TRACE (size.toString() + (format == juce::Image::RGB ? " RGB" : " ARGB"));
            PlotCanvas canvas (100, format);
            const juce::Rectangle<float> plot (11.0f, 3.0f, (float) size.getWidth() - 17.0f,
                                               (float) size.getHeight() - 7.0f);
            ASSERT_TRUE (canvas.fit (size.getWidth(), size.getHeight(), 1.0f, plot));
            auto& layer = canvas.layer();
            for (int y = 0; y < layer.getHeight(); ++y)
                for (int x = 0; x < layer.getWidth(); ++x)
                    layer.setPixelAt (x, y, juce::Colour (pattern (x, y)));
            canvas.keepLayer();

            const auto origin = canvas.origin().toInt();
            for (int b = 0; b < canvas.blocks(); ++b)
            {
                const auto block = canvas.beginBlock (b);
                for (int c = 0; c < block.width; ++c)
                    for (int r = 0; r < block.height; ++r)
                    {
                        auto& pixel = block.pixels[(size_t) c * (size_t) block.height + (size_t) r];
                        ASSERT_EQ (pixel, pattern (origin.x + block.first + c, origin.y + r));
                        pixel = drawn (pixel);
                    }
                canvas.endBlock (block);
            }

            const auto region = plot.getSmallestIntegerContainer().expanded (3).getIntersection (size);
            int wrong = 0;
            for (int y = 0; y < layer.getHeight(); ++y)
                for (int x = 0; x < layer.getWidth(); ++x)
                {
                    const auto expected = region.contains (x, y) ? drawn (pattern (x, y)) : pattern (x, y);
                    wrong += layer.getPixelAt (x, y).getARGB() != expected ? 1 : 0;
                }
            EXPECT_EQ (wrong, 0);
        }
}

// The canvas keeps the format it is asked for in a software image, whatever the platform's native
// images are, and traces drawn through it come out the same in an RGB and an ARGB picture.
TEST (PlotCanvas, PaintsTheSamePictureInRgbAndArgb)
{
    constexpr int width = 203, height = 117;
    const juce::Rectangle<float> plot (9.0f, 5.0f, 185.0f, 104.0f);
    juce::Random random (5);
    std::vector<float> x, y;
    for (float at = 9.0f; at < 194.0f; at += 0.7f * random.nextFloat())
    {
        x.push_back (at);
        y.push_back (5.0f + 104.0f * random.nextFloat());
    }
    auto paint = [&] (juce::Image::PixelFormat format) {
        PlotCanvas canvas ((int) x.size(), format);
        canvas.fit (width, height, 1.0f, plot);
        EXPECT_EQ (canvas.layer().getFormat(), format);
        EXPECT_EQ (juce::Image::BitmapData (canvas.layer(), juce::Image::BitmapData::readOnly).pixelStride,
                   format == juce::Image::RGB ? 3 : 4);
        {
            juce::Graphics g (canvas.layer());
            g.fillAll (juce::Colour (0xff1d2a30));
            g.setColour (juce::Colour (0xff7f9aa8));
            g.drawRect (plot, 1.5f);
        }
        canvas.keepLayer();
        const auto origin = canvas.origin();
        std::vector<float> px (x.size()), py (y.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            px[i] = x[i] - origin.x;
            py[i] = y[i] - origin.y;
        }
        for (int b = 0; b < canvas.blocks(); ++b)
        {
            const auto block = canvas.beginBlock (b);
            canvas.raster().fillUnder (block, px.data(), py.data(), (int) px.size(), 104.0f, juce::Colour (0x665ab4f0));
            canvas.raster().stroke (block, px.data(), py.data(), (int) px.size(), 1.5f, juce::Colour (0xfff0b45a));
            canvas.endBlock (block);
        }
        juce::Image shown (juce::Image::ARGB, width, height, true);
        juce::Graphics g (shown);
        canvas.draw (g);
        return shown;
    };
    const auto rgb = paint (juce::Image::RGB), argb = paint (juce::Image::ARGB);
    int different = 0, traced = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            different += rgb.getPixelAt (c, r) != argb.getPixelAt (c, r) ? 1 : 0;
            traced += rgb.getPixelAt (c, r) != juce::Colour (0xff1d2a30) ? 1 : 0;
        }
    EXPECT_EQ (different, 0);
    EXPECT_GT (traced, width * height / 4); // the traces were drawn at all
}
