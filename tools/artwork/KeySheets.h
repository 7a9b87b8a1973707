#pragma once

#include <juce_graphics/juce_graphics.h>

// The key sprite sheets (one 44-point row per key, in the key table's order) and the
// blank-context image with the blank key and the combo-box well.
class KeySheets
{
public:
    enum class Look
    {
        defaults,   // every key in its default state
        alternates, // every key in the opposite one, except the header keys' unlit look
        headers     // every key lit
    };

    static bool isLit (const char* keyName, bool defaultOn, Look);
    static juce::Image sheet (Look, int scale, juce::Typeface::Ptr controlFace);
    static juce::Image blankContext (int scale);
};
