// Paints the product's views with live readings into PNG files, without a display:
//   screens OUTDIR [name ...]      (no names: every screen)
// A real processor plays a generated mix against a generated reference first, so meters,
// history and waveform show what a session shows.

#include "Screens.h"

#include <iostream>

namespace
{
constexpr double secondsPlayed = 75.0;

std::vector<Shot> allScreens()
{
    std::vector<Shot> all;
    // The usage text and the painting both follow this order.
    for (auto family : { meterScreens, waveformScreens, editorScreens })
        for (auto& screen : family())
            all.push_back (std::move (screen));
    return all;
}

bool write (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream opens an existing file at its end, so without this a second run would
    // append its PNG to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    // Declared before the session and the views, so JUCE's message manager outlives them on every
    // return.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto screens = allScreens();
    if (argc < 2)
    {
        std::cerr << "usage: screens OUTDIR [name ...]\nscreens:";
        for (const auto& s : screens)
            std::cerr << " " << s.name;
        std::cerr << "\n";
        return 2;
    }

    juce::StringArray wanted;
    for (int i = 2; i < argc; ++i)
        wanted.add (argv[i]);
    // An unknown name ends the run with 2 before a folder is made or the mix is played; failures
    // after this return 1.
    for (const auto& name : wanted)
        if (std::none_of (screens.begin(), screens.end(), [&] (const Shot& s) { return s.name == name; }))
        {
            std::cerr << "screens: no screen named " << name << "\n";
            return 2;
        }

    // A relative OUTDIR is taken from the working directory, while an absolute one replaces it.
    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! outDir.createDirectory())
    {
        std::cerr << "screens: cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    LiveSession session;
    juce::String error;
    // play runs only once the reference has loaded, and error holds the reason from whichever step
    // failed.
    if (! session.loadReference (error) || ! session.play (secondsPlayed, error))
    {
        std::cerr << "screens: " << error << "\n";
        return 1;
    }

    for (const auto& screen : screens)
    {
        // The list sets the order even when names are given, so a name passed twice is painted
        // once.
        if (! wanted.isEmpty() && ! wanted.contains (screen.name))
            continue;
        const auto file = outDir.getChildFile (screen.name + ".png");
        if (! write (screen.paint (session), file))
        {
            std::cerr << "screens: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}
