#include "processor/ReferenceProcessor.h"
#include "processor/StreamLoader.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::StringArray sectionNames { "Intro", "Tension", "Build", "Climax", "Ending" };

juce::ParameterID pid (const char* id)
{
    return juce::ParameterID { id, 1 };
}
} // namespace

ReferenceProcessor::Stream::~Stream()
{
    if (auto observer = destructionObserver.load())
        observer();
}

ReferenceProcessor::Model::Model()
{
    for (int i = 0; i < 5; ++i)
        sections[(size_t) i].name = sectionNames[i];
}

juce::AudioProcessorValueTreeState::ParameterLayout ReferenceProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout params;

    auto addFloat = [&params] (const char* id, const char* name, float start, float end, float def, float skew)
    {
        params.add (std::make_unique<juce::AudioParameterFloat> (
            pid (id), name, juce::NormalisableRange<float> (start, end, 0.0f, skew, false), def));
    };
    auto addChoice = [&params] (const char* id, const char* name, juce::StringArray choices, int def)
    {
        params.add (std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, def));
    };
    auto addBool = [&params] (const char* id, const char* name)
    {
        params.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, false));
    };

    addBool ("ab", "Reference B");
    addChoice ("slot", "Reference", { "1", "2", "3" }, 0);
    addChoice ("mode", "Playback", { "Independent", "Follow DAW", "Sync DAW" }, 2);
    addBool ("play", "Reference playback");
    addChoice ("band", "Solo band", { "Sub", "Bass", "Low mid", "Mid", "Presence", "Air", "Custom" }, 6);
    addBool ("filter", "Frequency solo");
    addFloat ("low", "Solo low", 10.0f, 22000.0f, 20.0f, 0.3f);
    addFloat ("high", "Solo high", 20.0f, 23900.0f, 20000.0f, 0.3f);
    addChoice ("slope", "Filter slope", { "12 dB/oct", "48 dB/oct" }, 1);
    addChoice ("monitor", "Listen", { "Stereo", "Mono / Mid", "Side", "Left", "Right" }, 0);
    addChoice ("view", "Spectrum", { "Mix / Reference", "Mid / Side", "All four" }, 0);
    addChoice ("msSource", "Mid side source", { "Mix", "Reference" }, 0);
    addFloat ("average", "Spectrum 20 dB fall time", 0.005f, 3.0f, 0.05f, 1.0f);
    addBool ("freeze", "Freeze spectrum");
    addBool ("hold", "Peak hold");
    addFloat ("floor", "Spectrum floor", -120.0f, -12.0f, -62.4f, 1.0f);
    addChoice ("fftOrder", "FFT resolution", { "2048", "4096", "8192", "16384", "32768" }, 2);
    addFloat ("overlap", "FFT overlap percent", 0.0f, 87.5f, 50.0f, 1.0f);
    addFloat ("smoothing", "Spectrum smoothing octaves", 0.0f, 1.0f, 0.0f, 1.0f);
    addFloat ("ceiling", "Spectrum ceiling", -24.0f, 24.0f, 2.0f, 1.0f);
    addFloat ("freqLo", "Spectrum start Hz", 10.0f, 10000.0f, 20.0f, 0.3f);
    addFloat ("freqHi", "Spectrum end Hz", 100.0f, 24000.0f, 20000.0f, 0.3f);
    addFloat ("displaySlope", "Spectrum tilt dB per octave", -6.0f, 6.0f, 0.0f, 1.0f);
    addFloat ("fillOpacity", "Spectrum fill opacity", 0.0f, 1.0f, 0.4f, 1.0f);
    return params;
}

ReferenceProcessor::ReferenceProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Mix", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Monitor", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Controls", layout())
{
    rawParams.slot = parameters.getRawParameterValue ("slot");
    rawParams.ab = parameters.getRawParameterValue ("ab");
    rawParams.filter = parameters.getRawParameterValue ("filter");
    rawParams.monitor = parameters.getRawParameterValue ("monitor");
    rawParams.slope = parameters.getRawParameterValue ("slope");
    rawParams.low = parameters.getRawParameterValue ("low");
    rawParams.high = parameters.getRawParameterValue ("high");

    analysisBuffer.clear();
    formats.registerBasicFormats();
}

ReferenceProcessor::~ReferenceProcessor()
{
    // A running load finishes first, so no job outlives the slots it writes to.
    loader.removeAllJobs (true, -1);
    {
        const juce::ScopedLock sl (modelLock);
        for (auto& s : streams)
            std::atomic_store (&s, std::shared_ptr<Stream> {});
        activeStream.reset();
        retired.clear();
    }
}

const juce::String ReferenceProcessor::getName() const { return "Pelinquart Reference"; }
double ReferenceProcessor::getTailLengthSeconds() const { return 60.0; }
bool ReferenceProcessor::acceptsMidi() const { return false; }
bool ReferenceProcessor::producesMidi() const { return false; }
bool ReferenceProcessor::hasEditor() const { return true; }
int ReferenceProcessor::getNumPrograms() { return 1; }
int ReferenceProcessor::getCurrentProgram() { return 0; }
void ReferenceProcessor::setCurrentProgram (int) {}
void ReferenceProcessor::changeProgramName (int, const juce::String&) {}

