#include "processor/ReferenceProcessor.h"
#include "processor/Decibels.h"

#include <cmath>
#include <limits>

// The processing block (audio thread) and the analysis feed it fills for the spectrum.

namespace
{
// One frame of a stream; a mono stream plays on both sides.
void readFrame (const ReferenceProcessor::Stream& s, int64_t k, float& left, float& right) noexcept
{
    if (s.mapped != nullptr)
    {
        float frame[2] = { 0.0f, 0.0f };
        s.mapped->getSample (k, frame);
        left = frame[0];
        right = s.channels == 1 ? frame[0] : frame[1];
        if (s.nonFinite > 0) // the file holds samples that are not numbers: they play as silence
        {
            left = std::isfinite (left) ? left : 0.0f;
            right = std::isfinite (right) ? right : 0.0f;
        }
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
        if (s.nonFinite > 0) // the file holds samples that are not numbers: they play as silence
            for (int ch = 0; ch < s.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    channels[ch][i] = std::isfinite (channels[ch][i]) ? channels[ch][i] : 0.0f;
        if (s.channels == 1)
            juce::FloatVectorOperations::copy (right, left, n);
        return;
    }
    juce::FloatVectorOperations::copy (left, s.audio.getReadPointer (0, (int) k), n);
    juce::FloatVectorOperations::copy (right, s.audio.getReadPointer (1, (int) k), n);
}

// Above +60 dBFS a sample is a fault upstream, not audio.
constexpr float absurdLevel = 1000.0f;

// False when a sample of the first two channels is NaN, infinite or absurd. Such a sample would
// stay in the spectrum's averages and the match's running sums for good.
bool measurable (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    int bad = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            bad |= ! (std::abs (x[i]) <= absurdLevel) ? 1 : 0; // NaN fails every comparison
    }
    return bad == 0;
}
} // namespace

void ReferenceProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    // Some hosts process after a failed prepare: until prepareToPlay has sized the playback
    // buffer, the block passes through untouched like any block it cannot hold.
    if (buffer.getNumChannels() < 2 || n > maxBlock || n > playBuffer.getNumSamples())
        return;

    float fadeTarget = 1.0f;
    const bool streamChanged = switchStream (juce::jlimit (0, numSlots - 1, (int) rawParams.slot->load()), fadeTarget);
    const auto playing = activeStream; // held for the whole block

    playBuffer.clear (0, n);
    const auto transport = hostTransport (n);
    transportPlaying.store (transport.isPlaying);
    if (playing != nullptr)
        renderReference (*playing, transport, n);
    referencePosition.exchange (
        playing != nullptr ? juce::jmin (playing->position / playing->sampleRate, playing->duration) : 0.0);
    hostPosition.exchange (std::isfinite (transport.hostTime) ? transport.hostTime : 0.0);

    const double dt = std::abs (transport.hostTime - expectedHostTime);
    const double tolerance = juce::jmax (2.0 * n / sampleRate.load(), 0.02);
    meterBlock (buffer, transport, n, dt, tolerance, streamChanged);

    // A block with a bad sample counts as lost audio: the match and the spectrum start afresh
    // after it, and clean audio brings both back by itself.
    const bool usable = measurable (buffer, n) && measurable (playBuffer, n);
    LoudnessMatch::BlockLevels levels;
    measureAndMatch (buffer, playing.get(), transport, n,
                     dt > tolerance || ! transport.isPlaying || streamChanged || ! usable, usable, levels);

    const float refTarget = playing != nullptr ? decibels::toGain (playing->trim.load()) : 1.0f;
    const float mixTarget = playing != nullptr ? decibels::toGain (playing->mixTrim.load()) : 1.0f;
    mixPeakDb.exchange (decibels::fromGain (levels.mixPeak));
    refPeakDb.exchange (decibels::fromGain (levels.refPeak * refTarget));

    if (usable)
        queueAnalysis (buffer, n, mixTarget, refTarget);
    else
        analysisDrops.fetch_add (1);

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
        && (MonitorMode) (int) rawParams.monitor->load() == MonitorMode::stereo && mixGain.getCurrentValue() == 1.0f
        && mixGain.getTargetValue() == 1.0f;
    if (neutral)
    {
        refGain.skip (n);
        mixGain.skip (n);
        return;
    }
    mixOutput (buffer, n);
}

