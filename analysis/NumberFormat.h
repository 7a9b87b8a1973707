#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// A number as printf's %g prints it, the analyser's "general format": up to six significant
// digits, no trailing zeros, no decimal point for whole numbers (50, 20000, 441.371, 1234.57).
inline juce::String generalFormat (double v)
{
    char text[32];
    std::snprintf (text, sizeof text, "%g", v);
    return text;
}
