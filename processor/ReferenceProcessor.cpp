#include "processor/ReferenceProcessor.h"
#include "processor/StateDocument.h"
#include "processor/StreamLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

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
    lastPosition = {};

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
    loudness.prepare (sampleRate);
    listening.prepare (sampleRate);
    listening.updateFilters (rawParams.low->load(), rawParams.high->load(), rawParams.slope->load());
}

void ReferenceProcessor::releaseResources()
{
    meters.requestPublish();
}

//==============================================================================
// Processing block

namespace
{
float gainOf (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

float levelDb (float linear) noexcept
{
    return linear > 0.0f ? juce::jmax (20.0f * std::log10 (linear), -100.0f) : -100.0f;
}

// One frame of a stream; a mono stream plays on both sides.
void readFrame (const ReferenceProcessor::Stream& s, int64_t k, float& left, float& right) noexcept
{
    if (s.mapped != nullptr)
    {
        float frame[2] = { 0.0f, 0.0f };
        s.mapped->getSample (k, frame);
        left = frame[0];
        right = s.channels == 1 ? frame[0] : frame[1];
        return;
    }
    left = s.audio.getSample (0, (int) k);
    right = s.audio.getSample (1, (int) k);
}

// Consecutive frames k .. k + n - 1 of a stream.
void readFrames (ReferenceProcessor::Stream& s, int64_t k, float* left, float* right, int n) noexcept
{
    if (s.mapped != nullptr)
    {
        float* channels[] = { left, right };
        if (! s.mapped->read (channels, s.channels, k, n))
            juce::FloatVectorOperations::clear (left, n);
        if (s.channels == 1)
            juce::FloatVectorOperations::copy (right, left, n);
        return;
    }
    juce::FloatVectorOperations::copy (left, s.audio.getReadPointer (0, (int) k), n);
    juce::FloatVectorOperations::copy (right, s.audio.getReadPointer (1, (int) k), n);
}
} // namespace

void ReferenceProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || n > maxBlock)
        return;

    float fadeTarget = 1.0f;
    const bool streamChanged = switchStream (juce::jlimit (0, numSlots - 1, (int) rawParams.slot->load()), fadeTarget);
    const auto playing = activeStream; // held for the whole block

    playBuffer.clear (0, n);
    const auto transport = hostTransport (n);
    if (playing != nullptr)
        renderReference (*playing, transport, n);
    referencePosition.exchange (playing != nullptr
                                    ? juce::jmin (playing->position / playing->sampleRate, playing->duration)
                                    : 0.0);

    const double dt = std::abs (transport.hostTime - expectedHostTime);
    const double tolerance = juce::jmax (2.0 * n / sampleRate, 0.02);
    meterBlock (buffer, transport, n, dt, tolerance, streamChanged);

    LoudnessMatch::BlockLevels levels;
    measureAndMatch (buffer, playing.get(), transport, n,
                     dt > tolerance || ! transport.isPlaying || streamChanged, levels);

    const float refTarget = playing != nullptr ? gainOf (playing->trim.load()) : 1.0f;
    const float mixTarget = playing != nullptr ? gainOf (playing->mixTrim.load()) : 1.0f;
    mixPeakDb.exchange (levelDb (levels.mixPeak));
    refPeakDb.exchange (levelDb (levels.refPeak * refTarget));

    queueAnalysis (buffer, n, mixTarget, refTarget);

    // A bounce renders the mix alone: the comparison never reaches a rendered file.
    if (isNonRealtime())
    {
        bAmount.setCurrentAndTargetValue (0.0f);
        return;
    }

    listening.updateFilters (rawParams.low->load(), rawParams.high->load(), rawParams.slope->load());
    bAmount.setTargetValue (rawParams.ab->load() > 0.5f && playing != nullptr ? fadeTarget : 0.0f);
    refGain.setTargetValue (refTarget);
    mixGain.setTargetValue (mixTarget);
    filterAmount.setTargetValue (rawParams.filter->load() > 0.5f ? 1.0f : 0.0f);

    const bool neutral = bAmount.getCurrentValue() == 0.0f && bAmount.getTargetValue() == 0.0f
                      && filterAmount.getCurrentValue() == 0.0f && filterAmount.getTargetValue() == 0.0f
                      && (int) rawParams.monitor->load() == 0
                      && mixGain.getCurrentValue() == 1.0f && mixGain.getTargetValue() == 1.0f;
    if (neutral)
    {
        refGain.skip (n);
        mixGain.skip (n);
        return;
    }
    mixOutput (buffer, n);
}

