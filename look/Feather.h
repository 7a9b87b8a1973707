#pragma once

#include <juce_graphics/juce_graphics.h>

// A copy of an image whose alpha falls smoothly to zero within radius pixels of its edges:
// each pixel at distance d < radius from the nearest edge keeps t^2 (3 - 2t) of its alpha,
// with t = d / radius. The edge pixels become transparent, so the image sits on any
// background without a visible border.
juce::Image featherEdges (const juce::Image&, int radius);
