// Paints the analyser as the editor shows it, from a mix and a reference played through the
// processor, in every view at a large and a small size, with peak hold and a band solo. The
// pictures land in spectrum-pictures/ beside the test program, for looking at.

#include "SpectrumTesting.h"

namespace
{
// Programme-like audio: pink noise with a bass line and a chord, wider on top for the reference.
juce::AudioBuffer<float> programme (double rate, double seconds, bool brighter, uint32_t seed)
{
    // The second noise has its own seed, so it is not a copy of the first. It is added to the left
    // channel and subtracted from the right below, which cancels in their sum and widens the
    // stereo image.
    auto audio = fixtures::pinkNoise (rate, seconds, 0.25f, seed);
    auto side = fixtures::pinkNoise (rate, seconds, 0.08f, seed + 100);
    // The gain is a linear factor: 2.5 lifts the top by about 8 dB, 0.8 lowers it by about 2 dB.
    auto shelf = juce::dsp::IIR::Coefficients<float>::makeHighShelf (rate, 3000.0, 0.7f, brighter ? 2.5f : 0.8f);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Each channel gets its own filter, since a filter carries state from sample to sample;
        // the coefficients are shared.
        juce::dsp::IIR::Filter<float> filter (shelf);
        auto* d = audio.getWritePointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / rate;
            const double tone = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t)
                + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                + 0.03 * std::sin (juce::MathConstants<double>::twoPi * 660.0 * t);
            // The tones are added after the shelf, so they are the same in both programmes and
            // both channels.
            d[i] = filter.processSample (d[i] + (ch == 0 ? 1.0f : -1.0f) * side.getSample (0, i)) + (float) tone;
        }
    }
    return audio;
}

// Counts pixels whose three channel differences sum to less than 30: 9 off in each channel counts,
// 10 off in each does not. Strongly blended edge pixels therefore drop out.
int tracePixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            count += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                        + std::abs (p.getBlue() - colour.getBlue())
                    < 30
                ? 1
                : 0;
        }
    return count;
}
} // namespace