bool ReferenceProcessor::switchStream (int slot, float& fadeTarget)
{
    auto current = std::atomic_load (&streams[(size_t) slot]);
    if ((slot != activeSlot || current != activeStream) && bAmount.getCurrentValue() > 0.0f)
    {
        fadeTarget = 0.0f; // B fades out first; the switch follows once it is silent
        return false;
    }

    const bool changed = current != activeStream;
    if (changed)
    {
        refGain.setCurrentAndTargetValue (current != nullptr ? gainOf (current->trim.load()) : 1.0f);
        if (activeSlot < 0)
            mixGain.setCurrentAndTargetValue (current != nullptr ? gainOf (current->mixTrim.load()) : 1.0f);
    }
    activeStream = std::move (current);
    activeSlot = slot;
    fadeTarget = 1.0f;
    return changed;
}

ReferenceProcessor::Transport ReferenceProcessor::hostTransport (int n)
{
    Transport t;
    auto* head = getPlayHead();
    if (head == nullptr)
        return t;

    if (const auto position = head->getPosition())
    {
        t.isPlaying = position->getIsPlaying();
        if (const auto seconds = position->getTimeInSeconds())
            t.hostTime = *seconds;
        else if (const auto samples = position->getTimeInSamples())
            t.hostTime = (double) *samples / sampleRate;
    }
    else if (lastPosition.known)
    {
        // Some hosts (LV2 ones) report the transport only when it changes: until they do, it
        // goes on as it was, moved on by the previous block.
        t.isPlaying = lastPosition.transport.isPlaying;
        t.hostTime = lastPosition.transport.hostTime + (t.isPlaying ? lastPosition.blockSeconds : 0.0);
    }
    else
    {
        return t;
    }

    lastPosition = { true, t, n / sampleRate };
    return t;
}

void ReferenceProcessor::renderReference (Stream& s, const Transport& t, int n)
{
    const double rate = s.sampleRate;
    const double offset = s.offset.load();
    const double ls = s.loopStart.load() * rate, le = s.loopEnd.load() * rate;
    const bool looping = s.loop.load() && le > ls + 1.0;
    const auto length = (double) s.length;

    // Re-synchronised to the host at every block start.
    double p = juce::jmax (t.hostTime - offset, 0.0) * rate;
    if (looping && p >= ls)
        p = ls + std::fmod (p - ls, le - ls);
    s.position = juce::jmin (p, length);

    if (! t.isPlaying || t.hostTime < offset)
        return;

    const double step = rate / sampleRate;
    float* left = playBuffer.getWritePointer (0);
    float* right = playBuffer.getWritePointer (1);
    double position = s.position;
    for (int i = 0; i < n;)
    {
        // Before the loop start the reference plays on until it reaches the section.
        if (looping && position >= le)
            position = ls + std::fmod (position - ls, le - ls);
        if (position >= length)
            break; // past the end: silence, and the position stays

        const auto k = (int64_t) position;
        const auto frac = (float) (position - (double) k);
        if (step == 1.0 && frac == 0.0f)
        {
            // On the sample grid at the host rate: copy whole runs up to the loop end or file end.
            auto run = juce::jmin ((int64_t) (n - i), s.length - k);
            if (looping)
                run = juce::jmin (run, (int64_t) std::ceil (le - position));
            readFrames (s, k, left + i, right + i, (int) run);
            i += (int) run;
            position += (double) run;
            continue;
        }

        float l, r;
        readFrame (s, k, l, r);
        if (frac > 0.0f && k + 1 < s.length)
        {
            float l2, r2;
            readFrame (s, k + 1, l2, r2);
            l += (l2 - l) * frac;
            r += (r2 - r) * frac;
        }
        left[i] = l;
        right[i] = r;
        position += step;
        ++i;
    }
    s.position = position;
}

