// Draws the plug-in's artwork into a folder, as PNG files of fixed size:
//   PelinquartArtwork <output folder> <control font .ttf> <caption font .ttf>
// The output depends only on the fonts, so every build draws the same pixels.

#include "KeySheets.h"
#include "Surfaces.h"

#include <functional>
#include <iostream>

namespace
{
// Gives null when the file cannot be read; main tests for that before anything is drawn.
juce::Typeface::Ptr loadFace (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

bool write (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file starts at its end, so without the delete a second run
    // would append the new PNG after the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // The open is tested first, so nothing is encoded into a stream that failed to open.
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    // The program's own name counts as one, so three real arguments make 4. Wrong usage exits with
    // 2, a failure while running with 1.
    if (argc != 4)
    {
        std::cerr << "usage: PelinquartArtwork <output folder> <control font> <caption font>\n";
        return 2;
    }

    // Relative paths start from the working directory; getChildFile takes an absolute path as it
    // stands.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto control = loadFace (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const auto caption = loadFace (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    // The tests run left to right, so a bad font ends the run before the folder is created. A
    // folder that already exists counts as success.
    if (control == nullptr || caption == nullptr || ! folder.createDirectory())
    {
        std::cerr << "PelinquartArtwork: cannot read the fonts or create " << argv[1] << "\n";
        return 1;
    }

    using Look = KeySheets::Look;
    // Each entry holds a function, not an image, so a picture is drawn only when the loop below
    // reaches it. The entries that capture by reference use the two typefaces, which must outlive
    // this table. The retina entries repeat a sheet at scale 2.
    const std::pair<const char*, std::function<juce::Image()>> files[] = {
        { "panel-approved.png", [] { return Surfaces::panel (3200, 1720, 11); } },
        { "panel-wide-approved.png", [] { return Surfaces::panel (3600, 880, 13); } },
        { "button-approved.png", [] { return Surfaces::button (477, 99); } },
        { "button-defaults.png", [&] { return KeySheets::sheet (Look::defaults, 1, control); } },
        { "button-alternates.png", [&] { return KeySheets::sheet (Look::alternates, 1, control); } },
        { "button-headers.png", [&] { return KeySheets::sheet (Look::headers, 1, control); } },
        { "button-blank-context.png", [] { return KeySheets::blankContext (1); } },
        { "button-defaults-retina.png", [&] { return KeySheets::sheet (Look::defaults, 2, control); } },
        { "button-alternates-retina.png", [&] { return KeySheets::sheet (Look::alternates, 2, control); } },
        { "button-headers-retina.png", [&] { return KeySheets::sheet (Look::headers, 2, control); } },
        { "brand-approved.png", [&] { return Surfaces::brand (381, 117, caption, control); } },
        { "glass-rim-approved.png", [] { return Surfaces::glassRim (3036, 1028); } },
        { "well-approved.png", [] { return Surfaces::waveformWell (1936, 200, 17); } },
        { "button-blank-context-retina.png", [] { return KeySheets::blankContext (2); } },
    };

    for (const auto& [name, draw] : files)
    {
        // The first failure ends the run; files written before it stay in the folder.
        if (! write (draw(), folder.getChildFile (name)))
        {
            std::cerr << "PelinquartArtwork: cannot write " << name << "\n";
            return 1;
        }
    }
    return 0;
}
