#include "analysis/render/PlotCanvas.h"

#include <gtest/gtest.h>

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
// region changes: at sizes whose rows and columns do not come in fours or whole blocks, and with
// more or fewer blocks than are written back at once.
TEST (PlotCanvas, WritesEveryBlockBackInPlace)
{
    const juce::Rectangle<int> sizes[] = { { 1100, 500 }, { 601, 203 }, { 97, 13 }, { 40, 9 }, { 300, 120 } };
    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        PlotCanvas canvas (100);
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
