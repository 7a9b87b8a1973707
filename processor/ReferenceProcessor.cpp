#include "processor/ReferenceProcessor.h"
#include "processor/FfmpegAudioFormat.h"

#include "editor/ReferenceEditor.h"

#include <algorithm>
#include <cmath>

// The plug-in shell: identity, buses and programs as the host sees them, construction,
// preparation and release. The rest of the class lives in the ReferenceProcessor*.cpp files
// named after their concern.

namespace
{
const juce::StringArray sectionNames { "Intro", "Tension", "Build", "Climax", "Ending" };
} // namespace

ReferenceProcessor::Model::Model()
{
    // The table has to hold a name for each of the numSections entries: StringArray answers an
    // index past its end with an empty string, so a missing name would go unnoticed.
    for (int i = 0; i < numSections; ++i)
        sections[(size_t) i].name = sectionNames[i];
}

ReferenceProcessor::ReferenceProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Mix", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Monitor", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Controls", layout())
{
    rawParams.slot = parameters.getRawParameterValue (ParameterIds::slot);
    rawParams.ab = parameters.getRawParameterValue (ParameterIds::ab);
    rawParams.filter = parameters.getRawParameterValue (ParameterIds::filter);
    rawParams.monitor = parameters.getRawParameterValue (ParameterIds::monitor);
    rawParams.slope = parameters.getRawParameterValue (ParameterIds::slope);
    rawParams.low = parameters.getRawParameterValue (ParameterIds::low);
    rawParams.high = parameters.getRawParameterValue (ParameterIds::high);

    analysisBuffer.clear();
    for (int ch = 0; ch < 4; ++ch)
        analysisChannels[(size_t) ch] = analysisBuffer.getWritePointer (ch);
    registerReferenceFormats (formats);
    readAhead.start();
}

ReferenceProcessor::~ReferenceProcessor()
{
    // A copy or a preset being written finishes first (cut short, it would leave half a file),
    // then the read-ahead stops before anything it reads; a running load finishes too, so no
    // job outlives the slots it writes to.
    libraryWork.reset();
    presetWork.reset();
    readAhead.stop();
    loader.removeAllJobs (true, -1);
    {
        const juce::ScopedLock sl (modelLock);
        for (auto& s : streams)
            std::atomic_store (&s, std::shared_ptr<Stream> {});
        activeStream.reset();
        retired.clear();
    }
}

const juce::String ReferenceProcessor::getName() const
{
    return "Pelinquart Reference";
}
double ReferenceProcessor::getTailLengthSeconds() const
{
    return 60.0;
}
bool ReferenceProcessor::acceptsMidi() const
{
    return false;
}
bool ReferenceProcessor::producesMidi() const
{
    return false;
}
bool ReferenceProcessor::hasEditor() const
{
    return true;
}
int ReferenceProcessor::getNumPrograms()
{
    return 1;
}
int ReferenceProcessor::getCurrentProgram()
{
    return 0;
}
void ReferenceProcessor::setCurrentProgram (int) {}
void ReferenceProcessor::changeProgramName (int, const juce::String&) {}

// VST3 validators reject an unnamed program, and the wrapper publishes this one as a list.
const juce::String ReferenceProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : "";
}

juce::AudioProcessorEditor* ReferenceProcessor::createEditor()
{
    return new ReferenceEditor (*this, juce::File());
}

bool ReferenceProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void ReferenceProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate.exchange (newSampleRate);
    hostRate.exchange (newSampleRate);

    // Hosts may send longer blocks than announced: with 512 announced, the buffer still takes
    // 65536 frames.
    maxBlock = std::max (samplesPerBlock, 65536);
    playBuffer.setSize (2, maxBlock, false, false, true);

    meters.prepare (newSampleRate);

    activeStream.reset();
    // A slot of -1 tells switchStream that nothing has played yet, so the mix gain may jump to its
    // trim instead of gliding.
    activeSlot = -1;
    wasPlaying = false;
    pendingJump = false;
    expectedHostTime = 0.0;
    // No slot has this number, so the first metered block counts as a change of reference.
    lastMeteredSlot = -1;
    lastPosition = {};

    // Ramp lengths are whole frames: 0.02 s at 48000 Hz is 960.
    auto resetSmoother = [newSampleRate] (auto& smoother, double seconds, float value) {
        smoother.reset ((int) std::floor (seconds * newSampleRate));
        smoother.setCurrentAndTargetValue (value);
    };
    resetSmoother (bAmount, 0.02, 0.0f);
    resetSmoother (refGain, 0.03, 1.0f);
    resetSmoother (mixGain, 0.03, 1.0f);
    resetSmoother (filterAmount, 0.01, 0.0f);

    analysisFifo.reset();
    loudness.prepare (newSampleRate);
    listening.prepare (newSampleRate);
    listening.updateFilters (rawParams.low->load(), rawParams.high->load(), rawParams.slope->load());
}

void ReferenceProcessor::releaseResources()
{
    // Nothing is freed here; the meters are only asked to publish, as when playback stops.
    meters.requestPublish();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ReferenceProcessor();
}