// VST3 validators reject an unnamed program, and the wrapper publishes this one as a list.
const juce::String ReferenceProcessor::getProgramName (int index) { return index == 0 ? "Default" : ""; }

juce::AudioProcessorEditor* ReferenceProcessor::createEditor()
{
    // Temporary: the generic parameter editor stands in until the plug-in window exists.
    return new juce::GenericAudioProcessorEditor (*this);
}

bool ReferenceProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

float ReferenceProcessor::raw (const char* id) const noexcept
{
    auto* value = parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

void ReferenceProcessor::set (const juce::String& id, float value)
{
    auto* param = parameters.getParameter (id);
    if (param == nullptr)
        return;
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();
}

void ReferenceProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    hostRate.exchange (newSampleRate);

    maxBlock = std::max (samplesPerBlock, 65536);
    playBuffer.setSize (2, maxBlock, false, false, true);

    meters.prepare (sampleRate);

    activeStream.reset();
    activeSlot = -1;
    wasPlaying = false;
    pendingJump = false;
    expectedHostTime = 0.0;
    lastMeteredSlot = -1;

    auto resetSmoother = [this] (auto& smoother, double seconds, float value)
    {
        smoother.reset ((int) std::floor (seconds * sampleRate));
        smoother.setCurrentAndTargetValue (value);
    };
    resetSmoother (bAmount, 0.02, 0.0f);
    resetSmoother (refGain, 0.03, 1.0f);
    resetSmoother (mixGain, 0.03, 1.0f);
    resetSmoother (filterAmount, 0.01, 0.0f);

    analysisFifo.reset();

    const int windowLength = (int) (3.0 * sampleRate);
    matchWindow.setSize (2, windowLength < 2 ? 1 : windowLength);
    matchWindow.clear();
    windowWrite = windowCount = 0;
    windowSums[0] = windowSums[1] = 0.0;
    mixMeanPower = refMeanPower = 0.0;

    lastLow = lastHigh = -1.0f;
    lastSlope = -1;
}

void ReferenceProcessor::releaseResources()
{
    meters.requestPublish();
}

void ReferenceProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() > maxBlock)
        return;

    // Temporary: until the comparison engine exists, the mix passes through unchanged.
}

void ReferenceProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void ReferenceProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
// Reference slots

class ReferenceProcessor::LoadJob : public juce::ThreadPoolJob
{
public:
    LoadJob (ReferenceProcessor& p, int s, juce::File f, int64_t t)
        : juce::ThreadPoolJob ("Reference load"), processor (p), slot (s), file (std::move (f)), token (t) {}

    JobStatus runJob() override
    {
        processor.runLoad (slot, file, token, [this] { return shouldExit(); });
        return jobHasFinished;
    }

private:
    ReferenceProcessor& processor;
    const int slot;
    const juce::File file;
    const int64_t token;
};

void ReferenceProcessor::loadReference (int slot, const juce::File& file, bool keepSettings)
{
    if (slot < 0 || slot >= numSlots)
        return;

    const auto token = ++loadGeneration[(size_t) slot];
    {
        const juce::ScopedLock sl (modelLock);
        auto& m = models[(size_t) slot];
        if (keepSettings)
        {
            if (auto current = std::atomic_load (&streams[(size_t) slot]))
            {
                savedTrim[(size_t) slot] = current->trim.load();
                savedMixTrim[(size_t) slot] = current->mixTrim.load();
            }
        }
        else
        {
            savedTrim[(size_t) slot] = 0.0f;
            savedMixTrim[(size_t) slot] = 0.0f;
            for (auto& section : m.sections)
                section.start = section.end = 0.0;
            m.section = -1;
            m.offset = 0.0;
            m.loop = false;
        }
        m.file = file;
        m.message = {};
        m.loading = true;
    }
    loader.addJob (new LoadJob (*this, slot, file, token), true);
}

void ReferenceProcessor::runLoad (int slot, const juce::File& file, int64_t token,
                                  const std::function<bool()>& shouldExit)
{
    auto& generation = loadGeneration[(size_t) slot];
    auto stillWanted = [&] { return generation.load() == token && ! shouldExit(); };

    StreamLoader::Result result;
    try
    {
        result = StreamLoader::load (formats, file, hostRate.load(), stillWanted);
    }
    catch (...)
    {
        // Out of memory while decoding, or a reader that threw: the slot simply fails.
        result = {};
        result.message = "Unsupported audio. Choose another file.";
    }

    const juce::ScopedLock sl (modelLock);
    if (result.superseded || generation.load() != token)
        return;

    auto& m = models[(size_t) slot];
    m.loading = false;
    if (result.stream == nullptr)
    {
        m.message = result.message;
        retire (slot, {});
        return;
    }
    publishLoaded (slot, std::move (result.stream), std::move (result.overview));
}