void ReferenceProcessor::meterBlock (const juce::AudioBuffer<float>& input, const Transport& t, int n,
                                     double dt, double tolerance, bool streamChanged)
{
    const bool offline = isNonRealtime();
    if (! t.isPlaying && ! offline)
    {
        if (dt > tolerance)
            pendingJump = true; // a relocation while stopped counts when playback resumes
    }
    else
    {
        const bool jump = resetOnSeek.load() && (pendingJump || dt > tolerance);
        const bool referenceChanged = jump || lastMeteredSlot != activeSlot || streamChanged;
        meters.push (input, playBuffer, n, jump, referenceChanged, offline);
        pendingJump = false;
        lastMeteredSlot = activeSlot;
        expectedHostTime = t.hostTime + n / sampleRate;
    }

    if (wasPlaying && ! t.isPlaying)
        meters.requestPublish();
    wasPlaying = t.isPlaying;
}

void ReferenceProcessor::measureAndMatch (const juce::AudioBuffer<float>& input, Stream* playing,
                                          const Transport& t, int n, bool restart,
                                          LoudnessMatch::BlockLevels& levels)
{
    if (restart)
        loudness.restart();
    levels = loudness.measure (input.getReadPointer (0), input.getReadPointer (1),
                               playBuffer.getReadPointer (0), playBuffer.getReadPointer (1), n);

    if (! matchRequested.exchange (false))
        return;

    const bool safe = safeComparison.load();
    const double noPeak = -std::numeric_limits<double>::infinity();
    const double meterPeak = safe ? meters.read().mix.truePeakMax : noPeak;
    const auto outcome = loudness.decide (playing != nullptr, t.isPlaying, levels,
                                          playing != nullptr ? playing->truePeak : noPeak, safe, meterPeak);
    if (outcome.status != 2 && playing != nullptr)
    {
        playing->trim.exchange (outcome.trim);
        playing->mixTrim.exchange (outcome.mixTrim);
    }
    matchStatus.exchange (outcome.status);
}

void ReferenceProcessor::mixOutput (juce::AudioBuffer<float>& buffer, int n)
{
    const int monitorMode = (int) rawParams.monitor->load();
    float* out[] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    const float* b[] = { playBuffer.getReadPointer (0), playBuffer.getReadPointer (1) };
    auto& [dryL, dryR, wetL, wetR, amount] = outputScratch;

    for (int start = 0; start < n; start += outputChunk)
    {
        const int count = juce::jmin (outputChunk, n - start);
        for (int i = 0; i < count; ++i)
        {
            const int j = start + i;
            const float r = refGain.getNextValue();
            const float m = mixGain.getNextValue();
            const float fade = bAmount.getNextValue();
            amount[i] = filterAmount.getNextValue();

            float left = out[0][j] * m * (1.0f - fade) + b[0][j] * r * fade;
            float right = out[1][j] * m * (1.0f - fade) + b[1][j] * r * fade;
            ListeningChain::monitor (monitorMode, left, right);
            dryL[i] = wetL[i] = left;
            dryR[i] = wetR[i] = right;
        }

        // The band filters run even when the solo is off, so switching it on starts warm.
        listening.band (0, wetL, count);
        listening.band (1, wetR, count);

        for (int i = 0; i < count; ++i)
        {
            const float yL = dryL[i] + (wetL[i] - dryL[i]) * amount[i];
            const float yR = dryR[i] + (wetR[i] - dryR[i]) * amount[i];
            out[0][start + i] = std::isfinite (yL) ? yL : 0.0f;
            out[1][start + i] = std::isfinite (yR) ? yR : 0.0f;
        }
    }
}

