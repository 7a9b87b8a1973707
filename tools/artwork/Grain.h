#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Deterministic surface texture: the same seed gives the same pixels on every machine.
class Grain
{
public:
    struct Recipe
    {
        float fine = 0.0f;    // per-pixel speckle, in 8-bit levels
        float coarse = 0.0f;  // soft mottling about `cell` pixels across
        float brushed = 0.0f; // long horizontal streaks
        float cell = 6.0f;
        juce::uint32 seed = 1;
    };

    // A value in [-1, 1] for one pixel.
    static float hash (int x, int y, juce::uint32 seed);

    // Gaussian blur of a width x height field of values, separately along each axis.
    static void blur (std::vector<float>& field, int width, int height, float sigmaX, float sigmaY);

    // Lightens or darkens every pixel by the recipe's noise, in proportion to its alpha.
    static void apply (juce::Image&, const Recipe&);
};