void ReferenceProcessor::publishLoaded (int slot, std::shared_ptr<Stream> s, std::vector<float> overview)
{
    auto& m = models[(size_t) slot];
    m.duration = s->duration;
    m.overview = std::move (overview);
    s->offset = m.offset;
    s->loop = m.loop;
    if (m.section >= 0 && m.section < 5)
    {
        auto& section = m.sections[(size_t) m.section];
        section.start = juce::jlimit (0.0, m.duration, section.start);
        section.end = juce::jlimit (section.start, m.duration, section.end);
        s->loopStart = section.start;
        s->loopEnd = section.end;
    }
    else
    {
        s->loopEnd = m.duration;
    }
    s->trim = savedTrim[(size_t) slot].load();
    s->mixTrim = savedMixTrim[(size_t) slot].load();
    retire (slot, std::move (s));
}

void ReferenceProcessor::clearReference (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    ++loadGeneration[(size_t) slot];
    const juce::ScopedLock sl (modelLock);
    auto& m = models[(size_t) slot];
    m.file = juce::File();
    m.message = {};
    m.duration = 0.0;
    m.overview.clear();
    m.loading = false;
    retire (slot, {});
}

ReferenceProcessor::Model ReferenceProcessor::model (int slot) const
{
    const juce::ScopedLock sl (modelLock);
    return models[(size_t) juce::jlimit (0, numSlots - 1, slot)];
}

std::shared_ptr<ReferenceProcessor::Stream> ReferenceProcessor::stream (int slot) const
{
    return std::atomic_load (&streams[(size_t) juce::jlimit (0, numSlots - 1, slot)]);
}

void ReferenceProcessor::retire (int slot, std::shared_ptr<Stream> replacement)
{
    if (auto previous = std::atomic_load (&streams[(size_t) slot]))
        retired.push_back (std::move (previous));
    std::atomic_store (&streams[(size_t) slot], std::move (replacement));

    // Streams that only this list still holds die here, never on the audio thread.
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [] (const std::shared_ptr<Stream>& s) { return s.use_count() == 1; }),
                   retired.end());
}

//==============================================================================
// Sections

void ReferenceProcessor::selectSection (int slot, int index)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const juce::ScopedLock sl (modelLock);
    models[(size_t) slot].section = juce::jlimit (-1, 4, index);
    publishSection (slot);
}

void ReferenceProcessor::editSection (int slot, int index, double start, double end, juce::String name)
{
    if (slot < 0 || slot >= numSlots || index < 0 || index > 4)
        return;
    const juce::ScopedLock sl (modelLock);
    auto& m = models[(size_t) slot];
    auto& section = m.sections[(size_t) index];
    section.start = start < 0.0 ? 0.0 : juce::jmin (start, m.duration);
    section.end = end < section.start ? section.start : juce::jmin (end, m.duration);
    section.name = name.substring (0, 32);
    publishSection (slot);
}

void ReferenceProcessor::setLoop (int slot, bool on)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const juce::ScopedLock sl (modelLock);
    models[(size_t) slot].loop = on;
    publishSection (slot);
}

void ReferenceProcessor::setOffset (int slot, double seconds)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const juce::ScopedLock sl (modelLock);
    models[(size_t) slot].offset = seconds;
    publishSection (slot);
}

void ReferenceProcessor::publishSection (int slot)
{
    auto s = std::atomic_load (&streams[(size_t) slot]);
    if (s == nullptr)
        return;

    const auto& m = models[(size_t) slot];
    double start = 0.0, end = m.duration;
    if (m.section >= 0 && m.sections[(size_t) m.section].start < m.sections[(size_t) m.section].end)
    {
        start = m.sections[(size_t) m.section].start;
        end = m.sections[(size_t) m.section].end;
    }
    s->loopStart.exchange (start);
    s->loopEnd.exchange (end);
    s->loop.exchange (m.loop);
    s->offset.exchange (m.offset);
}

//==============================================================================
// Trims

void ReferenceProcessor::setTrim (int slot, float dB)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const float value = juce::jlimit (-60.0f, 30.0f, dB);
    savedTrim[(size_t) slot].exchange (value);
    if (auto s = std::atomic_load (&streams[(size_t) slot]))
        s->trim.exchange (value);
}

float ReferenceProcessor::trim (int slot) const
{
    const auto i = (size_t) juce::jlimit (0, numSlots - 1, slot);
    if (auto s = std::atomic_load (&streams[i]))
        return s->trim.load();
    return savedTrim[i].load();
}

float ReferenceProcessor::mixTrim (int slot) const
{
    const auto i = (size_t) juce::jlimit (0, numSlots - 1, slot);
    if (auto s = std::atomic_load (&streams[i]))
        return s->mixTrim.load();
    return savedMixTrim[i].load();
}

void ReferenceProcessor::clearMatch()
{
    const auto slot = (size_t) juce::jlimit (0, numSlots - 1, (int) raw ("slot"));
    savedTrim[slot].exchange (0.0f);
    savedMixTrim[slot].exchange (0.0f);
    if (auto s = std::atomic_load (&streams[slot]))
    {
        s->trim.exchange (0.0f);
        s->mixTrim.exchange (0.0f);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ReferenceProcessor();
}
