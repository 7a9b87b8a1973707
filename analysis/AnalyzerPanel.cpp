#include "analysis/AnalyzerPanel.h"
#include "analysis/NumberFormat.h"
#include "look/FontOptions.h"
#include "processor/ReferenceProcessor.h"

#include <cmath>
#include <iterator>

namespace
{
namespace colours
{
constexpr juce::uint32 note = 0xff9badaf;
constexpr juce::uint32 caption = 0xffc8d3d0;
} // namespace colours

constexpr int minimumWidth = 358; // narrower panels scroll sideways
constexpr int rowPitch = 52;
constexpr int firstRow = 134;
} // namespace

AnalyzerPanel::AnalyzerPanel (ReferenceProcessor& p) : processor (p)
{
    addAndMakeVisible (panelViewport);
    panelViewport.setViewedComponent (&panelContent, false);

    panelContent.addAndMakeVisible (analyzerPresetBox);
    analyzerPresetBox.addItemList ({ "Mixing", "Detailed Bass", "Fast Transients" }, 1);
    analyzerPresetBox.setTextWhenNothingSelected ("Analyzer presets");
    analyzerPresetBox.onChange = [this] { processor.applyAnalyzerPreset (analyzerPresetBox.getSelectedId() - 1); };

    panelContent.addAndMakeVisible (noteLabel);
    noteLabel.setText (
        "Hann window / Real-time averaging\nDisplay settings do not change your audio or loudness readings.",
        juce::dontSendNotification);
    noteLabel.setFont (uiFont (14.0f));
    noteLabel.setColour (juce::Label::textColourId, juce::Colour (colours::note));

    addChoice ("Display channels", ParameterIds::view, { "Mix / Reference", "Mid / Side", "All four" });
    addChoice ("Mid/Side source", ParameterIds::msSource, { "Mix", "Reference" });
    addChoice ("FFT resolution", ParameterIds::fftOrder, { "2048", "4096", "8192", "16384", "32768" });
    addSlider ("Overlap (%)", ParameterIds::overlap, 0.0, 87.5, 0.5);
    addSlider ("Averaging (ms)", ParameterIds::average, 0.005, 3.0, 0.005);
    addSlider ("Smoothing (octaves)", ParameterIds::smoothing, 0.0, 1.0, 1.0 / 48.0);
    addSlider ("Frequency start (Hz)", ParameterIds::freqLo, 10.0, 10000.0, 1.0);
    addSlider ("Frequency end (Hz)", ParameterIds::freqHi, 100.0, 24000.0, 1.0);
    addSlider ("Display floor (dB)", ParameterIds::floor, -120.0, -12.0, 0.1);
    addSlider ("Display ceiling (dB)", ParameterIds::ceiling, -24.0, 24.0, 0.1);
    addTiltChoices();
    addSlider ("Tilt (dB / octave)", ParameterIds::displaySlope, -6.0, 6.0, 0.1);
    addSlider ("Fill opacity", ParameterIds::fillOpacity, 0.0, 1.0, 0.01);
}

AnalyzerPanel::~AnalyzerPanel() = default;

// Each call must be matched by one push to rowControls, or captions and controls pair up wrongly
// in resized().
void AnalyzerPanel::label (const char* text)
{
    auto& caption = *rowLabels.emplace_back (std::make_unique<juce::Label> (juce::String(), text));
    caption.setFont (uiFont (15.0f));
    caption.setColour (juce::Label::textColourId, juce::Colour (colours::caption));
    panelContent.addAndMakeVisible (caption);
}

void AnalyzerPanel::addChoice (const char* caption, const char* parameterId, juce::StringArray items)
{
    label (caption);
    auto box = std::make_unique<juce::ComboBox>();
    // The items go in before the attachment is made, because it selects the item for the
    // parameter's current value at once.
    box->addItemList (items, 1);
    panelContent.addAndMakeVisible (*box);
    comboAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.parameters, parameterId, *box));
    rowControls.push_back (std::move (box));
}