//==============================================================================
// Analysis feed

void ReferenceProcessor::queueAnalysis (const juce::AudioBuffer<float>& input, int n, float mixTarget, float refTarget)
{
    int start1, size1, start2, size2;
    analysisFifo.prepareToWrite (n, start1, size1, start2, size2);

    auto copy = [&] (int dest, int size, int source)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::copyWithMultiply (analysisBuffer.getWritePointer (ch, dest),
                                                           input.getReadPointer (ch, source), mixTarget, size);
            juce::FloatVectorOperations::copyWithMultiply (analysisBuffer.getWritePointer (ch + 2, dest),
                                                           playBuffer.getReadPointer (ch, source), refTarget, size);
        }
    };
    if (size1 > 0)
        copy (start1, size1, 0);
    if (size2 > 0)
        copy (start2, size2, size1);
    analysisFifo.finishedWrite (size1 + size2);

    if (size1 + size2 < n)
        analysisDrops.fetch_add (1);
}

bool ReferenceProcessor::readAnalysis (juce::AudioBuffer<float>& out)
{
    const int ready = analysisFifo.getNumReady();
    if (ready <= 0)
        return false;

    const int k = juce::jmin (ready, 8192);
    out.setSize (4, k, false, false, true);
    int start1, size1, start2, size2;
    analysisFifo.prepareToRead (k, start1, size1, start2, size2);
    for (int ch = 0; ch < 4; ++ch)
    {
        if (size1 > 0)
            out.copyFrom (ch, 0, analysisBuffer, ch, start1, size1);
        if (size2 > 0)
            out.copyFrom (ch, size1, analysisBuffer, ch, start2, size2);
    }
    analysisFifo.finishedRead (size1 + size2);
    return true;
}

//==============================================================================
// Band presets

std::pair<float, float> ReferenceProcessor::bandRange (int band) const
{
    const juce::ScopedLock sl (modelLock);
    return bandRanges[(size_t) juce::jlimit (0, numBands - 1, band)];
}

void ReferenceProcessor::storeBandRange (int band, float low, float high)
{
    if (band < 0 || band >= numBands)
        return;
    const juce::ScopedLock sl (modelLock);
    bandRanges[(size_t) band] = { low, high };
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

ReferenceProcessor::Model ReferenceProcessor::modelWithoutOverview (int slot, size_t& overviewSize) const
{
    const juce::ScopedLock sl (modelLock);
    const auto& m = models[(size_t) juce::jlimit (0, numSlots - 1, slot)];
    overviewSize = m.overview.size();

    // Every field but the overview.
    Model copy;
    copy.file = m.file;
    copy.message = m.message;
    copy.duration = m.duration;
    copy.offset = m.offset;
    copy.section = m.section;
    copy.loop = m.loop;
    copy.loading = m.loading;
    copy.sections = m.sections;
    return copy;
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

namespace
{
// Further from zero than any session or file. Offsets and section times stay inside it, so that
// play positions derived from them stay finite and fit a 64-bit sample index.
constexpr double timeLimit = 1.0e7;

double finiteTime (double seconds, double fallback) noexcept
{
    return std::isnan (seconds) ? fallback : juce::jlimit (-timeLimit, timeLimit, seconds);
}
} // namespace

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
    // Typed times arrive unchecked; NaN would pass every comparison below.
    const double from = std::isnan (start) ? 0.0 : start;
    const double to = std::isnan (end) ? from : end;
    section.start = from < 0.0 ? 0.0 : juce::jmin (from, m.duration);
    section.end = to < section.start ? section.start : juce::jmin (to, m.duration);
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
    // A NaN or vast offset would make the audio thread's play position NaN or infinite.
    models[(size_t) slot].offset = finiteTime (seconds, 0.0);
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
    const auto slot = (size_t) juce::jlimit (0, numSlots - 1, (int) rawParams.slot->load());
    savedTrim[slot].exchange (0.0f);
    savedMixTrim[slot].exchange (0.0f);
    if (auto s = std::atomic_load (&streams[slot]))
    {
        s->trim.exchange (0.0f);
        s->mixTrim.exchange (0.0f);
    }
}

//==============================================================================
// State

namespace
{
// Attribute readers for documents from anywhere: NaN counts as missing, and integers saturate
// where the framework's reader would overflow.
double number (const juce::XmlElement& e, const char* name, double fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    const double value = e.getDoubleAttribute (name, fallback);
    return std::isnan (value) ? fallback : value;
}

int integer (const juce::XmlElement& e, const char* name, int fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    auto p = e.getStringAttribute (name).getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (value * 10 + (juce::int64) (*p - '0'), (juce::int64) 1 << 32);
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), negative ? -value : value);
}
} // namespace

