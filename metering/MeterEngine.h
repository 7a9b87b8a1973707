#pragma once

#include "metering/LoudnessTracker.h"
#include "metering/TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// EBU R128 measurement of the mix (source 0) and the reference (source 1).
// The audio thread queues frames with push(); a worker thread feeds a TruePeakMeter per channel
// (libebur128's true peak at a fraction of its cost, and the sample peak) and a LoudnessTracker
// per source (libebur128's momentary and short-term windows, their maxima at steps of at most
// 10 ms, integrated loudness and range, each at a cost that does not grow), and publishes a
// snapshot every 50 ms of audio plus a one-hour short-term history. Frames pushed without a
// reference leave the reference side unmeasured: its readings stay at their reset values,
// which are those of silence, and only its seconds go on.
class MeterEngine : public juce::Thread
{
public:
    struct Readings
    {
        double integrated = -std::numeric_limits<double>::infinity();
        double shortTerm = -std::numeric_limits<double>::infinity();
        double momentary = -std::numeric_limits<double>::infinity();
        double truePeakMax = -std::numeric_limits<double>::infinity();
        double samplePeakMax = -std::numeric_limits<double>::infinity();
        double shortTermMax = -std::numeric_limits<double>::infinity();
        double momentaryMax = -std::numeric_limits<double>::infinity();
        double truePeak = -std::numeric_limits<double>::infinity();
        bool correlationValid = false;
        double loudnessRange = 0.0;
        double rms = -std::numeric_limits<double>::infinity();
        double correlation = 0.0;
        double seconds = 0.0;
    };

    struct Snapshot
    {
        Readings mix;
        Readings reference;
        bool continuous = true;
    };

    struct Point
    {
        double seconds = 0.0;
        double mixShortTerm = -std::numeric_limits<double>::infinity();
        double referenceShortTerm = -std::numeric_limits<double>::infinity();
    };

    struct SampleTag
    {
        uint32_t epoch = 0;
        uint32_t mixGeneration = 0;
        uint32_t referenceGeneration = 0;
        bool withReference = true;

        bool operator== (const SampleTag& other) const noexcept
        {
            return epoch == other.epoch && mixGeneration == other.mixGeneration
                && referenceGeneration == other.referenceGeneration && withReference == other.withReference;
        }
    };

    static constexpr int fifoFrames = 262144;
    static constexpr int batchFrames = 4096; // taken from the FIFO at once (live)
    static constexpr int historyCapacity = 36000;

    MeterEngine();
    ~MeterEngine() override;

    // Offline measurement, for a program that reads the readings once at the end (the comparison
    // tool); the plug-in never sets it. push() then waits for room as in an offline render, the
    // true peaks of the four channels are measured on four threads (the right channel's also
    // runs its source's tracker), and the snapshot is published on request only (requestPublish,
    // waitUntilCaughtUp), not every 50 ms: its interval readings (truePeak, rms, correlation)
    // then span the time since the previous request. keepHistory still takes the short-term
    // history every 100 ms. Call it before prepare(), which applies it.
    void setOffline (bool offline, bool keepHistory);

    void prepare (double sampleRate);

    // Audio thread. Never allocates; waits only when waitForRoom is set (offline renders).
    // Without withReference the reference buffer is neither read nor measured.
    void push (const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& reference, int numSamples,
               bool resetMix, bool resetReference, bool waitForRoom, bool withReference = true);

    void reset();
    void requestPublish();
    Snapshot read() const;
    std::vector<Point> history (int maxPoints) const;

    // These two touch worker state: the worker calls them, or anyone while the worker is stopped.
    void resetSource (int source);
    void clearHistory();

    bool waitUntilCaughtUp (int timeoutMs);

    static int publishInterval (double sampleRate) noexcept;

    // Frames of a source fed to its meters since prepare(): the work done, whatever the resets.
    int64_t framesFed (int source) const noexcept { return fed[source == 0 ? 0 : 1].load(); }

    void run() override;

private:
    friend struct MeterEngineProbe; // tests: hold the lock to stall the worker, fill the history

    bool queue (const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>* reference, int offset,
                int numSamples, bool waitForRoom);
    void startEpoch (uint32_t newEpoch);
    bool acceptEpoch (uint32_t tagEpoch);
    bool consumeQueued();
    void processRegion (int start, int size);
    void measureRun (int start, int n, bool withReference);
    void feedSource (int source, int start, int n);
    void measureChannels (int start, int n, bool withReference);
    void measureChannel (int channel, int start, int n);
    void accumulateSums (int source, int start, int n);
    int idleWaitMs() const noexcept;
    // everything false: only the short-term readings that the history needs (offline)
    void publish (bool everything = true);
    void readSource (int source, Readings& r, bool everything);
    bool measures (int source) const noexcept;
    double truePeak (int source, bool lastRun) const;
    double samplePeak (int source) const;
    void appendHistoryPoint (const Point& p);

    // FIFO shared with the audio thread
    juce::AbstractFifo fifo { fifoFrames };
    juce::AudioBuffer<float> fifoAudio { 4, fifoFrames };
    std::vector<SampleTag> fifoTags;

    std::atomic<uint32_t> epoch { 1 };
    std::atomic<uint32_t> gapCount { 0 };
    std::atomic<uint32_t> gapsBeforeReset { 0 }; // gapCount when reset() was last called
    uint32_t mixGeneration = 1;
    uint32_t referenceGeneration = 1;
    std::atomic<int64_t> samplesPushed { 0 }, samplesConsumed { 0 };
    std::atomic<int64_t> publishRequests { 0 }, publishesServed { 0 };
    std::atomic<bool> busy { false };
    std::atomic<bool> offlineRequested { false }, historyRequested { true };
    std::atomic<bool> waitsForRoom { false }; // offline: push() waits for room whatever it is told

    // worker side
    double sampleRate = 48000.0;
    bool rateMeasurable = true; // a rate libebur128 would measure
    TruePeakMeter truePeaks[4]; // FIFO channels
    LoudnessTracker trackers[2];
    int64_t framesMeasured[2] = { 0, 0 };
    bool fedSinceReset[2] = { false, false };
    std::atomic<int64_t> fed[2] = { { 0 }, { 0 } };
    bool referenceSkipped = false; // offline: the channel threads leave the reference alone
    std::atomic<uint32_t> seenEpoch { 0 }, seenGapCount { 0 };
    uint32_t seenMixGeneration = 0;
    uint32_t seenReferenceGeneration = 0;
    double intervalTruePeak[2] = { 0.0, 0.0 };
    int samplesUntilPublish = 2400;
    uint32_t publishCount = 0;
    bool offline = false, offlineHistory = true;
    class ChannelWorker;
    std::vector<std::unique_ptr<ChannelWorker>> channelWorkers; // offline: FIFO channels 1 to 3

    struct Sums
    {
        double ll[2] = {}, rr[2] = {}, lr[2] = {}; // per source
        int frames = 0;
    } sums;

    juce::CriticalSection lock;
    Snapshot snapshot;
    std::vector<Point> historyPoints;
    int historyHead = 0;
    bool historyWrapped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterEngine)
};