// Returns true only in the block where the stream object changes, be it by another slot or by a
// stream published or removed in the same one. While B is audible it keeps the old stream and asks
// for a fade to zero; a later block that finds bAmount at exactly 0 makes the switch. Moving
// between two empty slots changes activeSlot but returns false.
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
        // B is silent at this point, so its gain can jump unheard. The mix may be audible, so its
        // gain jumps only on the first switch after prepareToPlay and otherwise glides to the new
        // trim.
        refGain.setCurrentAndTargetValue (current != nullptr ? decibels::toGain (current->trim.load()) : 1.0f);
        if (activeSlot < 0)
            mixGain.setCurrentAndTargetValue (current != nullptr ? decibels::toGain (current->mixTrim.load()) : 1.0f);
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
    // Without a play head the block counts as stopped at time 0.
    if (head == nullptr)
        return t;

    if (const auto position = head->getPosition())
    {
        t.isPlaying = position->getIsPlaying();
        // A time that is not finite counts as absent: a VST3 host that leaves the context's
        // rate at 0 (or passes no context at all) gets 0/0 seconds from the wrapper.
        const auto seconds = position->getTimeInSeconds();
        if (seconds && std::isfinite (*seconds))
            t.hostTime = *seconds;
        else if (const auto samples = position->getTimeInSamples())
            t.hostTime = (double) *samples / sampleRate.load();
    }
    else if (lastPosition.known)
    {
        // Some hosts (LV2 ones) report the transport only when it changes: until they do, it
        // goes on as it was, moved on by the previous block.
        t.isPlaying = lastPosition.transport.isPlaying;
        // If the previous block began at 5.00 s and held 480 frames at 48000 Hz, this one begins
        // at 5.01 s.
        t.hostTime = lastPosition.transport.hostTime + (t.isPlaying ? lastPosition.blockSeconds : 0.0);
    }
    else
    {
        return t;
    }

    // An extrapolated time is stored too, so several blocks without a report keep adding up.
    lastPosition = { true, t, n / sampleRate.load() };
    return t;
}

void ReferenceProcessor::renderReference (Stream& s, const Transport& t, int n)
{
    const double rate = s.sampleRate;
    const auto playback = s.playback.load();
    const double offset = playback.offset;
    const double ls = playback.loopStart * rate, le = playback.loopEnd * rate;
    // A loop of one frame or less is ignored; fmod below needs a positive length to divide by.
    const bool looping = playback.loop && le > ls + 1.0;
    const auto length = (double) s.length;

    // Re-synchronised to the host at every block start.
    double p = juce::jmax (t.hostTime - offset, 0.0) * rate;
    if (looping && p >= ls)
        p = ls + std::fmod (p - ls, le - ls);
    // Stored before the early return, so the published position also follows a stopped transport.
    s.position = juce::jmin (p, length);

    if (! t.isPlaying || t.hostTime < offset)
        return;

    // File frames per host frame: a 44100 Hz file at a 48000 Hz host advances 0.91875 each time.
    const double step = rate / sampleRate.load();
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
            // Rounded up because every frame that starts before the loop end still plays: from 990
            // with the end at 1000.5, 11 frames run to 1000, and position 1001 then wraps. As
            // position is below le here, the run is at least one frame and the loop moves on.
            if (looping)
                run = juce::jmin (run, (int64_t) std::ceil (le - position));
            readFrames (s, k, left + i, right + i, (int) run);
            i += (int) run;
            position += (double) run;
            continue;
        }

        float l, r;
        readFrame (s, k, l, r);
        // The file's last frame has no successor to blend with and plays as it is. Elsewhere
        // position 10.25 gives frame 10 plus a quarter of the way to frame 11.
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

void ReferenceProcessor::meterBlock (const juce::AudioBuffer<float>& input, const Transport& t, int n, double dt,
                                     double tolerance, bool streamChanged)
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
        // No stream, nothing to measure on the reference side: the meters leave it alone.
        meters.push (input, playBuffer, n, jump, referenceChanged, offline, activeStream != nullptr);
        pendingJump = false;
        lastMeteredSlot = activeSlot;
        expectedHostTime = t.hostTime + n / sampleRate.load();
    }

    if (wasPlaying && ! t.isPlaying)
        meters.requestPublish();
    wasPlaying = t.isPlaying;
}

