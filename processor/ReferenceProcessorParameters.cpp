#include "processor/ReferenceProcessor.h"

// The parameter tree, programmatic changes inside host gestures, the analyser presets and the
// band presets whose edges the editor copies into "low" and "high".

namespace
{
juce::ParameterID pid (const char* id)
{
    return juce::ParameterID { id, 1 };
}

// The spectrum as new instances and the "Mixing" preset show it, read on a mix: 1/6-octave
// smoothing, tilted by 3 dB per octave so that pink noise reads flat, and a floor under which a
// quiet (-25 LUFS) mix still stands well clear.
constexpr float mixingSmoothing = 1.0f / 6.0f;
constexpr float mixingTilt = 3.0f;
constexpr float mixingFloor = -84.0f;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ReferenceProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout params;

    auto addFloat = [&params] (const char* id, const char* name, float start, float end, float def, float skew) {
        params.add (std::make_unique<juce::AudioParameterFloat> (
            pid (id), name, juce::NormalisableRange<float> (start, end, 0.0f, skew, false), def));
    };
    auto addChoice = [&params] (const char* id, const char* name, juce::StringArray choices, int def) {
        params.add (std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, def));
    };
    auto addBool = [&params] (const char* id, const char* name) {
        params.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, false));
    };

    addBool (ParameterIds::ab, "Reference B");
    addChoice (ParameterIds::slot, "Reference", { "1", "2", "3" }, 0);
    addChoice (ParameterIds::mode, "Playback", { "Independent", "Follow DAW", "Sync DAW" }, 2);
    addBool (ParameterIds::play, "Reference playback");
    addChoice (ParameterIds::band, "Solo band", { "Sub", "Bass", "Low mid", "Mid", "Presence", "Air", "Custom" }, 6);
    addBool (ParameterIds::filter, "Frequency solo");
    addFloat (ParameterIds::low, "Solo low", 10.0f, 22000.0f, 20.0f, 0.3f);
    addFloat (ParameterIds::high, "Solo high", 20.0f, 23900.0f, 20000.0f, 0.3f);
    addChoice (ParameterIds::slope, "Filter slope", { "12 dB/oct", "48 dB/oct" }, 1);
    addChoice (ParameterIds::monitor, "Listen", { "Stereo", "Mono / Mid", "Side", "Left", "Right" }, 0);
    addChoice (ParameterIds::view, "Spectrum", { "Mix / Reference", "Mid / Side", "All four" }, 0);
    addChoice (ParameterIds::msSource, "Mid side source", { "Mix", "Reference" }, 0);
    addFloat (ParameterIds::average, "Spectrum 20 dB fall time", 0.005f, 3.0f, 0.05f, 1.0f);
    addBool (ParameterIds::freeze, "Freeze spectrum");
    addBool (ParameterIds::hold, "Peak hold");
    addFloat (ParameterIds::floor, "Spectrum floor", -120.0f, -12.0f, mixingFloor, 1.0f);
    addChoice (ParameterIds::fftOrder, "FFT resolution", { "2048", "4096", "8192", "16384", "32768" }, 2);
    addFloat (ParameterIds::overlap, "FFT overlap percent", 0.0f, 87.5f, 50.0f, 1.0f);
    addFloat (ParameterIds::smoothing, "Spectrum smoothing octaves", 0.0f, 1.0f, mixingSmoothing, 1.0f);
    addFloat (ParameterIds::ceiling, "Spectrum ceiling", -24.0f, 24.0f, 2.0f, 1.0f);
    addFloat (ParameterIds::freqLo, "Spectrum start Hz", 10.0f, 10000.0f, 20.0f, 0.3f);
    addFloat (ParameterIds::freqHi, "Spectrum end Hz", 100.0f, 24000.0f, 20000.0f, 0.3f);
    addFloat (ParameterIds::displaySlope, "Spectrum tilt dB per octave", -6.0f, 6.0f, mixingTilt, 1.0f);
    addFloat (ParameterIds::fillOpacity, "Spectrum fill opacity", 0.0f, 1.0f, 0.4f, 1.0f);
    return params;
}

// Takes the value in the parameter's own range, such as Hz, dB or a choice index; convertTo0to1
// limits it and maps it to the 0 to 1 the host works with. The begin and end calls must stay
// paired around the change, so that a host recording automation sees one complete touch. An
// unknown id does nothing.
void ReferenceProcessor::set (const juce::String& id, float value)
{
    auto* param = parameters.getParameter (id);
    if (param == nullptr)
        return;
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();
}

//==============================================================================
// Analyser presets

void ReferenceProcessor::applyAnalyzerPreset (int preset)
{
    if (preset < 0 || preset > 2)
        return;

    // Values in each parameter's own range, for "Mixing", "Detailed Bass" and "Fast Transients";
    // choices by item ("fftOrder" 0 = 2048 .. 4 = 32768), switches as 0 or 1.
    struct Setting
    {
        const char* id;
        float values[3];
    };
    static const Setting table[] = {
        { ParameterIds::fftOrder, { 2.0f, 4.0f, 0.0f } },
        { ParameterIds::overlap, { 50.0f, 50.0f, 75.0f } },
        { ParameterIds::average, { 0.05f, 0.3f, 0.05f } },
        { ParameterIds::smoothing, { mixingSmoothing, 0.0f, 0.0f } },
        { ParameterIds::displaySlope, { mixingTilt, 0.0f, 0.0f } },
        { ParameterIds::floor, { mixingFloor, -90.0f, -72.0f } },
        { ParameterIds::ceiling, { 2.0f, 0.0f, 0.0f } },
        { ParameterIds::freqLo, { 20.0f, 20.0f, 20.0f } },
        { ParameterIds::freqHi, { 20000.0f, 500.0f, 20000.0f } },
        { ParameterIds::fillOpacity, { 0.4f, 0.4f, 0.4f } },
        { ParameterIds::freeze, { 0.0f, 0.0f, 0.0f } },
        { ParameterIds::hold, { 0.0f, 0.0f, 0.0f } },
    };
    for (const auto& setting : table)
        set (setting.id, setting.values[preset]);
}

//==============================================================================
// Band presets

std::pair<float, float> ReferenceProcessor::bandRange (int band) const
{
    // Both edges are copied under the lock, so a caller cannot get the low edge of one store with
    // the high edge of another.
    const juce::ScopedLock sl (modelLock);
    return bandRanges[(size_t) juce::jlimit (0, numBands - 1, band)];
}

void ReferenceProcessor::storeBandRange (int band, float low, float high)
{
    if (band < 0 || band >= numBands)
        return;
    {
        const juce::ScopedLock sl (modelLock);
        bandRanges[(size_t) band] = { low, high };
    }
    hostNotices.changed();
}

void ReferenceProcessor::setResetOnSeek (bool on)
{
    resetOnSeek.exchange (on);
    hostNotices.changed();
}

void ReferenceProcessor::setSafeComparison (bool on)
{
    safeComparison.exchange (on);
    hostNotices.changed();
}

void ReferenceProcessor::setSimpleView (bool on)
{
    simpleView.exchange (on);
    hostNotices.changed();
}

void ReferenceProcessor::setDifferenceShown (bool on)
{
    differenceShown.exchange (on);
    hostNotices.changed();
}

void ReferenceProcessor::setDifferenceSmoothing (int choice)
{
    differenceSmoothing.exchange (juce::jlimit (0, 2, choice));
    hostNotices.changed();
}

void ReferenceProcessor::setDifferenceRange (int choice)
{
    differenceRange.exchange (juce::jlimit (0, 1, choice));
    hostNotices.changed();
}
