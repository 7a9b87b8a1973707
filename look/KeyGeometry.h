#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// Where the key artwork lies, in single-resolution sheet pixels (design points). The artwork
// generator draws the sheets to this geometry and ApprovedKeys cuts and places them by it, so
// that every cap lands exactly on its button.
namespace KeyGeometry
{
constexpr int rowHeight = 44; // one key per sheet row
constexpr int sheetWidth = 280;
constexpr float margin = 7.0f; // room for shadow and glow on either side of a cap
constexpr int capTop = 7;
constexpr int capHeight = 31;
constexpr int shortestKey = 28; // a lower button takes the narrow form, sized to itself
// The shadow and glow around a cap fade out within this many points of its cut's edges, so
// that a cut drawn straight onto the panel shows no border; every cap lies further inside.
constexpr int edgeFade = 5;

// The lamp: 24 points below the cap's top, 3 high, just over half the cap's width.
constexpr int lampTop = 24;
constexpr int lampHeight = 3;
constexpr float lampShare = 0.54f;

// The blank-context image: the blank key in its first row, the combo-box well in its second.
const juce::Rectangle<int> blankKeyArea { 0, 0, 167, rowHeight };
const juce::Rectangle<int> wellArea { 0, rowHeight, 260, rowHeight };

// The left edge of the cut of a key centred at x, in the reference window.
inline int cutLeft (float x, float width)
{
    return (int) std::floor (x - width / 2.0f - margin);
}

inline int cutWidth (float x, float width)
{
    return (int) std::ceil (x + width / 2.0f + margin) - cutLeft (x, width);
}

// The cap inside its cut, on whole points.
inline juce::Rectangle<int> capInCut (float x, float width)
{
    return { (int) std::round (x - width / 2.0f) - cutLeft (x, width), capTop, (int) std::round (width), capHeight };
}

// The cap inside an area of the blank-context image, with the same margins.
inline juce::Rectangle<int> capInArea (juce::Rectangle<int> area)
{
    return { (int) margin, capTop, area.getWidth() - 2 * (int) margin, capHeight };
}

// The lamp of a cap, on whole points so that it is as crisp as the cap's edges.
inline juce::Rectangle<int> lampIn (juce::Rectangle<int> cap)
{
    const int width = (int) std::round (lampShare * (float) cap.getWidth());
    const int left = (int) std::round ((float) cap.getX() + (float) cap.getWidth() / 2.0f - (float) width / 2.0f);
    return { left, cap.getY() + lampTop, width, lampHeight };
}
} // namespace KeyGeometry
