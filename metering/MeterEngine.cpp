#include "metering/MeterEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The rates libebur128 measures; at others the readings stay those of silence.
constexpr double lowestRate = 16.0, highestRate = 2822400.0;

// The longest the live worker sleeps with nothing queued: a stopped transport's readings
// wait for no more than this.
constexpr int longestIdleMs = 50;

// Offline, frames measured between two hand-overs to the channel threads: long enough that
// waking them costs nothing next to the measurement.
constexpr int offlineRunFrames = 32768;

double toDb (double linear) noexcept
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity();
}

// NaN and infinity are the floats whose exponent bits are all set. Testing the bits without an
// early exit lets the compiler vectorise the scan, and no fast-math flag can optimise it away.
bool allFinite (const float* data, int n) noexcept
{
    constexpr uint32_t exponent = 0x7f800000u;
    uint32_t bad = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        // Copies the bits because reading a float through an integer pointer would break the
        // aliasing rules.
        std::memcpy (&bits, data + i, sizeof bits);
        bad |= (uint32_t) ((bits & exponent) == exponent);
    }
    return bad == 0;
}

void copyOrClear (juce::AudioBuffer<float>& dest, int destChannel, int destStart,
                  const juce::AudioBuffer<float>& source, int sourceChannel, int sourceStart, int n)
{
    // Silence still has to be written, since the FIFO region holds frames of an earlier round.
    if (source.hasBeenCleared())
        juce::FloatVectorOperations::clear (dest.getWritePointer (destChannel, destStart), n);
    else
        juce::FloatVectorOperations::copy (dest.getWritePointer (destChannel, destStart),
                                           source.getReadPointer (sourceChannel, sourceStart), n);
}
} // namespace

// Offline, one FIFO channel measured on a thread of its own: the worker hands it each run and
// waits for it before the run's frames leave the FIFO.
class MeterEngine::ChannelWorker : public juce::Thread
{
public:
    ChannelWorker (MeterEngine& owner, int fifoChannel)
        : juce::Thread ("Ref meter " + juce::String (fifoChannel)), engine (owner), channel (fifoChannel)
    {}

    // Waits without a time limit, because run uses the members declared here and they go as soon
    // as this destructor ends.
    ~ChannelWorker() override { stopThread (-1); }

    // Each begin needs its finish before the next one: the two fields hold a single run, and the
    // worker may read them at any moment until it signals.
    void begin (int start, int n)
    {
        runStart = start;
        runLength = n;
        notify();
    }

    // The event resets itself when a wait succeeds, so one signal answers one run.
    void finish() { done.wait (-1); }

    void run() override
    {
        while (! threadShouldExit())
        {
            wait (-1);
            // stopThread ends the wait too, and there is then no run to measure. Nothing is
            // signalled on this way out, so a channel worker may only be stopped while nobody is
            // in finish.
            if (threadShouldExit())
                return;
            engine.measureChannel (channel, runStart, runLength);
            done.signal();
        }
    }

private:
    MeterEngine& engine;
    const int channel;
    int runStart = 0, runLength = 0; // written before notify(), read after the wake-up
    juce::WaitableEvent done;
};

// Linux keeps a thread's name only when it fits in 15 characters: this one shows in top and perf.
MeterEngine::MeterEngine() : juce::Thread ("Ref meter")
{
    fifoAudio.clear();
    fifoTags.assign ((size_t) fifoFrames, SampleTag {});
    historyPoints.reserve ((size_t) historyCapacity);
}

MeterEngine::~MeterEngine()
{
    stopThread (-1);
    channelWorkers.clear();
}

int MeterEngine::publishInterval (double rate) noexcept
{
    // 20 times a second: 2400 frames at 48000 Hz. At least 1, so that processRegion always moves
    // forward.
    return std::max (1, (int) std::nearbyint (rate * 0.05));
}

void MeterEngine::setOffline (bool shouldBeOffline, bool keepHistory)
{
    // Both are only requests: prepare takes them over while the threads are stopped, so the mode
    // never changes during a pass.
    offlineRequested = shouldBeOffline;
    historyRequested = keepHistory;
}