std::unique_ptr<juce::XmlElement> ReferenceProcessor::snapshot()
{
    auto root = std::make_unique<juce::XmlElement> ("PelinquartReference");
    root->setAttribute ("version", 1);
    root->setAttribute ("resetOnSeek", resetOnSeek.load() ? 1 : 0);
    root->setAttribute ("safeComparison", safeComparison.load() ? 1 : 0);
    root->setAttribute ("simpleView", simpleView.load() ? 1 : 0);
    root->setAttribute ("width", width.load());
    root->setAttribute ("height", height.load());
    if (auto controls = parameters.copyState().createXml())
        root->addChildElement (controls.release());

    const juce::ScopedLock sl (modelLock);
    for (int i = 0; i < numBands; ++i)
    {
        auto* band = root->createNewChildElement ("Band");
        band->setAttribute ("index", i);
        band->setAttribute ("low", (double) bandRanges[(size_t) i].first);
        band->setAttribute ("high", (double) bandRanges[(size_t) i].second);
    }
    for (int slot = 0; slot < numSlots; ++slot)
        root->addChildElement (referenceElement (slot).release());
    return root;
}

std::unique_ptr<juce::XmlElement> ReferenceProcessor::referenceElement (int slot) const
{
    const auto& m = models[(size_t) slot];
    auto e = std::make_unique<juce::XmlElement> ("Reference");
    e->setAttribute ("index", slot);
    e->setAttribute ("path", m.file.getFullPathName());
    e->setAttribute ("gain", (double) trim (slot));
    e->setAttribute ("mixGain", (double) mixTrim (slot));
    e->setAttribute ("offset", m.offset);
    e->setAttribute ("section", m.section);
    e->setAttribute ("loop", m.loop ? 1 : 0);
    for (const auto& section : m.sections)
    {
        auto* child = e->createNewChildElement ("Section");
        child->setAttribute ("name", section.name);
        child->setAttribute ("start", section.start);
        child->setAttribute ("end", section.end);
    }
    return e;
}

