#include "KeySheets.h"

#include "KeyArt.h"
#include "look/ApprovedKeys.h"

#include <cmath>

namespace
{
constexpr int sheetWidth = 280;

// The cap of a key inside its cut, on whole points: the paint rules place the cut so that
// the cap lands exactly on its button.
juce::Rectangle<int> capInCut (const ApprovedKeys::Key& k)
{
    const int left = (int) std::floor (k.x - k.width / 2.0f - 7.0f);
    return { (int) std::round (k.x - k.width / 2.0f) - left, 7, (int) std::round (k.width), 31 };
}
} // namespace

bool KeySheets::isLit (const char* keyName, bool defaultOn, Look look)
{
    const juce::String name (keyName);
    switch (look)
    {
        case Look::headers: return true;
        case Look::defaults: return defaultOn;
        case Look::alternates: break;
    }
    // Fit is a plain action and Simple is drawn from this sheet only while it is off.
    if (name == "FIT" || name == "SIMPLE")
        return false;
    return ! defaultOn;
}

juce::Image KeySheets::sheet (Look look, int scale, juce::Typeface::Ptr controlFace)
{
    const float s = (float) scale;
    const int rowPixels = ApprovedKeys::rowHeight * scale;
    juce::Image sheet (juce::Image::ARGB, sheetWidth * scale, rowPixels * (int) ApprovedKeys::keys.size(), true);
    juce::Graphics g (sheet);

    for (const auto& k : ApprovedKeys::keys)
    {
        const int row = ApprovedKeys::rowOf (k);
        const auto cut = ApprovedKeys::cutFor (k);
        juce::Image cell (juce::Image::ARGB, cut.getWidth() * scale, rowPixels, true);
        KeyArt::paintKey (cell, capInCut (k), s, KeyArt::styleFor (k.name), isLit (k.name, k.defaultOn, look),
                          controlFace, (juce::uint32) (101 + row));
        g.drawImageAt (cell, 0, row * rowPixels);
    }
    return sheet;
}

juce::Image KeySheets::blankContext()
{
    juce::Image image (juce::Image::ARGB, sheetWidth, 2 * ApprovedKeys::rowHeight, true);

    juce::Image key (juce::Image::ARGB, 167, ApprovedKeys::rowHeight, true);
    KeyArt::paintBlank (key, { 7, 7, 153, 31 }, 1.0f, 71);
    juce::Image well (juce::Image::ARGB, 260, ApprovedKeys::rowHeight, true);
    KeyArt::paintWell (well, { 7, 7, 246, 31 }, 1.0f, 73);

    juce::Graphics g (image);
    g.drawImageAt (key, 0, 0);
    g.drawImageAt (well, 0, ApprovedKeys::rowHeight);
    return image;
}