void MeterEngine::prepare (double newSampleRate)
{
    stopThread (-1);
    channelWorkers.clear();
    offline = offlineRequested.load();
    offlineHistory = ! offline || historyRequested.load();
    waitsForRoom = offline;

    sampleRate = newSampleRate;
    rateMeasurable = (double) (unsigned long) sampleRate >= lowestRate && sampleRate <= highestRate;
    for (auto& t : trackers)
        t.prepare (sampleRate);
    for (auto& t : truePeaks)
        t.prepare (sampleRate);
    fifo.reset();
    samplesPushed = 0;
    samplesConsumed = 0;
    publishRequests = 0;
    publishesServed = 0;
    mixGeneration = 1;
    referenceGeneration = 1;
    epoch = 1;
    gapCount = 0;
    gapsBeforeReset = 0;
    seenEpoch = 0;
    seenGapCount = 0;
    seenMixGeneration = 0;
    seenReferenceGeneration = 0;
    samplesUntilPublish = publishInterval (sampleRate);
    publishCount = 0;
    intervalTruePeak[0] = intervalTruePeak[1] = 0.0;
    sums = {};

    {
        const juce::ScopedLock sl (lock);
        snapshot = {};
        historyPoints.clear();
        historyHead = 0;
        historyWrapped = false;
    }

    resetSource (0);
    resetSource (1);
    for (int channel = 1; offline && channel < 4; ++channel)
    {
        auto worker = std::make_unique<ChannelWorker> (*this, channel);
        if (! worker->startThread())
        {
            channelWorkers.clear(); // the worker measures every channel itself
            break;
        }
        channelWorkers.push_back (std::move (worker));
    }
    startThread();
}

void MeterEngine::push (const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& reference, int numSamples,
                        bool resetMix, bool resetReference, bool waitForRoom, bool withReference)
{
    if (numSamples <= 0 || ! isThreadRunning())
        return;

    const auto* measuredReference = withReference ? &reference : nullptr;
    for (int ch = 0; ch < 2; ++ch)
    {
        if (! allFinite (mix.getReadPointer (ch), numSamples)
            || (withReference && ! allFinite (reference.getReadPointer (ch), numSamples)))
        {
            gapCount.fetch_add (1);
            return;
        }
    }

    waitForRoom = waitForRoom || waitsForRoom.load();
    if (resetMix)
        ++mixGeneration;
    if (resetReference)
        ++referenceGeneration;

    // A block longer than the FIFO would wait for room forever; offline it goes in pieces.
    const int piece = waitForRoom ? std::min (numSamples, fifo.getTotalSize() - 1) : numSamples;
    for (int done = 0; done < numSamples; done += piece)
        if (! queue (mix, measuredReference, done, std::min (piece, numSamples - done), waitForRoom))
            return;
}

bool MeterEngine::queue (const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>* reference, int offset,
                         int numSamples, bool waitForRoom)
{
    if (waitForRoom)
        while (fifo.getFreeSpace() < numSamples && isThreadRunning())
            juce::Thread::sleep (1);

    if (fifo.getFreeSpace() < numSamples)
    {
        gapCount.fetch_add (1);
        return false;
    }

    const SampleTag tag { epoch.load(), mixGeneration, referenceGeneration, reference != nullptr };
    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    auto writeRegion = [&] (int dest, int size, int source) {
        if (size <= 0)
            return;
        copyOrClear (fifoAudio, 0, dest, mix, 0, source, size);
        copyOrClear (fifoAudio, 1, dest, mix, 1, source, size);
        if (reference != nullptr)
        {
            copyOrClear (fifoAudio, 2, dest, *reference, 0, source, size);
            copyOrClear (fifoAudio, 3, dest, *reference, 1, source, size);
        }
        std::fill (fifoTags.begin() + dest, fifoTags.begin() + dest + size, tag);
    };
    writeRegion (start1, size1, offset);
    writeRegion (start2, size2, offset + size1);

    samplesPushed.fetch_add (size1 + size2);
    fifo.finishedWrite (size1 + size2);
    return true;
}

void MeterEngine::reset()
{
    // Gaps counted before this call belong to the pass being discarded.
    gapsBeforeReset = gapCount.load();
    // Raised after gapsBeforeReset is stored, because startEpoch reads that value once it sees the
    // new epoch. Older frames still in the FIFO keep their old tag and are told apart by it.
    epoch.fetch_add (1);
}

void MeterEngine::requestPublish()
{
    // Only a counter: the worker publishes once it finds the FIFO empty, and one publish answers
    // all requests made up to then.
    publishRequests.fetch_add (1);
}

MeterEngine::Snapshot MeterEngine::read() const
{
    const juce::ScopedLock sl (lock);
    return snapshot;
}

