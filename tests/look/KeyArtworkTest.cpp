/*
 * Measures the embedded key artwork pixel by pixel against the rectangles that ApprovedKeys and
 * KeyGeometry declare. sheetImage() turns a sheet and a scale into a decoded image, and
 * edgeAlpha() and strongestChroma() each reduce an area of such an image to one number that a test
 * compares with a limit. Cuts are placed in 1x sheet coordinates, but a cap is placed relative to
 * its own cut, so code that uses both has to move one of them first.
 */
#include "look/ApprovedKeys.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The embedded key artwork itself: what the generator drew into the sheets.
namespace
{
using Sheet = ApprovedKeys::Sheet;

juce::Image sheetImage (Sheet sheet, bool retina)
{
    struct Data
    {
        const char* data;
        int size;
    };
    const auto data = [&]() -> Data {
        switch (sheet)
        {
            case Sheet::alternates:
                return retina
                    ? Data { BinaryData::buttonalternatesretina_png, BinaryData::buttonalternatesretina_pngSize }
                    : Data { BinaryData::buttonalternates_png, BinaryData::buttonalternates_pngSize };
            case Sheet::headers:
                return retina ? Data { BinaryData::buttonheadersretina_png, BinaryData::buttonheadersretina_pngSize }
                              : Data { BinaryData::buttonheaders_png, BinaryData::buttonheaders_pngSize };
            // Leaves the switch for the return below it, so the lambda yields a value on this path
            // too.
            case Sheet::defaults: break;
        }
        return retina ? Data { BinaryData::buttondefaultsretina_png, BinaryData::buttondefaultsretina_pngSize }
                      : Data { BinaryData::buttondefaults_png, BinaryData::buttondefaults_pngSize };
    }();
    // ImageCache keys the decoded image on the data's address, so the repeated calls in the tests
    // need not decode the same PNG each time.
    return juce::ImageCache::getFromMemory (data.data, data.size);
}

// The highest alpha on the outermost ring of pixels of an area.
int edgeAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int highest = 0;
    // getRight() and getBottom() lie one past the area, hence the - 1 for the last column and row.
    // Corner pixels are read by both loops, which does no harm to a maximum.
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y : { area.getY(), area.getBottom() - 1 })
            highest = juce::jmax (highest, (int) image.getPixelAt (x, y).getAlpha());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x : { area.getX(), area.getRight() - 1 })
            highest = juce::jmax (highest, (int) image.getPixelAt (x, y).getAlpha());
    return highest;
}

// The strongest colour among the opaque pixels of an area: the spread of its channels.
int strongestChroma (const juce::Image& image, juce::Rectangle<int> area)
{
    int strongest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Pixels are stored premultiplied, so the colour read back from a partly transparent
            // one is rounded and could show a false spread. An area without opaque pixels gives 0.
            if (p.getAlpha() < 255)
                continue;
            // For example (164, 203, 213) has a spread of 213 - 164 = 49, while a pure grey has 0.
            const int channels[] = { p.getRed(), p.getGreen(), p.getBlue() };
            strongest = juce::jmax (
                strongest, *std::max_element (channels, channels + 3) - *std::min_element (channels, channels + 3));
        }
    }
    return strongest;
}
} // namespace

TEST (KeyArtwork, CapsLieInsideTheEdgeFade)
{
    for (const auto& k : ApprovedKeys::keys)
    {
        // The cut is moved to the origin because the cap is measured from the cut's corner.
        // reduced() then takes the fade off all four sides, and the cap has to fit in what is
        // left.
        const auto cut = ApprovedKeys::cutFor (k).withPosition (0, 0);
        EXPECT_TRUE (cut.reduced (KeyGeometry::edgeFade).contains (ApprovedKeys::capFor (k))) << k.name;
    }
}

TEST (KeyArtwork, CutsFadeToNothingAtTheirEdges)
{
    // A cut drawn straight onto the panel at the reference size shows no border, lit or not.
    for (const bool retina : { false, true })
    {
        const int scale = retina ? 2 : 1;
        for (const auto sheet : { Sheet::defaults, Sheet::alternates, Sheet::headers })
        {
            const auto image = sheetImage (sheet, retina);
            for (const auto& k : ApprovedKeys::keys)
                EXPECT_EQ (edgeAlpha (image, ApprovedKeys::cutFor (k) * scale), 0)
                    << k.name << " in sheet " << (int) sheet << (retina ? " at 2x" : "");
        }

        const auto blank = retina ? juce::ImageCache::getFromMemory (BinaryData::buttonblankcontextretina_png,
                                                                     BinaryData::buttonblankcontextretina_pngSize)
                                  : juce::ImageCache::getFromMemory (BinaryData::buttonblankcontext_png,
                                                                     BinaryData::buttonblankcontext_pngSize);
        EXPECT_EQ (edgeAlpha (blank, KeyGeometry::blankKeyArea * scale), 0) << "blank key " << scale;
        EXPECT_EQ (edgeAlpha (blank, KeyGeometry::wellArea * scale), 0) << "well " << scale;
    }
}

TEST (KeyArtwork, OnlyLitKeysShowTheirColour)
{
    // The keys with a colour of their own keep only a trace of it while unlit.
    for (const char* name : { "AMIX", "BREFERENCE", "MONO", "SIDES", "REF1", "REF2", "REF3" })
    {
        const auto& k = *ApprovedKeys::key (name);
        // Adding the cut's position takes the cap from cut coordinates to sheet coordinates, where
        // the pixels are read. No scale is needed, as both states are read from the 1x sheets.
        const auto cap = ApprovedKeys::capFor (k) + ApprovedKeys::cutFor (k).getPosition();
        const auto unlit = strongestChroma (sheetImage (ApprovedKeys::sheetFor (k, false), false), cap);
        const auto lit = strongestChroma (sheetImage (ApprovedKeys::sheetFor (k, true), false), cap);
        // The gap between 40 and 60 keeps the two states clearly apart: a key whose spread was 50
        // in both would fail both checks.
        EXPECT_LE (unlit, 40) << name;
        EXPECT_GE (lit, 60) << name;
    }
}