void AnalyzerPanel::addSlider (const char* caption, const char* parameterId, double minimum, double maximum,
                               double step)
{
    label (caption);
    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider->setRange (minimum, maximum, step);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 104, 34);
    panelContent.addAndMakeVisible (*slider);
    // The attachment brings the parameter's own range and skew, and its default for a double click.
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, parameterId, *slider));

    // The panel's own value texts replace the attachment's: "average" shows milliseconds.
    const juce::String id (parameterId);
    const bool isAverage = id == ParameterIds::average;
    // Zero decimals selects generalFormat rather than rounding to a whole number, so 441.5 Hz
    // stays 441.5; a smoothing of 1/48 shows as 0.021.
    const int decimals = isAverage || id.startsWith ("freq") ? 0
        : id == ParameterIds::smoothing                      ? 3
        : id == ParameterIds::fillOpacity                    ? 2
                                                             : 1;
    const double scale = isAverage ? 1000.0 : 1.0;
    slider->textFromValueFunction = [decimals, scale] (double value) {
        return decimals == 0 ? generalFormat (value * scale) : juce::String (value * scale, decimals);
    };
    // Undoes the scale: a typed 250 for the averaging becomes 0.25 in the parameter's unit.
    slider->valueFromTextFunction = [scale] (const juce::String& text) { return text.getDoubleValue() / scale; };

    if (isAverage)
        slider->setTooltip ("Time for the averaged spectrum to fall by 20 dB.");
    else if (id == ParameterIds::smoothing)
        slider->setTooltip ("0 turns frequency smoothing off.");
    // The attachment has already filled the text box in its own format, so it is written again
    // with the functions above.
    slider->updateText();
    rowControls.push_back (std::move (slider));
}

// Named tilts that engineers read by; the slider below keeps every value between them.
void AnalyzerPanel::addTiltChoices()
{
    struct Choice
    {
        const char* name;
        float slope;
    };
    static constexpr Choice choices[] = { { "0 dB/oct (off)", 0.0f },
                                          { "3 dB/oct (pink noise flat)", 3.0f },
                                          { "4.5 dB/oct (a typical mix flat)", 4.5f } };
    label ("Tilt");
    auto box = std::make_unique<juce::ComboBox>();
    for (int i = 0; i < (int) std::size (choices); ++i)
        box->addItem (choices[i].name, i + 1);
    box->setTextWhenNothingSelected ("Custom");
    auto* shown = box.get();
    auto& parameter = *processor.parameters.getParameter (ParameterIds::displaySlope);
    tiltAttachment = std::make_unique<juce::ParameterAttachment> (parameter, [shown] (float slope) {
        int id = 0;
        for (int i = 0; i < (int) std::size (choices); ++i)
            if (std::abs (slope - choices[i].slope) < 0.05f)
                id = i + 1;
        shown->setSelectedId (id, juce::dontSendNotification);
    });
    box->onChange = [this, shown] {
        const int i = shown->getSelectedId() - 1;
        if (i >= 0 && i < (int) std::size (choices))
            tiltAttachment->setValueAsCompleteGesture (choices[i].slope);
    };
    tiltAttachment->sendInitialUpdate();
    panelContent.addAndMakeVisible (*box);
    rowControls.push_back (std::move (box));
}

void AnalyzerPanel::resized()
{
    panelViewport.setBounds (getLocalBounds());
    // A viewport 300 wide still gets v = 358 and a page of 340, which then scrolls.
    const int v = std::max (panelViewport.getWidth(), minimumWidth);
    const int rows = (int) rowControls.size();
    panelContent.setSize (v - 18, rowPitch * rows + 192); // 18: room for the vertical scroll bar

    analyzerPresetBox.setBounds (8, 4, v - 34, 36);
    noteLabel.setBounds (8, 54, v - 34, 52);

    // At v = 358 the caption column is 340 * 44 / 100 = 149 and the control 183 wide, ending at
    // 332, 8 short of the page's edge. The cap of 270 takes hold once the page is 614 wide.
    const int captionWidth = std::min ((v - 18) * 44 / 100, 270);
    for (int i = 0; i < rows; ++i)
    {
        const int y = firstRow + rowPitch * i;
        rowLabels[(size_t) i]->setBounds (8, y - 8, captionWidth - 16, 36);
        rowControls[(size_t) i]->setBounds (captionWidth, y - 8, v - captionWidth - 26, 36);
    }

    const int y = firstRow + rowPitch * rows;
    // At v = 358 each button is 100 wide, at x = 8, 120 and 232, with gaps of 12.
    const int b = (v - 58) / 3;
    // A slot set after the last resized() gets its place only at the next one.
    if (freezeSlot != nullptr)
        freezeSlot->setBounds (8, y, b, 34);
    if (holdSlot != nullptr)
        holdSlot->setBounds (b + 20, y, b, 34);
    if (resetSlot != nullptr)
        resetSlot->setBounds (2 * b + 32, y, b, 34);
}