void ReferenceProcessor::measureAndMatch (const juce::AudioBuffer<float>& input, Stream* playing, const Transport& t,
                                          int n, bool restart, bool usable, LoudnessMatch::BlockLevels& levels)
{
    if (restart)
        loudness.restart();
    levels = {};
    if (usable)
        levels = loudness.measure (input.getReadPointer (0), input.getReadPointer (1), playBuffer.getReadPointer (0),
                                   playBuffer.getReadPointer (1), n);

    if (! matchRequested.exchange (false))
        return;

    const bool safe = safeComparison.load();
    const double noPeak = -std::numeric_limits<double>::infinity();
    const double meterPeak = safe ? meters.read().mix.truePeakMax : noPeak;
    const auto outcome = loudness.decide (playing != nullptr, t.isPlaying, levels,
                                          playing != nullptr ? playing->truePeak : noPeak, safe, meterPeak);
    if (outcome.status != MatchStatus::refused && playing != nullptr)
    {
        playing->trim.exchange (outcome.trim);
        playing->mixTrim.exchange (outcome.mixTrim);
        hostNotices.changed();
    }
    matchStatus.exchange ((int) outcome.status);
}

void ReferenceProcessor::mixOutput (juce::AudioBuffer<float>& buffer, int n)
{
    const auto monitorMode = (MonitorMode) (int) rawParams.monitor->load();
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
        listening.band (wetL, wetR, count);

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

ReferenceProcessor::AnalysisReader::AnalysisReader (ReferenceProcessor& p) : processor (p)
{
    if (processor.analysisReaders.fetch_add (1) == 0)
    {
        float* const nowhere[4] {};
        while (processor.readAnalysis (nowhere, 1 << 16) > 0) {}
    }
}

ReferenceProcessor::AnalysisReader::~AnalysisReader()
{
    processor.analysisReaders.fetch_sub (1);
}

void ReferenceProcessor::queueAnalysis (const juce::AudioBuffer<float>& input, int n, float mixTarget, float refTarget)
{
    if (analysisReaders.load (std::memory_order_relaxed) == 0)
        return;

    int start1, size1, start2, size2;
    analysisFifo.prepareToWrite (n, start1, size1, start2, size2);

    auto copy = [&] (int dest, int size, int source) {
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::copyWithMultiply (analysisChannels[(size_t) ch] + dest,
                                                           input.getReadPointer (ch, source), mixTarget, size);
            juce::FloatVectorOperations::copyWithMultiply (analysisChannels[(size_t) ch + 2] + dest,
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

    // With nothing queued, out has been left as it was; otherwise it is resized to just the frames
    // taken.
    const int k = juce::jmin (ready, 8192);
    out.setSize (4, k, false, false, true);
    float* const dest[4] = { out.getWritePointer (0), out.getWritePointer (1), out.getWritePointer (2),
                             out.getWritePointer (3) };
    // The queue can only have grown since getNumReady, so all k frames are there, provided no
    // other reader runs at the same time.
    readAnalysis (dest, k);
    return true;
}

int ReferenceProcessor::readAnalysis (float* const dest[4], int maxFrames)
{
    const int k = juce::jmin (analysisFifo.getNumReady(), maxFrames);
    if (k <= 0)
        return 0;

    int start1, size1, start2, size2;
    analysisFifo.prepareToRead (k, start1, size1, start2, size2);
    for (int ch = 0; ch < 4; ++ch)
    {
        // A skipped channel's frames are still used up, since all four share one read position.
        if (dest[ch] == nullptr)
            continue;
        const float* source = analysisChannels[(size_t) ch];
        juce::FloatVectorOperations::copy (dest[ch], source + start1, size1);
        juce::FloatVectorOperations::copy (dest[ch] + size1, source + start2, size2);
    }
    // Hands the space back to the audio thread, so it must come after the last copy.
    analysisFifo.finishedRead (size1 + size2);
    return size1 + size2;
}