bool ReferenceProcessor::restore (const juce::XmlElement& document)
{
    const auto* controls = document.getChildByName ("Controls");
    if (! document.hasTagName ("PelinquartReference") || integer (document, "version", 0) != 1 || controls == nullptr)
        return false;

    parameters.replaceState (cleanControls (*controls));
    simpleView.exchange (document.getBoolAttribute ("simpleView", false));
    resetOnSeek.exchange (document.getBoolAttribute ("resetOnSeek", true));
    safeComparison.exchange (document.getBoolAttribute ("safeComparison", false));
    meters.reset();
    width.exchange (juce::jlimit (800, 4000, integer (document, "width", 1600)));
    height.exchange (juce::jlimit (300, 2200, integer (document, "height", 820)));
    restoreBands (document);

    for (int slot = 0; slot < numSlots; ++slot)
        clearReference (slot);

    std::array<juce::String, numSlots> paths;
    bool mixLowered = false;
    for (const auto* e : document.getChildWithTagNameIterator ("Reference"))
    {
        const int slot = integer (*e, "index", -1);
        if (slot < 0 || slot >= numSlots)
            continue;
        mixLowered = restoreReference (*e, slot) || mixLowered;
        if (const auto path = e->getStringAttribute ("path"); path.isNotEmpty())
            paths[(size_t) slot] = path;
    }

    // Older documents kept no mix trim and stored a match above unity as a lowered mix, which
    // only safe comparison does.
    if (mixLowered && ! document.hasAttribute ("safeComparison"))
        safeComparison.exchange (true);

    // One load per slot, for the last path the document gives it: repeated elements of a slot
    // would otherwise queue a load each, all but the last superseded.
    for (int slot = 0; slot < numSlots; ++slot)
        if (paths[(size_t) slot].isNotEmpty())
            loadReference (slot, juce::File (paths[(size_t) slot]), true);
    return true;
}

juce::ValueTree ReferenceProcessor::cleanControls (const juce::XmlElement& controls)
{
    // The framework applies every child that names a parameter, the last one winning, and a
    // child without a value resets its parameter. The values are checked here, because a NaN
    // would pass the parameters' own range limits. The tree keeps the framework's own children
    // and order, so nothing foreign in the document is saved again with the next state.
    std::map<juce::String, const juce::XmlElement*> given;
    for (const auto* child : controls.getChildIterator())
        if (const auto id = child->getStringAttribute ("id"); parameters.getParameter (id) != nullptr)
            given[id] = child;

    auto tree = parameters.copyState();
    for (auto child : tree)
    {
        const auto id = child.getProperty ("id").toString();
        auto* param = parameters.getParameter (id);
        const auto found = given.find (id);
        if (param == nullptr || found == given.end())
            continue;
        const auto& range = param->getNormalisableRange();
        const double fallback = param->convertFrom0to1 (param->getDefaultValue());
        const double value = juce::jlimit ((double) range.start, (double) range.end, number (*found->second, "value", fallback));
        child.setProperty ("value", (float) value, nullptr);
    }
    return tree;
}

void ReferenceProcessor::restoreBands (const juce::XmlElement& document)
{
    const juce::ScopedLock sl (modelLock);
    for (const auto* band : document.getChildWithTagNameIterator ("Band"))
    {
        const int index = integer (*band, "index", -1);
        if (index < 0 || index >= numBands)
            continue;
        const double low = juce::jlimit (10.0, 22000.0, number (*band, "low", 20.0));
        const double high = juce::jlimit (low + 1.0, 23900.0, number (*band, "high", 20000.0));
        bandRanges[(size_t) index] = { (float) low, (float) high };
    }
}

// Applies one "Reference" element to its slot; true when it lowers the mix.
bool ReferenceProcessor::restoreReference (const juce::XmlElement& e, int slot)
{
    {
        const juce::ScopedLock sl (modelLock);
        auto& m = models[(size_t) slot];
        m.offset = finiteTime (number (e, "offset", 0.0), 0.0);
        m.section = juce::jlimit (-1, 4, integer (e, "section", -1));
        m.loop = e.getBoolAttribute ("loop", false);
        size_t i = 0;
        for (const auto* child : e.getChildWithTagNameIterator ("Section"))
        {
            if (i == m.sections.size())
                break;
            auto& section = m.sections[i++];
            section.name = child->getStringAttribute ("name").substring (0, 32);
            section.start = juce::jlimit (0.0, timeLimit, number (*child, "start", 0.0));
            section.end = juce::jlimit (section.start, timeLimit, number (*child, "end", 0.0));
        }
    }

    const double gain = number (e, "gain", 0.0);
    double refTrim = 0.0, mix = 0.0;
    if (e.hasAttribute ("mixGain"))
    {
        refTrim = juce::jlimit (-60.0, 30.0, gain);
        mix = number (e, "mixGain", 0.0);
    }
    else
    {
        refTrim = juce::jlimit (-60.0, 30.0, juce::jmin (gain, 0.0));
        mix = juce::jmin (-gain, 0.0);
    }
    mix = juce::jlimit (-60.0, 0.0, mix);

    savedTrim[(size_t) slot].exchange ((float) refTrim);
    savedMixTrim[(size_t) slot].exchange ((float) mix);
    if (auto s = std::atomic_load (&streams[(size_t) slot]))
    {
        s->trim.exchange ((float) refTrim);
        s->mixTrim.exchange ((float) mix);
    }
    return mix < 0.0;
}

void ReferenceProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    copyXmlToBinary (*snapshot(), destData);
}

void ReferenceProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto document = StateDocument::fromBinary (data, sizeInBytes))
        restore (*document);
}

//==============================================================================
// Presets and the reference library

namespace
{
// Writes beside the target and moves the copy over it only once every byte is on disk. The
// framework's own file writer misses a short write (a full disk) and would then replace a good
// preset with a truncated one.
bool writeReplacing (const juce::File& target, const juce::XmlElement& document)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, {});

    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.getFile().getSize() == (juce::int64) text.getDataSize() && temp.overwriteTargetFileWithTemporary();
}

// "Name.ext", or on a clash "Name (2).ext", "Name (3).ext" and so on. A name that already ends
// in a bracketed number counts on from it, so copying "Song (2).wav" again gives "Song (3).wav".
juce::File libraryCopy (const juce::File& folder, const juce::File& source)
{
    const auto extension = source.getFileExtension();
    auto name = source.getFileNameWithoutExtension();
    auto target = folder.getChildFile (name + extension);
    if (! target.exists())
        return target;

    int number = 1;
    const int open = name.lastIndexOfChar ('(');
    const auto digits = name.substring (open + 1, name.length() - 1);
    if (open > 0 && name.endsWithChar (')') && digits.isNotEmpty() && digits.length() <= 6
        && digits.containsOnly ("0123456789"))
    {
        number = digits.getIntValue();
        name = name.substring (0, open).trimEnd();
    }
    do
        target = folder.getChildFile (name + " (" + juce::String (++number) + ")" + extension);
    while (target.exists());
    return target;
}
} // namespace

juce::File ReferenceProcessor::presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Pelinquart/Reference/Presets");
}

juce::File ReferenceProcessor::referenceFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Pelinquart References");
}

bool ReferenceProcessor::savePreset (const juce::File& file, juce::String& error)
{
    const auto document = snapshot();
    if (! file.getParentDirectory().createDirectory().wasOk() || ! writeReplacing (file, *document))
    {
        error = "Could not save preset.";
        return false;
    }
    return true;
}

bool ReferenceProcessor::loadPreset (const juce::File& file, juce::String& error)
{
    const auto document = StateDocument::fromFile (file);
    if (document != nullptr && restore (*document))
        return true;
    error = "This is not a Reference preset.";
    return false;
}

bool ReferenceProcessor::copyReference (int slot, juce::String& error)
{
    slot = juce::jlimit (0, numSlots - 1, slot);
    const auto source = model (slot).file;
    if (! source.existsAsFile())
    {
        error = "Relink the missing file first.";
        return false;
    }

    const auto library = referenceFolder();
    if (! library.createDirectory().wasOk())
    {
        error = "Could not create reference folder.";
        return false;
    }

    const auto target = libraryCopy (library, source);
    // As with presets, a full disk can cut the copy short without the framework noticing.
    if (! source.copyFileTo (target) || target.getSize() != source.getSize())
    {
        target.deleteFile();
        error = "Could not copy reference.";
        return false;
    }
    loadReference (slot, target, true);
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ReferenceProcessor();
}
