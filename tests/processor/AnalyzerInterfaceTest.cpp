// What the spectrum analyser asks of the processor: analyser presets and the current rate.

#include "processor/ReferenceProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace ids = ParameterIds;

// What a host hears of programmatic changes: the gestures around them, by parameter ID.
struct HostLog : juce::AudioProcessorListener
{
    // The log is registered for its whole lifetime and removed in the destructor, so the processor
    // must outlive it. The tests ensure this by declaring the log after the processor.
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changed.push_back (id (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begun.push_back (id (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ended.push_back (id (index));
    }

    juce::String id (int index) const
    {
        // The host reports positions in getParameters(), which shift when parameters are added, so
        // they are turned into IDs before being compared.
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->paramID;
    }

    juce::AudioProcessor& processor;
    std::vector<juce::String> begun, changed, ended;
};

// Every analyser parameter and both display choices moved off all three presets' values.
void scramble (ReferenceProcessor& p)
{
    for (auto* id :
         { ids::view, ids::msSource, ids::fftOrder, ids::overlap, ids::average, ids::smoothing, ids::displaySlope,
           ids::floor, ids::ceiling, ids::freqLo, ids::freqHi, ids::fillOpacity, ids::freeze, ids::hold })
        p.parameters.getParameter (id)->setValueNotifyingHost (0.77f);
}

float raw (ReferenceProcessor& p, const char* id)
{
    // The raw value is in the parameter's own units, not normalised to 0..1, so it can be compared
    // directly with table entries such as 20000 or -62.4.
    return p.parameters.getRawParameterValue (id)->load();
}

// The order matters twice: the log comparison expects the preset to write in this sequence, and
// the value columns of each PresetCase are read by the same index.
const char* const presetIds[] = { ids::fftOrder,     ids::overlap,     ids::average, ids::smoothing,
                                  ids::displaySlope, ids::floor,       ids::ceiling, ids::freqLo,
                                  ids::freqHi,       ids::fillOpacity, ids::freeze,  ids::hold };

struct PresetCase
{
    const char* name;
    int preset;
    float values[12]; // in the order of presetIds; "fftOrder" by item (0 = 2048 .. 4 = 32768)
};

const PresetCase presets[] = {
    { "Mixing", 0, { 2, 50, 0.05f, 1.0f / 6.0f, 3, -84, 2, 20, 20000, 0.4f, 0, 0 } },
    { "Detailed Bass", 1, { 4, 50, 0.3f, 0, 0, -90, 0, 20, 500, 0.4f, 0, 0 } },
    { "Fast Transients", 2, { 0, 75, 0.05f, 0, 0, -72, 0, 20, 20000, 0.4f, 0, 0 } },
};
} // namespace

TEST (AnalyzerPreset, SetsTheTwelveAnalyserParametersEachInsideAHostGesture)
{
    for (const auto& c : presets)
    {
        SCOPED_TRACE (c.name);
        ReferenceProcessor p;
        scramble (p);
        // Read after the scramble, so these are the moved values that the preset has to leave
        // alone.
        const float view = raw (p, ids::view), msSource = raw (p, ids::msSource);

        // Attached only now, otherwise the notifications from scramble would be in the lists too.
        HostLog log (p);
        p.applyAnalyzerPreset (c.preset);

        const std::vector<juce::String> expected (std::begin (presetIds), std::end (presetIds));
        EXPECT_EQ (log.begun, expected);
        EXPECT_EQ (log.changed, expected);
        EXPECT_EQ (log.ended, expected);
        // The tolerance is relative for magnitudes above 1 and absolute below: 20000 may be off by
        // 2, 0.05 by 0.0001.
        for (size_t i = 0; i < std::size (presetIds); ++i)
            EXPECT_NEAR (raw (p, presetIds[i]), c.values[i], 1e-4f * juce::jmax (1.0f, std::abs (c.values[i])))
                << presetIds[i];
        EXPECT_EQ (raw (p, ids::view), view);
        EXPECT_EQ (raw (p, ids::msSource), msSource);
    }
}

TEST (AnalyzerPreset, MixingIsTheDefaultsAndUnknownPresetsChangeNothing)
{
    ReferenceProcessor fresh, p;
    scramble (p);
    HostLog log (p);
    // 3 is one past the last preset and -1 lies below the first, so both ends of the range are
    // covered.
    p.applyAnalyzerPreset (3);
    p.applyAnalyzerPreset (-1);
    EXPECT_TRUE (log.begun.empty());
    EXPECT_TRUE (log.changed.empty());

    // The fresh processor was never touched and holds the defaults, while this one is still
    // scrambled, so equality can only come from the preset.
    p.applyAnalyzerPreset (0);
    for (auto* id : presetIds)
        EXPECT_FLOAT_EQ (raw (p, id), raw (fresh, id)) << id;
}

TEST (ProcessorSampleRate, IsFortyEightKilohertzUntilPreparedThenTheHostRate)
{
    ReferenceProcessor p;
    EXPECT_EQ (p.sampleRate.load(), 48000.0);
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.sampleRate.load(), 44100.0);
    // A second prepare has to replace the earlier rate, not just the initial 48000.
    p.prepareToPlay (96000.0, 512);
    EXPECT_EQ (p.sampleRate.load(), 96000.0);
}
