#include "analysis/AnalyzerPanel.h"
#include "look/FontOptions.h"
#include "processor/ReferenceProcessor.h"

#include <gtest/gtest.h>

// Kept out of the unnamed namespace, where a friend declaration in a header could not name it. Row
// indexes are not checked here.
struct AnalyzerPanelProbe
{
    static int rows (const AnalyzerPanel& p) { return (int) p.rowControls.size(); }
    static juce::Label& caption (AnalyzerPanel& p, int row) { return *p.rowLabels[(size_t) row]; }
    static juce::Component& control (AnalyzerPanel& p, int row) { return *p.rowControls[(size_t) row]; }
};

namespace
{
using Probe = AnalyzerPanelProbe;

// What row i shows: the combo box's item, or the slider's value box.
juce::String shown (AnalyzerPanel& panel, int row)
{
    auto& control = Probe::control (panel, row);
    if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
        return box->getText();
    // The reference cast throws std::bad_cast if the row is neither a combo box nor a slider.
    auto& slider = dynamic_cast<juce::Slider&> (control);
    return slider.getTextFromValue (slider.getValue());
}

// Both ends are included and count from 1: rows 3 to 12 give ten texts.
std::vector<juce::String> shownRows (AnalyzerPanel& panel, int first, int last)
{
    std::vector<juce::String> texts;
    for (int i = first; i <= last; ++i)
        texts.push_back (shown (panel, i - 1));
    return texts;
}

// The row counts from 1, so 9 is the display floor at index 8. A combo box row throws
// std::bad_cast.
juce::Slider& slider (AnalyzerPanel& panel, int row)
{
    return dynamic_cast<juce::Slider&> (Probe::control (panel, row - 1));
}

// Types into a slider's value box as a user does: the text, then return.
void type (juce::Slider& s, const juce::String& text)
{
    for (auto* child : s.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            // The synchronous notification reaches the label's listeners before setText returns,
            // so the caller can check the parameter straight away.
            box->setText (text, juce::sendNotificationSync);
            return;
        }
    // FAIL() returns from the function, so type has to return void; the calling test still runs
    // on.
    FAIL() << "no value box";
}

struct Fixture
{
    Fixture() { panel.setSize (500, 600); }
    float raw (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Declared before the panel, which is built from it, and so destroyed after it.
    ReferenceProcessor processor;
    AnalyzerPanel panel { processor };
};

using Texts = std::vector<juce::String>;
} // namespace

TEST (AnalyzerPanel, FreshPanelShowsTheDefaults)
{
    Fixture f;
    EXPECT_EQ (f.panel.analyzerPresetBox.getSelectedId(), 0);
    EXPECT_EQ (f.panel.analyzerPresetBox.getTextWhenNothingSelected(), "Analyzer presets");
    ASSERT_EQ (Probe::rows (f.panel), 13);
    EXPECT_EQ (shownRows (f.panel, 1, 13),
               (Texts { "Mix / Reference", "Mix", "8192", "50.0", "50", "0.167", "20", "20000", "-84.0", "2.0",
                        "3 dB/oct (pink noise flat)", "3.0", "0.40" }));

    const char* captions[] = { "Display channels",
                               "Mid/Side source",
                               "FFT resolution",
                               "Overlap (%)",
                               "Averaging (ms)",
                               "Smoothing (octaves)",
                               "Frequency start (Hz)",
                               "Frequency end (Hz)",
                               "Display floor (dB)",
                               "Display ceiling (dB)",
                               "Tilt",
                               "Tilt (dB / octave)",
                               "Fill opacity" };
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ (Probe::caption (f.panel, i).getText(), juce::String (captions[i]));
        EXPECT_FLOAT_EQ (Probe::caption (f.panel, i).getFont().getHeight(), uiFont (15.0f).getHeight());
    }
    EXPECT_EQ (f.panel.noteLabel.getText(),
               "Hann window / Real-time averaging\nDisplay settings do not change your audio or loudness readings.");
    EXPECT_EQ (slider (f.panel, 5).getTooltip(), "Time for the averaged spectrum to fall by 20 dB.");
    EXPECT_EQ (slider (f.panel, 6).getTooltip(), "0 turns frequency smoothing off.");
}

TEST (AnalyzerPanel, PresetsSetTheirTwelveParameters)
{
    Fixture f;
    f.processor.set (ParameterIds::freeze, 1.0f);
    f.processor.set (ParameterIds::hold, 1.0f);
    f.processor.set (ParameterIds::view, 1.0f);

    f.panel.analyzerPresetBox.setSelectedId (2, juce::sendNotificationSync); // "Detailed Bass"
    EXPECT_EQ (f.panel.analyzerPresetBox.getText(), "Detailed Bass");
    EXPECT_EQ (
        shownRows (f.panel, 3, 13),
        (Texts { "32768", "50.0", "300", "0.000", "20", "500", "-90.0", "0.0", "0 dB/oct (off)", "0.0", "0.40" }));
    EXPECT_EQ (f.raw (ParameterIds::freeze), 0.0f);
    EXPECT_EQ (f.raw (ParameterIds::hold), 0.0f);
    EXPECT_EQ (f.raw (ParameterIds::view), 1.0f); // no preset touches the view

    f.panel.analyzerPresetBox.setSelectedId (3, juce::sendNotificationSync); // "Fast Transients"
    EXPECT_EQ (f.raw (ParameterIds::fftOrder), 0.0f);
    EXPECT_FLOAT_EQ (f.raw (ParameterIds::overlap), 75.0f);
    EXPECT_NEAR (f.raw (ParameterIds::floor), -72.0f, 1e-4f);
    EXPECT_NEAR (f.raw (ParameterIds::ceiling), 0.0f, 1e-4f);
    EXPECT_EQ (shown (f.panel, 2), "2048");

    f.panel.analyzerPresetBox.setSelectedId (1, juce::sendNotificationSync); // "Mixing": the defaults
    EXPECT_EQ (shownRows (f.panel, 3, 13),
               (Texts { "8192", "50.0", "50", "0.167", "20", "20000", "-84.0", "2.0", "3 dB/oct (pink noise flat)",
                        "3.0", "0.40" }));
}

