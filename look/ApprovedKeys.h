#pragma once

#include "look/KeyGeometry.h"

#include <array>
#include <map>

namespace juce
{
class ComboBox;
class Component;
class TextButton;
} // namespace juce

// The image artwork of the main window's principal keys and of the preset well. The keys
// are cut from sprite sheets laid out for a reference window of 1600 x 860 points; at any
// other size each cut is feathered so that it sits softly on the background.
class ApprovedKeys
{
public:
    struct Key
    {
        const char* name; // the button text in capitals without spaces
        float x;          // centre in the reference window
        float y;
        float width;
        bool defaultOn; // the default sheet shows the key lit
    };

    // In sheet row order: row i covers sheet pixels 44 i to 44 i + 43.
    static constexpr std::array<Key, 24> keys { {
        { "AMIX", 365.0f, 61.0f, 100.0f, true },
        { "BREFERENCE", 489.0f, 61.0f, 138.0f, false },
        { "SAVE", 926.0f, 61.0f, 62.0f, false },
        { "STEREO", 1055.0f, 61.0f, 76.0f, true },
        { "MONO", 1147.0f, 61.0f, 76.0f, false },
        { "SIDES", 1239.0f, 61.0f, 76.0f, false },
        { "SIMPLE", 1368.0f, 61.0f, 92.0f, false },
        { "FIT", 1461.0f, 61.0f, 70.0f, false },
        { "RESTORE", 1461.0f, 61.0f, 70.0f, false },
        { "FULL", 123.285f, 645.0f, 154.57f, true },
        { "SUB", 305.52335f, 645.0f, 154.57f, false },
        { "BASS", 487.76166f, 645.0f, 154.57f, false },
        { "LOWMID", 670.0f, 645.0f, 154.57f, false },
        { "MID", 852.23834f, 645.0f, 154.57f, false },
        { "PRESENCE", 1034.4767f, 645.0f, 154.57f, false },
        { "PRES", 1034.4767f, 645.0f, 154.57f, false },
        { "AIR", 1216.715f, 645.0f, 154.57f, false },
        { "RESETMETERS", 1424.0f, 645.0f, 140.0f, false },
        { "REF1", 94.0f, 704.0f, 64.0f, true },
        { "REF2", 170.0f, 704.0f, 64.0f, false },
        { "REF3", 246.0f, 704.0f, 64.0f, false },
        { "LOAD", 1067.0f, 730.0f, 70.0f, false },
        { "MATCHREFTOMIX", 1243.25f, 730.0f, 209.0f, true },
        { "SAFECOMPARE", 1453.0f, 730.0f, 137.0f, false },
    } };

    // The sprite sheets; the values are the sheet codes of the sprite cache.
    enum class Sheet
    {
        defaults = 0,
        alternates = 2,
        headers = 4
    };

    ApprovedKeys();

    // The key whose name is the label in capitals without spaces, or null.
    static const Key* key (const juce::String& label);

    // Marks a button for artwork when it has a key and is neither text-only nor a segment.
    static bool attach (juce::TextButton&);

    void ensureRetina();

    // A copy whose alpha falls smoothly to zero within radius pixels of the edges.
    static juce::Image feather (const juce::Image&, int radius);

    // Both paint in the coordinates of the control's parent.
    void paint (juce::Graphics&, juce::TextButton&);
    void paintWell (juce::Graphics&, juce::ComboBox&);

    // Inline, so that the artwork generator draws its sheets to the same geometry.
    static int rowOf (const Key& k) { return (int) (&k - keys.data()); }

    // The key's cut in a single-resolution sheet: the key with its margin on either side.
    static juce::Rectangle<int> cutFor (const Key& k)
    {
        return { 0, KeyGeometry::rowHeight * rowOf (k), KeyGeometry::cutWidth (k.x, k.width), KeyGeometry::rowHeight };
    }

    // The key's cap inside its cut.
    static juce::Rectangle<int> capFor (const Key& k) { return KeyGeometry::capInCut (k.x, k.width); }

    // The key's lamp in a single-resolution sheet.
    static juce::Rectangle<int> lampFor (const Key& k)
    {
        return KeyGeometry::lampIn (capFor (k)) + cutFor (k).getPosition();
    }

    static bool isNarrow (const Key&, int buttonWidth);
    // Whether the key's lamp is on: its toggle state; always for "Restore"; never for "Fit" or
    // while the button is disabled.
    static bool isLit (const Key&, bool on, bool enabled);
    static Sheet sheetFor (const Key&, bool lit);
    // Where the cut lands for a button of normal width, in its parent's coordinates.
    static juce::Rectangle<float> placement (const Key&, juce::Rectangle<int> button);

    bool hasRetina() const { return defaultSheetRetina.isValid(); }
    size_t cachedCuts() const { return spriteCache.size(); }

private:
    void paintNarrow (juce::Graphics&, juce::TextButton&, const Key&, bool lit, float opacity, bool retina);
    const juce::Image& sheetImage (Sheet, bool retina) const;
    // A region of the blank-context image, feathered on first use into cache.
    const juce::Image& feathered (juce::Image& cache, juce::Rectangle<int> area, bool retina);
    const juce::Image& featheredCut (Sheet, bool retina, const Key&, juce::Rectangle<int> cut);

    juce::Image blankContext, defaultSheet, alternateSheet, headerSheet;
    juce::Image defaultSheetRetina, alternateSheetRetina, headerSheetRetina, blankContextRetina;
    juce::Image featheredBlank, featheredWell, featheredBlankRetina, featheredWellRetina;
    std::map<int, juce::Image> spriteCache;
};