std::vector<MeterEngine::Point> MeterEngine::history (int maxPoints) const
{
    const juce::ScopedLock sl (lock);
    const int n = (int) historyPoints.size();
    std::vector<Point> out;
    if (n == 0)
        return out;

    const int limit = std::max (1, maxPoints);
    // Rounded up so that the result never exceeds the limit: 1000 points with a limit of 300 give
    // a stride of 4 and 250 points. Written without n + limit - 1, which would overflow for a very
    // large limit.
    const int stride = std::max (1, n / limit + (n % limit != 0 ? 1 : 0));
    out.reserve ((size_t) ((n + stride - 1) / stride));
    // Oldest first. Once the ring has wrapped, the oldest point is at historyHead.
    for (int i = 0; i < n; i += stride)
        out.push_back (historyPoints[(size_t) (historyWrapped ? (historyHead + i) % n : i)]);
    return out;
}

void MeterEngine::resetSource (int source)
{
    if (source < 0 || source > 1)
        return;

    truePeaks[source * 2].reset();
    truePeaks[source * 2 + 1].reset();
    trackers[source].reset();
    framesMeasured[source] = 0;
    fedSinceReset[source] = false;
    intervalTruePeak[source] = 0.0;

    const juce::ScopedLock sl (lock);
    (source == 0 ? snapshot.mix : snapshot.reference) = Readings {};
    if (! measures (source))
        snapshot.continuous = false;
}

void MeterEngine::clearHistory()
{
    const juce::ScopedLock sl (lock);
    historyPoints.clear();
    historyHead = 0;
    historyWrapped = false;
    // The sums go too, for both sources: they share one frame count, so they can only start over
    // together.
    sums = {};
}

bool MeterEngine::waitUntilCaughtUp (int timeoutMs)
{
    const auto request = publishRequests.fetch_add (1) + 1;
    notify(); // the worker may be sleeping until the next publish is due
    if (timeoutMs <= 0)
        return false;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        if (samplesConsumed.load() == samplesPushed.load() && ! busy.load() && seenEpoch.load() == epoch.load()
            && seenGapCount.load() == gapCount.load() && publishesServed.load() >= request)
            return true;
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;
        juce::Thread::sleep (2);
    }
}

void MeterEngine::run()
{
    while (! threadShouldExit())
    {
        busy = true;

        // Taken before the FIFO is looked at, so that a publish only answers requests made
        // before the FIFO was seen empty; waitUntilCaughtUp relies on that.
        const auto requests = publishRequests.load();

        if (const auto current = epoch.load(); current != seenEpoch.load())
            startEpoch (current);

        if (const auto gaps = gapCount.load(); gaps != seenGapCount.load())
        {
            seenGapCount.exchange (gaps);
            const juce::ScopedLock sl (lock);
            snapshot.continuous = false;
        }

        if (consumeQueued())
        {
            busy = false;
            continue;
        }

        if (requests != publishesServed.load())
        {
            publish();
            publishesServed.exchange (requests);
        }

        busy = false;
        wait (idleWaitMs());
    }
}

// Live, the worker sleeps until the audio for the next publish should be queued (the host
// delivers it in real time), instead of waking hundreds of times a second to find an empty
// FIFO. Offline the audio comes as fast as it can be read: it looks again soon.
int MeterEngine::idleWaitMs() const noexcept
{
    if (offline)
        return 2;
    const auto untilPublish = 1000.0 * samplesUntilPublish / sampleRate;
    return juce::jlimit (2, longestIdleMs, (int) std::ceil (untilPublish));
}

void MeterEngine::startEpoch (uint32_t newEpoch)
{
    seenEpoch.exchange (newEpoch);
    seenGapCount.exchange (gapsBeforeReset.load());
    seenMixGeneration = 0;
    seenReferenceGeneration = 0;
    {
        const juce::ScopedLock sl (lock);
        snapshot.continuous = true;
    }
    resetSource (0);
    resetSource (1);
    clearHistory();
    samplesUntilPublish = publishInterval (sampleRate);
}

bool MeterEngine::acceptEpoch (uint32_t tagEpoch)
{
    // A reset can arrive after run has checked the epoch. With 1 seen and 3 current, frames tagged
    // 1 still belong to the running pass, those tagged 2 are skipped, and the first one tagged 3
    // starts the new pass.
    if (tagEpoch == seenEpoch.load())
        return true;
    if (tagEpoch != epoch.load())
        return false; // queued before the latest reset

    // Pushed after a reset that this pass has not handled yet: the new pass starts here.
    startEpoch (tagEpoch);
    return true;
}

