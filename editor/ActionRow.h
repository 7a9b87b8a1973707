#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the waveform and the main actions (Load, Match, Safe compare) sit in the row under the
// spectrum. The actions stay at every width: where the full keys do not fit, the waveform
// narrows and the keys take their narrow forms; Safe compare gives way first.
struct ActionRow
{
    juce::Rectangle<int> waveform, load, match, safe; // safe is empty where it gives way
    bool full = false;                                // the keys at their full artwork widths

    // left and right bound the row; y and height are the waveform's.
    static ActionRow lay (int left, int right, int y, int height);
};

// The simple view's title strip: the A/B, Load and Match keys after the title, then the words
// that say which side is heard.
struct SimpleStrip
{
    juce::Rectangle<int> a, b, load, match, hearing;

    // right is where the header links begin.
    static SimpleStrip lay (int width, int right);
};
