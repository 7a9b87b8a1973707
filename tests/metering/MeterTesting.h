#pragma once

#include "metering/MeterEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <ebur128.h>

#include <cstdint>
#include <limits>
#include <memory>

// Reaches into the engine where a test must control the worker deterministically.
struct MeterEngineProbe
{
    // While held, the worker blocks at its next lock: at the latest at the first publish
    // boundary of the batch it has taken, before it frees any room in the FIFO.
    static juce::CriticalSection& lock (MeterEngine& e) { return e.lock; }

    static uint32_t gapCount (const MeterEngine& e) { return e.gapCount.load(); }
    static uint32_t seenGapCount (const MeterEngine& e) { return e.seenGapCount.load(); }

    // Replaces the published snapshot, as a worker's publish would (the worker must be idle).
    static void publish (MeterEngine& e, const MeterEngine::Snapshot& s)
    {
        const juce::ScopedLock sl (e.lock);
        e.snapshot = s;
    }

    static void addHistoryPoint (MeterEngine& e, const MeterEngine::Point& p)
    {
        const juce::ScopedLock sl (e.lock);
        e.appendHistoryPoint (p);
    }
};

namespace metertest
{
constexpr double minusInf = -std::numeric_limits<double>::infinity();

// LU. Sums of the same squares in another order.
constexpr double roundingTolerance = 1e-9;
// LU. A percentile of the engine's range is the mean of its histogram bin.
constexpr double rangeTolerance = 2.0 * LoudnessHistogram::binWidth;

// Pink noise whose level changes every second, the right channel differing from the left,
// with a tone mixed in, so loudness, range, peaks and channel order all show.
juce::AudioBuffer<float> programme (double sampleRate, double seconds, uint32_t seed);

// Frames [start, start + n) of both channels of a buffer, without copying.
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& audio, int start, int n);

// A fresh engine, prepared, with its worker idle.
std::unique_ptr<MeterEngine> preparedEngine (double sampleRate);

// A source reset carried by the block that starts at frame `at`.
struct Cut
{
    int at = -1;
    bool mix = false;
    bool reference = false;
};

// Pushes both programmes (same length) in irregular block sizes, one block starting at the cut.
void pushInBlocks (MeterEngine& engine, const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& reference,
                   Cut cut = {}, bool waitForRoom = true);

// libebur128 fed directly in its default (non-histogram) mode, queried at the points where the
// engine publishes, and for the maxima also at every step the engine evaluates its windows.
class DirectMeter
{
public:
    // firstPublishAfter: frames until the first publish, for a source restarted mid-interval.
    explicit DirectMeter (double sampleRate, int firstPublishAfter = 0);
    ~DirectMeter();

    void feed (const juce::AudioBuffer<float>& audio, int start, int n);
    void feed (const juce::AudioBuffer<float>& audio) { feed (audio, 0, audio.getNumSamples()); }

    // The readings after the publish that a caught-up engine makes at the end.
    MeterEngine::Readings finish();

private:
    void add (const juce::AudioBuffer<float>& audio, int start, int n);
    void trackMaxima();
    void publish();

    ebur128_state* state = nullptr;
    double rate;
    int interval;
    int untilPublish;
    int step;
    int untilStep;
    int64_t block100ms;
    int64_t frames = 0;
    int pending = 0;
    double intervalPeak = 0.0, sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
    MeterEngine::Readings readings;
};

// Every reading of `actual` equals `expected` (loudness, range, peaks, RMS, correlation, time).
// The engine's windows, their maxima and its gated mean differ from libebur128's sums by
// rounding, far below the 0.1 LU a meter shows (its gated
// mean exactly so while no two blocks share the histogram bin of the relative gate, as in these
// short programmes), and its loudness range by at most a bin at each of the two percentiles.
void expectReadingsEqual (const MeterEngine::Readings& actual, const MeterEngine::Readings& expected);
} // namespace metertest