TEST (SpectrumPictures, EveryViewAtBothSizesWithHoldAndSolo)
{
    const auto outFolder =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("spectrum-pictures");
    outFolder.createDirectory();
    auto save = [&] (const juce::Image& image, const juce::String& name) {
        const auto file = outFolder.getChildFile (name + ".png");
        // A JUCE file stream appends to an existing file, so a picture from an earlier run would
        // stay in front of the new one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return juce::PNGImageFormat().writeImageToStream (image, out);
    };

    {
        Analyser waiting; // before any audio: the prompt
        waiting.view.setSize (1100, 500);
        ASSERT_TRUE (save (waiting.view.createComponentSnapshot ({ 1100, 500 }, false), "waiting-1100x500"));
    }

    fixtures::TempFolder temp;
    const auto referenceFile = temp.file ("reference.wav");
    // The reference lasts 6 seconds and the mix 4, so it does not run out during a pass that
    // starts at zero.
    ASSERT_TRUE (fixtures::writeAudio (referenceFile, programme (48000.0, 6.0, true, 2), 48000.0));

    Analyser a;
    ASSERT_TRUE (a.host.load (0, referenceFile));
    const auto mix = programme (48000.0, 4.0, false, 1);

    struct Shot
    {
        const char* name;
        int view, source;
        bool hold, solo;
    };
    const Shot shots[] = { { "mix-reference", 0, 0, false, false }, { "mix-reference-hold-solo", 0, 0, true, true },
                           { "mid-side-mix", 1, 0, true, false },   { "mid-side-reference-solo", 1, 1, false, true },
                           { "all-four", 2, 0, false, false },      { "all-four-hold-solo", 2, 0, true, true } };
    for (const auto& shot : shots)
    {
        a.set (ParameterIds::view, (float) shot.view);
        a.set (ParameterIds::msSource, (float) shot.source);
        a.set (ParameterIds::hold, shot.hold ? 1.0f : 0.0f);
        a.set (ParameterIds::filter, shot.solo ? 1.0f : 0.0f);
        a.set (ParameterIds::low, 800.0f);
        a.set (ParameterIds::high, 2500.0f);
        // Every shot replays the same passage. The play head goes back to the start, and so does
        // the frame counter, because feed passes it on as the index into the mix: without the
        // reset the second shot would read past its 192000 samples.
        a.host.head.seconds = 0.0;
        a.frame = 0;
        a.feed (mix.getNumSamples(), [&] (int ch, int64_t i) { return mix.getSample (ch, (int) i); });

        // Nothing is fed between the two sizes, so both pictures show the same analysis.
        for (const auto& size : { std::pair { 1100, 500 }, std::pair { 600, 200 } })
        {
            // The size must be set before xpos is asked for a position, as the pointer and the
            // sampled pixels below depend on the current width.
            a.view.setSize (size.first, size.second);
            if (shot.solo) // the crosshair and readout where a user points at the band
                a.view.mouseMove (juce::MouseEvent (
                    juce::Desktop::getInstance().getMainMouseSource(), { a.view.xpos (1500.0f), size.second * 0.45f },
                    {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &a.view, &a.view, juce::Time(), {}, juce::Time(), 0, false));
            else
                a.view.mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f,
                                                    0.0f, 0.0f, 0.0f, 0.0f, &a.view, &a.view, juce::Time(), {},
                                                    juce::Time(), 0, false));
            // The image starts cleared, and the Graphics goes out of scope before the pixels are
            // saved and read.
            juce::Image image (juce::Image::ARGB, size.first, size.second, true);
            {
                juce::Graphics g (image);
                a.view.paintEntireComponent (g, false);
            }
            ASSERT_TRUE (save (
                image, juce::String (shot.name) + "-" + juce::String (size.first) + "x" + juce::String (size.second)));

            // The solo band tints the plot up to its top, above every trace.
            const int nearTop = (size.second < 230 ? 40 : 62) + 3;
            // 1500 Hz lies inside the 800 to 2500 Hz band and 150 Hz outside it. Both pixels are
            // on the same row, 43 at the small size and 65 at the large, so they should match
            // unless the band is soloed.
            const auto inBand = image.getPixelAt ((int) a.view.xpos (1500.0f), nearTop);
            EXPECT_EQ (inBand != image.getPixelAt ((int) a.view.xpos (150.0f), nearTop), shot.solo) << shot.name;

            // Every trace of the view shows, in its own colour.
            for (int t = 0; t < (shot.view == 2 ? 4 : 2); ++t)
                EXPECT_GT (tracePixels (image, SpectrumView::traceStyle (shot.view, shot.source, t).colour), 100)
                    << shot.name << " trace " << t;
        }
    }
}

#include "analysis/AnalyzerPanel.h"
#include "look/SettingsSkin.h"

// The settings page in the overlay's skin, with the editor's three buttons in its last row.
TEST (SpectrumPictures, AnalyzerPanelInTheSettingsSkin)
{
    ReferenceProcessor processor;
    SettingsSkin skin;
    // The skin and the buttons are declared outside the loop so that they outlive each panel, and
    // the second panel can take the buttons over once the first is gone.
    juce::TextButton freeze ("Freeze"), hold ("Hold"), reset ("Reset spectrum");
    for (const int width : { 520, 300 })
    {
        AnalyzerPanel panel (processor);
        panel.setLookAndFeel (&skin);
        // The slots are filled before setSize, which triggers the layout, so that the buttons are
        // known when the rows are placed.
        panel.freezeSlot = &freeze;
        panel.holdSlot = &hold;
        panel.resetSlot = &reset;
        for (auto* b : { &freeze, &hold, &reset })
            panel.panelContent.addAndMakeVisible (b);
        panel.setSize (width, 840);
        juce::Image image (juce::Image::ARGB, width, 840, true);
        {
            juce::Graphics g (image);
            // The image starts transparent; this gives the parts the panel does not paint a dark
            // backdrop.
            g.fillAll (juce::Colour (0xff151f23));
            panel.paintEntireComponent (g, false);
        }
        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getSiblingFile ("spectrum-pictures")
                              .getChildFile ("analyzer-panel-" + juce::String (width) + ".png");
        // The folder is made here as well, since this test can be run without the one above.
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        // The panel lets go of the skin while both still exist; the skin goes on to serve the next
        // width.
        panel.setLookAndFeel (nullptr);
    }
}
