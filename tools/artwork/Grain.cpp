/*
 * Makes repeatable noise and lays it over an image. A hash of pixel position and seed gives white
 * noise; blurring that noise gives soft mottling or long streaks, and apply adds the three layers
 * to the colour channels. No state is kept between calls, so the result depends only on the image
 * size, its pixels and the recipe. The blur also serves the soft shadows, which pass in their own
 * field of values.
 */
#include "Grain.h"

#include <cmath>

namespace
{
// Gaussian weights out to three sigma on each side: sigma 0.6 gives radius 2 and 5 weights, sigma
// 40 gives radius 120 and 241. Sigma must not be zero, as it is divided by.
std::vector<float> kernel (float sigma)
{
    const int radius = juce::jmax (1, (int) std::ceil (3.0f * sigma));
    std::vector<float> weights ((size_t) (2 * radius + 1));
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i)
        sum += weights[(size_t) (i + radius)] = std::exp (-(float) (i * i) / (2.0f * sigma * sigma));
    // With a sum of one, the blur keeps the level of a flat area.
    for (auto& w : weights)
        w /= sum;
    return weights;
}

// One line of `count` values, `stride` apart, blurred from `in` into `out`.
void blurLine (const float* in, float* out, int count, int stride, const std::vector<float>& weights)
{
    const int radius = (int) weights.size() / 2;
    for (int i = 0; i < count; ++i)
    {
        float sum = 0.0f;
        // The range of k is cut at both ends of the line: at i = 0 with radius 2 it runs from 0 to
        // 2. Values beyond the ends count as zero and the weights are not rescaled, so a flat line
        // fades towards its ends.
        for (int k = juce::jmax (-radius, -i); k <= juce::jmin (radius, count - 1 - i); ++k)
            sum += weights[(size_t) (k + radius)] * in[(i + k) * stride];
        out[i * stride] = sum;
    }
}

// White noise blurred to the given grain size and scaled back to unit deviation.
std::vector<float> noiseField (int w, int h, float sigmaX, float sigmaY, juce::uint32 seed)
{
    std::vector<float> field ((size_t) (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            field[(size_t) (y * w + x)] = Grain::hash (x, y, seed);
    Grain::blur (field, w, h, sigmaX, sigmaY);

    double sum = 0.0;
    for (auto v : field)
        sum += (double) v * v;
    // Blurring averages the noise and shrinks its swing; this brings the root mean square back to
    // 1, so a recipe's strengths mean the same at any grain size. The floor avoids dividing by
    // zero when the field is all zeros.
    const auto scale = (float) (1.0 / std::sqrt (juce::jmax (1.0e-12, sum / (double) field.size())));
    for (auto& v : field)
        v *= scale;
    return field;
}
} // namespace

float Grain::hash (int x, int y, juce::uint32 seed)
{
    // A small integer mix (after the "lowbias32" finaliser): cheap, well spread, portable.
    auto h = (juce::uint32) x * 0x8da6b343u ^ (juce::uint32) y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    // The shifts fold high bits into the low ones, which a multiplication alone cannot do, since
    // it carries only upwards.
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    // Only the low 24 bits count, which a float holds exactly: 0 gives -1 and 0x7fffff gives 0.
    return (float) (h & 0xffffffu) / (float) 0x7fffff - 1.0f;
}

// The field must hold width times height values, row by row. A sigma of zero or less leaves that
// axis alone.
void Grain::blur (std::vector<float>& field, int width, int height, float sigmaX, float sigmaY)
{
    std::vector<float> scratch (field.size());
    if (sigmaX > 0.0f)
    {
        const auto weights = kernel (sigmaX);
        for (int y = 0; y < height; ++y)
            blurLine (field.data() + y * width, scratch.data() + y * width, width, 1, weights);
        // blurLine reads neighbours of the value it writes, so it cannot work in place; the swap
        // makes the result the input of the next pass.
        field.swap (scratch);
    }
    if (sigmaY > 0.0f)
    {
        const auto weights = kernel (sigmaY);
        for (int x = 0; x < width; ++x)
            blurLine (field.data() + x, scratch.data() + x, height, width, weights);
        field.swap (scratch);
    }
}

void Grain::apply (juce::Image& image, const Recipe& recipe)
{
    const int w = image.getWidth(), h = image.getHeight();
    // The seed offsets keep the mottling and the streaks from following the same hash values as
    // the fine speckle.
    const auto coarse = noiseField (w, h, recipe.cell / 2.0f, recipe.cell / 2.0f, recipe.seed + 7);
    // Streaks: long along the row, a pixel or so across.
    const auto brushed = noiseField (w, h, 40.0f, 0.6f, recipe.seed + 13);

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // The cast needs an ARGB image, whose colour channels are stored already multiplied by
            // alpha.
            auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const int alpha = p->getAlpha();
            if (alpha == 0)
                continue;

            const auto i = (size_t) (y * w + x);
            const float level =
                recipe.fine * hash (x, y, recipe.seed) + recipe.coarse * coarse[i] + recipe.brushed * brushed[i];
            // Scaled like the stored colours: a level of 4 at alpha 128 becomes a shift of 2.
            const int delta = (int) std::lround (level * (float) alpha / 255.0f);
            auto shift = [alpha, delta] (juce::uint8 c) {
                // A premultiplied channel may not exceed its alpha, so alpha is the upper limit,
                // not 255.
                return (juce::uint8) juce::jlimit (0, alpha, (int) c + delta);
            };
            p->setARGB ((juce::uint8) alpha, shift (p->getRed()), shift (p->getGreen()), shift (p->getBlue()));
        }
    }
}