// The named tilts set the host parameter that sessions and automation already hold, whose
// values stay as they were: a session saved at any tilt reads that tilt, named or "Custom".
TEST (AnalyzerPanel, TiltChoicesSetTheTiltAndAStoredTiltReadsAsBefore)
{
    Fixture f;
    auto& choices = dynamic_cast<juce::ComboBox&> (Probe::control (f.panel, 10));
    choices.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.raw (ParameterIds::displaySlope), 4.5f);
    EXPECT_EQ (shown (f.panel, 11), "4.5");
    EXPECT_EQ (choices.getText(), "4.5 dB/oct (a typical mix flat)");

    struct Case
    {
        float stored;
        const char* shown;
    };
    const Case cases[] = { { 4.5f, "4.5 dB/oct (a typical mix flat)" },
                           { 0.0f, "0 dB/oct (off)" },
                           { 3.0f, "3 dB/oct (pink noise flat)" },
                           { 2.0f, "Custom" },
                           { -6.0f, "Custom" } };
    for (const auto& c : cases)
    {
        ReferenceProcessor saved;
        saved.set (ParameterIds::displaySlope, c.stored);
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        f.processor.setStateInformation (state.getData(), (int) state.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the page follows on the message thread
        EXPECT_FLOAT_EQ (f.raw (ParameterIds::displaySlope), c.stored);
        EXPECT_EQ (choices.getSelectedId() == 0 ? choices.getTextWhenNothingSelected() : choices.getText(),
                   juce::String (c.shown))
            << c.stored;
    }
}

TEST (AnalyzerPanel, AveragingIsTypedInMilliseconds)
{
    struct Case
    {
        const char* typed;
        float seconds;
    };
    // The row takes milliseconds and the parameter holds seconds. 5000 ms is limited to 3 s, text
    // without a number counts as 0 and is raised to 5 ms, and a typed unit is ignored.
    const Case cases[] = {
        { "250", 0.25f }, { "5", 0.005f }, { "5000", 3.0f }, { "not a number", 0.005f }, { "80 ms", 0.08f }
    };
    for (const auto& c : cases)
    {
        Fixture f;
        type (slider (f.panel, 5), c.typed);
        EXPECT_NEAR (f.raw (ParameterIds::average), c.seconds, 1e-6f) << c.typed;
    }
    Fixture f;
    type (slider (f.panel, 9), "nonsense"); // 0 dB, then limited to the floor's range
    EXPECT_NEAR (f.raw (ParameterIds::floor), -12.0f, 1e-4f);
}

TEST (AnalyzerPanel, DoubleClickReturnsASliderToItsDefault)
{
    Fixture f;
    auto& floor = slider (f.panel, 9);
    type (floor, "-90");
    ASSERT_NEAR (f.raw (ParameterIds::floor), -90.0f, 1e-4f);
    const auto now = juce::Time::getCurrentTime();
    floor.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {},
                                              1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &floor, &floor, now, { 10.0f, 10.0f }, now,
                                              2, false));
    EXPECT_NEAR (f.raw (ParameterIds::floor), -84.0f, 1e-4f);
    EXPECT_EQ (shown (f.panel, 8), "-84.0");
}

TEST (AnalyzerPanel, LaysOutAtLeast358PixelsWideWithOrWithoutTheButtons)
{
    struct Case
    {
        int width, v;
    };
    for (const auto& c : { Case { 300, 358 }, Case { 358, 358 }, Case { 700, 700 } })
    {
        Fixture f;
        f.panel.setSize (c.width, 500);
        EXPECT_EQ (f.panel.panelContent.getWidth(), c.v - 18);
        EXPECT_EQ (f.panel.panelContent.getHeight(), 52 * 13 + 192);
        EXPECT_EQ (f.panel.analyzerPresetBox.getBounds(), juce::Rectangle<int> (8, 4, c.v - 34, 36));
        EXPECT_EQ (f.panel.noteLabel.getBounds(), juce::Rectangle<int> (8, 54, c.v - 34, 52));
        const int captionWidth = std::min ((c.v - 18) * 44 / 100, 270);
        for (int i = 0; i < 13; ++i)
        {
            const int y = 134 + 52 * i;
            EXPECT_EQ (Probe::caption (f.panel, i).getBounds(), juce::Rectangle<int> (8, y - 8, captionWidth - 16, 36));
            EXPECT_EQ (Probe::control (f.panel, i).getBounds(),
                       juce::Rectangle<int> (captionWidth, y - 8, c.v - captionWidth - 26, 36));
        }

        juce::TextButton freeze ("Freeze"), hold ("Hold"), reset ("Reset spectrum");
        f.panel.freezeSlot = &freeze;
        f.panel.holdSlot = &hold;
        f.panel.resetSlot = &reset;
        for (auto* b : { &freeze, &hold, &reset })
            f.panel.panelContent.addAndMakeVisible (b);
        f.panel.resized();
        const int b = (c.v - 58) / 3;
        EXPECT_EQ (freeze.getBounds(), juce::Rectangle<int> (8, 810, b, 34));
        EXPECT_EQ (hold.getBounds(), juce::Rectangle<int> (b + 20, 810, b, 34));
        EXPECT_EQ (reset.getBounds(), juce::Rectangle<int> (2 * b + 32, 810, b, 34));
    }
}