bool MeterEngine::consumeQueued()
{
    const int ready = std::min (fifo.getNumReady(), offline ? offlineRunFrames : batchFrames);
    if (ready <= 0)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToRead (ready, start1, size1, start2, size2);
    processRegion (start1, size1);
    processRegion (start2, size2);
    fifo.finishedRead (size1 + size2);
    samplesConsumed.fetch_add (size1 + size2);
    return true;
}

void MeterEngine::processRegion (int start, int size)
{
    const int end = start + size;
    for (int i = start; i < end;)
    {
        const SampleTag tag = fifoTags[(size_t) i];
        // Offline without history nothing happens at the publish interval: runs go on past it.
        const int longest = offlineHistory ? samplesUntilPublish : end - i;
        int n = 1;
        while (i + n < end && n < longest && fifoTags[(size_t) (i + n)] == tag)
            ++n;

        if (acceptEpoch (tag.epoch))
        {
            if (tag.mixGeneration != seenMixGeneration)
            {
                seenMixGeneration = tag.mixGeneration;
                resetSource (0);
                clearHistory();
            }
            if (tag.referenceGeneration != seenReferenceGeneration)
            {
                seenReferenceGeneration = tag.referenceGeneration;
                resetSource (1);
            }
            measureRun (i, n, tag.withReference);
        }
        i += n;
    }
}

void MeterEngine::measureRun (int start, int n, bool withReference)
{
    if (offline)
    {
        measureChannels (start, n, withReference);
    }
    else
    {
        feedSource (0, start, n);
        accumulateSums (0, start, n);
        if (withReference)
        {
            feedSource (1, start, n);
            accumulateSums (1, start, n);
        }
        framesMeasured[1] += withReference ? 0 : n; // an unmeasured side's time goes on
    }

    samplesUntilPublish -= n;
    if (samplesUntilPublish <= 0)
    {
        if (offlineHistory)
            publish (! offline);
        samplesUntilPublish = publishInterval (sampleRate);
    }
}

void MeterEngine::feedSource (int source, int start, int n)
{
    const float* left = fifoAudio.getReadPointer (source * 2, start);
    const float* right = fifoAudio.getReadPointer (source * 2 + 1, start);
    if (measures (source))
    {
        auto& leftPeak = truePeaks[source * 2];
        auto& rightPeak = truePeaks[source * 2 + 1];
        leftPeak.process (left, n);
        rightPeak.process (right, n);
        intervalTruePeak[source] = std::max ({ intervalTruePeak[source], leftPeak.lastPeak(), rightPeak.lastPeak() });
        trackers[source].process (left, right, n);
    }
    framesMeasured[source] += n;
    fedSinceReset[source] = true;
    fed[source].fetch_add (n);
}

void MeterEngine::measureChannels (int start, int n, bool withReference)
{
    referenceSkipped = ! withReference; // read by the channel threads after begin()
    for (auto& worker : channelWorkers)
        worker->begin (start, n);
    measureChannel (0, start, n);
    for (int channel = 1; channelWorkers.empty() && channel < 4; ++channel)
        measureChannel (channel, start, n);
    for (auto& worker : channelWorkers)
        worker->finish();

    for (int source = 0; source < 2; ++source)
    {
        if (measures (source) && (source == 0 || withReference))
        {
            fedSinceReset[source] = true;
            fed[source].fetch_add (n);
            intervalTruePeak[source] = std::max (intervalTruePeak[source], truePeak (source, true));
        }
        framesMeasured[source] += n;
    }
}

// Offline, on the worker (channel 0) or a channel worker: FIFO channel 0 mix left, 1 mix right,
// 2 reference left, 3 reference right. The right channel's thread also runs the source's tracker.
void MeterEngine::measureChannel (int channel, int start, int n)
{
    const int source = channel / 2;
    if (source == 1 && referenceSkipped)
        return;
    if (channel % 2 == 0)
        accumulateSums (source, start, n);
    if (! measures (source))
        return;
    const float* samples = fifoAudio.getReadPointer (channel, start);
    truePeaks[channel].process (samples, n);
    if (channel % 2 == 1)
        trackers[source].process (fifoAudio.getReadPointer (channel - 1, start), samples, n);
}

