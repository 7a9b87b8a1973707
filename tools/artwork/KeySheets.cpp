/*
 * Builds the sprite sheets by painting every key of the key table into a cell of its own and
 * copying the cell to its row. The look decides through isLit whether a key is painted lit;
 * geometry, style and grain seed do not depend on it, so the sheets line up row for row. The
 * blank-context image is put together in the same way from one blank cap and one slot.
 */
#include "KeySheets.h"

#include "KeyArt.h"
#include "look/ApprovedKeys.h"

bool KeySheets::isLit (const char* keyName, bool defaultOn, Look look)
{
    // As a String the name is compared by its text; two char pointers would be compared by
    // address.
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
    const int rowPixels = KeyGeometry::rowHeight * scale;
    juce::Image sheet (juce::Image::ARGB, KeyGeometry::sheetWidth * scale, rowPixels * (int) ApprovedKeys::keys.size(),
                       true);
    juce::Graphics g (sheet);

    for (const auto& k : ApprovedKeys::keys)
    {
        const int row = ApprovedKeys::rowOf (k);
        const auto cut = ApprovedKeys::cutFor (k);
        juce::Image cell (juce::Image::ARGB, cut.getWidth() * scale, rowPixels, true);
        // The seed follows the row, so neighbouring keys differ in grain while one key keeps its
        // grain across the looks.
        KeyArt::paintKey (cell, ApprovedKeys::capFor (k), s, KeyArt::styleFor (k.name),
                          isLit (k.name, k.defaultOn, look), controlFace, (juce::uint32) (101 + row));
        // Cells start at the left edge, and a row stays transparent to the right of a narrower
        // one. The cell's bounds also keep a key's glow out of the next row.
        g.drawImageAt (cell, 0, row * rowPixels);
    }
    return sheet;
}

juce::Image KeySheets::blankContext (int scale)
{
    using namespace KeyGeometry;
    const float s = (float) scale;
    juce::Image image (juce::Image::ARGB, sheetWidth * scale, 2 * rowHeight * scale, true);

    juce::Image key (juce::Image::ARGB, blankKeyArea.getWidth() * scale, rowHeight * scale, true);
    KeyArt::paintBlank (key, capInArea (blankKeyArea), s, 71);
    juce::Image well (juce::Image::ARGB, wellArea.getWidth() * scale, rowHeight * scale, true);
    KeyArt::paintWell (well, capInArea (wellArea), s, 73);

    juce::Graphics g (image);
    // The areas are in design points, so their positions need the scale just as the sizes do.
    g.drawImageAt (key, blankKeyArea.getX() * scale, blankKeyArea.getY() * scale);
    g.drawImageAt (well, wellArea.getX() * scale, wellArea.getY() * scale);
    return image;
}
