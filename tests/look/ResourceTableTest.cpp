/*
 * Pins the generated BinaryData to a hand-kept table of symbol names, original file names and
 * pixel sizes, then checks the faces that the font helpers return. The same table drives the tests
 * of list order, of lookup by name and of PNG format. A resource that is added, removed, reordered
 * or resized therefore needs the same change in the table.
 */
#include "look/FontOptions.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

namespace
{
struct Resource
{
    const char* name;
    const char* file;
    int width; // 0 for the fonts
    int height;
};

// Rows stand in the order of BinaryData's own list, since they are compared index by index. A
// symbol is the file name without its hyphens and with the dot as an underscore:
// button-defaults-retina.png gives buttondefaultsretina_png. Each retina sheet is twice its 1x
// partner, 280 x 1056 against 560 x 2112.
const Resource table[] = {
    { "FigtreeRegular_ttf", "Figtree-Regular.ttf", 0, 0 },
    { "ManropeMedium_ttf", "Manrope-Medium.ttf", 0, 0 },
    { "panelapproved_png", "panel-approved.png", 3200, 1720 },
    { "panelwideapproved_png", "panel-wide-approved.png", 3600, 880 },
    { "buttonapproved_png", "button-approved.png", 477, 99 },
    { "buttondefaults_png", "button-defaults.png", 280, 1056 },
    { "buttonalternates_png", "button-alternates.png", 280, 1056 },
    { "buttonheaders_png", "button-headers.png", 280, 1056 },
    { "buttonblankcontext_png", "button-blank-context.png", 280, 88 },
    { "buttondefaultsretina_png", "button-defaults-retina.png", 560, 2112 },
    { "buttonalternatesretina_png", "button-alternates-retina.png", 560, 2112 },
    { "buttonheadersretina_png", "button-headers-retina.png", 560, 2112 },
    { "brandapproved_png", "brand-approved.png", 381, 117 },
    { "glassrimapproved_png", "glass-rim-approved.png", 3036, 1028 },
    { "wellapproved_png", "well-approved.png", 1936, 200 },
    { "buttonblankcontextretina_png", "button-blank-context-retina.png", 560, 176 },
};
} // namespace

TEST (ResourceTable, ListsEveryResourceInTableOrder)
{
    // This has to stop the test on a mismatch, because the loop runs to BinaryData's count and
    // indexes the table with it.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) std::size (table));
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], table[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], table[i].file);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (table[i].name), table[i].file);
    }
}

TEST (ResourceTable, FindsEachResourceByNameAndNothingElse)
{
    for (const auto& resource : table)
    {
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (resource.name, size), nullptr) << resource.name;
        EXPECT_GT (size, 0) << resource.name;
    }

    // Near misses: a missing suffix, different case, the original file name in place of the
    // symbol, and one character too many. The lookup must match the whole symbol exactly.
    for (const char* unknown :
         { "", "panelapproved", "PanelApproved_png", "panel-approved.png", "FigtreeRegular_ttf2" })
    {
        // Starting at -1 shows that a failed lookup itself writes 0 to the size rather than
        // leaving it untouched.
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (unknown, size), nullptr) << unknown;
        EXPECT_EQ (size, 0) << unknown;
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (unknown), nullptr) << unknown;
    }
}

TEST (ResourceTable, ImagesAreRgbaPngsOfTheirListedSize)
{
    for (const auto& resource : table)
    {
        if (resource.width == 0)
            continue;
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resource.name, size);
        // Stops before the reads at offsets 24 and 25 if the data is too short to hold them.
        ASSERT_GT (size, 26) << resource.name;
        // The header chunk: 8 bits per channel (byte 24), colour type 6, RGB with alpha (byte 25).
        EXPECT_EQ (std::memcmp (data + 1, "PNG", 3), 0) << resource.name;
        // The offset is the 8-byte signature, 4 bytes each of chunk length and type, then 4 each
        // of width and height: 8 + 8 + 8 = 24.
        EXPECT_EQ (data[24], 8) << resource.name;
        EXPECT_EQ (data[25], 6) << resource.name;

        // Decoding tests the data beyond its header as well: an image that fails to decode is null
        // and has width and height 0, which match no row that gets this far.
        const auto image = juce::ImageCache::getFromMemory (data, size);
        EXPECT_EQ (image.getWidth(), resource.width) << resource.name;
        EXPECT_EQ (image.getHeight(), resource.height) << resource.name;
    }
}

TEST (ResourceTable, FontsAreTheEmbeddedFaces)
{
    // Both are asserted first because the lines below dereference them.
    ASSERT_NE (controlTypeface(), nullptr);
    ASSERT_NE (captionTypeface(), nullptr);
    EXPECT_EQ (controlTypeface()->getName(), "Figtree");
    EXPECT_EQ (controlTypeface()->getStyle(), "Light");
    EXPECT_EQ (captionTypeface()->getName(), "Manrope");
    EXPECT_EQ (captionTypeface()->getStyle(), "Medium");
    // Made once and shared.
    EXPECT_EQ (controlTypeface().get(), controlTypeface().get());
}