// Offline the two sources' sums are taken on different threads: each writes only its own.
void MeterEngine::accumulateSums (int source, int start, int n)
{
    const float* l = fifoAudio.getReadPointer (source * 2, start);
    const float* r = fifoAudio.getReadPointer (source * 2 + 1, start);
    double ll = 0.0, rr = 0.0, lr = 0.0;
    for (int i = 0; i < n; ++i)
    {
        ll += (double) l[i] * l[i];
        rr += (double) r[i] * r[i];
        lr += (double) l[i] * r[i];
    }
    sums.ll[source] += ll;
    sums.rr[source] += rr;
    sums.lr[source] += lr;
    if (source == 0)
        sums.frames += n;
}

bool MeterEngine::measures (int) const noexcept
{
    return rateMeasurable;
}

// The larger of both channels' true peaks (linear), of the whole pass or of the last run.
double MeterEngine::truePeak (int source, bool lastRun) const
{
    const auto& left = truePeaks[source * 2];
    const auto& right = truePeaks[source * 2 + 1];
    return lastRun ? std::max (left.lastPeak(), right.lastPeak()) : std::max (left.peak(), right.peak());
}

// The larger of both channels' sample peaks (linear) of the whole pass.
double MeterEngine::samplePeak (int source) const
{
    return std::max (truePeaks[source * 2].samplePeak(), truePeaks[source * 2 + 1].samplePeak());
}

void MeterEngine::readSource (int source, Readings& r, bool everything)
{
    if (! measures (source))
        return;

    r.seconds = (double) framesMeasured[source] / sampleRate;
    if (! fedSinceReset[source])
        return; // nothing measured: the reset values, as silence would give
    const auto& tracker = trackers[source];
    if (! everything)
    {
        if (r.seconds >= 3.0)
            r.shortTerm = tracker.shortTerm();
        return;
    }

    if (r.seconds >= 0.4)
    {
        r.integrated = tracker.integrated();
        r.momentary = tracker.momentary();
        r.momentaryMax = std::max ({ r.momentaryMax, r.momentary, tracker.momentaryMax() });
    }
    if (r.seconds >= 3.0)
    {
        r.shortTerm = tracker.shortTerm();
        r.loudnessRange = tracker.loudnessRange();
        r.shortTermMax = std::max ({ r.shortTermMax, r.shortTerm, tracker.shortTermMax() });
    }

    r.truePeakMax = toDb (truePeak (source, false));
    r.samplePeakMax = toDb (samplePeak (source));

    if (sums.frames > 0)
    {
        r.truePeak = toDb (intervalTruePeak[source]);
        intervalTruePeak[source] = 0.0;
    }
}

void MeterEngine::publish (bool everything)
{
    Snapshot working;
    {
        const juce::ScopedLock sl (lock);
        working = snapshot;
    }

    readSource (0, working.mix, everything);
    readSource (1, working.reference, everything);

    if (everything && sums.frames > 0)
    {
        auto stereo = [n = sums.frames] (Readings& r, double ll, double rr, double lr) {
            const double energy = ll + rr;
            r.rms = energy > 0.0 ? 10.0 * std::log10 (energy / (2.0 * n)) : -std::numeric_limits<double>::infinity();
            r.correlationValid = ll > 1e-20 && rr > 1e-20;
            r.correlation = r.correlationValid ? juce::jlimit (-1.0, 1.0, lr / std::sqrt (ll * rr)) : 0.0;
        };
        stereo (working.mix, sums.ll[0], sums.rr[0], sums.lr[0]);
        stereo (working.reference, sums.ll[1], sums.rr[1], sums.lr[1]);
    }
    if (everything)
        sums = {};

    const juce::ScopedLock sl (lock);
    snapshot = working;
    if (framesMeasured[0] > 0 && (publishCount++ % 2) == 1)
        appendHistoryPoint ({ working.mix.seconds, working.mix.shortTerm, working.reference.shortTerm });
}

// The caller holds the lock.
void MeterEngine::appendHistoryPoint (const Point& p)
{
    if ((int) historyPoints.size() < historyCapacity)
    {
        historyPoints.push_back (p);
        return;
    }
    // Once full, the newest point replaces the oldest, and historyHead moves on to the next
    // oldest.
    historyPoints[(size_t) historyHead] = p;
    historyHead = (historyHead + 1) % (int) historyPoints.size();
    historyWrapped = true;
}
