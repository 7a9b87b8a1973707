// The meter engine against the work it wraps: a bare libebur128 loop over the same audio, and
// for push, a plain copy of the same frames; then the worker's cost per second of audio in the
// first and in the last minute of an hour, next to bare libebur128 with and without its
// histogram mode. Ratios are printed at the end.

#include "BenchmarkTiming.h"
#include "CpuClock.h"
#include "metering/MeterEngine.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int minutes = 3;
constexpr int pushBlock = 512;
constexpr int meterMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK
    | EBUR128_MODE_TRUE_PEAK;

// Stereo noise, low-passed and with a level that moves, so every measurement has work to do.
juce::AudioBuffer<float> makeAudio (int frames, juce::int64 seed)
{
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (seed);
    float state[2] = {};
    for (int i = 0; i < frames; ++i)
    {
        const float level = 0.2f + 0.15f * (float) std::sin (i * 2.0e-5);
        for (int ch = 0; ch < 2; ++ch)
        {
            state[ch] = 0.9f * state[ch] + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
            audio.setSample (ch, i, level * 4.0f * state[ch]);
        }
    }
    return audio;
}

std::vector<float> interleave (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> out ((size_t) audio.getNumSamples() * 2);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        out[(size_t) i * 2] = audio.getSample (0, i);
        out[(size_t) i * 2 + 1] = audio.getSample (1, i);
    }
    return out;
}

struct Programme
{
    juce::AudioBuffer<float> mix = makeAudio (minutes * 60 * (int) rate, 1);
    juce::AudioBuffer<float> reference = makeAudio (minutes * 60 * (int) rate, 2);
    std::vector<float> mixInterleaved = interleave (mix);
    std::vector<float> referenceInterleaved = interleave (reference);
};

const Programme& programme()
{
    static const Programme p;
    return p;
}

juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& audio, int start, int n)
{
    float* channels[] = { const_cast<float*> (audio.getReadPointer (0, start)),
                          const_cast<float*> (audio.getReadPointer (1, start)) };
    return juce::AudioBuffer<float> (channels, 2, n);
}

// What any meter built on libebur128 does: feed both sources, read everything every 50 ms.
void bareQueries (ebur128_state* st, double seconds)
{
    double value = 0.0;
    if (seconds >= 0.4)
    {
        benchmark::DoNotOptimize (ebur128_loudness_global (st, &value));
        benchmark::DoNotOptimize (ebur128_loudness_momentary (st, &value));
    }
    if (seconds >= 3.0)
    {
        benchmark::DoNotOptimize (ebur128_loudness_shortterm (st, &value));
        benchmark::DoNotOptimize (ebur128_loudness_range (st, &value));
    }
    for (unsigned int ch = 0; ch < 2; ++ch)
    {
        benchmark::DoNotOptimize (ebur128_true_peak (st, ch, &value));
        benchmark::DoNotOptimize (ebur128_sample_peak (st, ch, &value));
    }
}

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

struct Pass
{
    double wall = 0.0, cpu = 0.0;
};

template <typename Work> Pass timed (Work&& work)
{
    const auto start = Clock::now();
    const double cpuStart = cpuClock::process();
    work();
    return { secondsSince (start), cpuClock::process() - cpuStart };
}

// The programme repeats, so that a pass can be longer than the audio held in memory.
int64_t programmeFrames (const Programme& p)
{
    return p.mix.getNumSamples();
}

// Bare libebur128 on both sources, fed and read every 50 ms of audio as the engine publishes.
class BarePass
{
public:
    explicit BarePass (int mode)
        : states { ebur128_init (2, (unsigned long) rate, mode), ebur128_init (2, (unsigned long) rate, mode) }
    {}

    ~BarePass()
    {
        for (auto*& st : states)
            ebur128_destroy (&st);
    }

    // Frames [from, to) of the pass.
    void run (const Programme& p, int64_t from, int64_t to)
    {
        const int interval = MeterEngine::publishInterval (rate);
        const float* sources[2] = { p.mixInterleaved.data(), p.referenceInterleaved.data() };
        for (int64_t start = from; start < to; start += interval)
        {
            const int n = (int) std::min<int64_t> (interval, to - start);
            const int64_t at = start % programmeFrames (p); // intervals never straddle the loop
            for (int s = 0; s < 2; ++s)
            {
                ebur128_add_frames_float (states[s], sources[s] + at * 2, (size_t) n);
                double peak = 0.0;
                ebur128_prev_true_peak (states[s], 0, &peak);
                ebur128_prev_true_peak (states[s], 1, &peak);
                bareQueries (states[s], (double) (start + n) / rate);
            }
        }
    }

private:
    ebur128_state* states[2];
};

void bareLoop (const Programme& p)
{
    BarePass (meterMode).run (p, 0, programmeFrames (p));
}

// Pushes frames [from, to) of the pass in blocks, as a host does, waiting for room.
void pushRange (const Programme& p, MeterEngine& engine, int64_t from, int64_t to)
{
    for (int64_t start = from; start < to; start += pushBlock)
    {
        const int n = (int) std::min<int64_t> (pushBlock, to - start);
        const int at = (int) (start % programmeFrames (p)); // blocks never straddle the loop
        engine.push (slice (p.mix, at, n), slice (p.reference, at, n), n, false, false, true);
    }
}

bool engineRun (const Programme& p, MeterEngine& engine)
{
    engine.prepare (rate);
    pushRange (p, engine, 0, programmeFrames (p));
    return engine.waitUntilCaughtUp (600000);
}

// CPU seconds per second of audio, in percent of one core, in minute 1 and minute 60.
struct HourFigures
{
    double first = 0, last = 0;
};

struct Figures
{
    double bareWall = 0, engineWall = 0, bareCpu = 0, engineCpu = 0;
    double copyNs = 0, pushNs = 0;
    HourFigures engineHour, listHour, histogramHour;
} figures;

// Each iteration runs the bare loop and the engine over the same audio, one after the other;
// the fastest pass of each counts, which is the least disturbed by other load on the machine.
void BM_EngineVersusBareLibebur128 (benchmark::State& state)
{
    const auto& p = programme();
    MeterEngine engine;
    Pass bare { 1e30, 1e30 }, meter { 1e30, 1e30 };
    for (auto _ : state)
    {
        const auto b = timed ([&] { bareLoop (p); });
        bool caughtUp = false;
        const auto m = timed ([&] { caughtUp = engineRun (p, engine); });
        if (! caughtUp)
            state.SkipWithError ("the engine did not catch up");
        bare = { std::min (bare.wall, b.wall), std::min (bare.cpu, b.cpu) };
        meter = { std::min (meter.wall, m.wall), std::min (meter.cpu, m.cpu) };
        state.SetIterationTime (b.wall + m.wall);
    }
    figures.bareWall = bare.wall;
    figures.engineWall = meter.wall;
    figures.bareCpu = bare.cpu;
    figures.engineCpu = meter.cpu;
    state.counters["bare_s"] = bare.wall;
    state.counters["engine_s"] = meter.wall;
    state.counters["wall_ratio"] = meter.wall / bare.wall;
    state.counters["cpu_ratio"] = meter.cpu / bare.cpu;
}

// push on the audio thread against a plain copy of the same frames into 4 × 262,144 floats.
// Both run in batches of 256 blocks, alternating; the FIFO is drained between batches, untimed.
constexpr int blocksPerBatch = 256;

void BM_PushVersusPlainCopy (benchmark::State& state)
{
    const auto& p = programme();
    MeterEngine engine;
    engine.prepare (rate);
    juce::AudioBuffer<float> destination (4, MeterEngine::fifoFrames);
    destination.clear();
    const int sourceFrames = p.mix.getNumSamples() - pushBlock;
    int start = 0, write = 0;
    std::vector<double> copyTimes, pushTimes;

    for (auto _ : state)
    {
        const int batchStart = start;
        const auto copy = timed ([&] {
            for (int b = 0; b < blocksPerBatch; ++b, start = (start + pushBlock) % sourceFrames)
            {
                for (int ch = 0; ch < 4; ++ch)
                    juce::FloatVectorOperations::copy (destination.getWritePointer (ch, write),
                                                       (ch < 2 ? p.mix : p.reference).getReadPointer (ch % 2, start),
                                                       pushBlock);
                write = (write + pushBlock) % (MeterEngine::fifoFrames - pushBlock);
                benchmark::ClobberMemory();
            }
        });
        start = batchStart;
        const auto pushes = timed ([&] {
            for (int b = 0; b < blocksPerBatch; ++b, start = (start + pushBlock) % sourceFrames)
                engine.push (slice (p.mix, start, pushBlock), slice (p.reference, start, pushBlock), pushBlock, false,
                             false, false);
        });
        engine.waitUntilCaughtUp (60000);
        copyTimes.push_back (copy.wall);
        pushTimes.push_back (pushes.wall);
        state.SetIterationTime (copy.wall + pushes.wall);
    }
    if (! engine.read().continuous)
        state.SkipWithError ("a block was dropped");

    const double framesPerBatch = (double) blocksPerBatch * pushBlock;
    figures.copyNs = timing::median (copyTimes) / framesPerBatch * 1e9;
    figures.pushNs = timing::median (pushTimes) / framesPerBatch * 1e9;
    state.counters["copy_ns_per_frame"] = figures.copyNs;
    state.counters["push_ns_per_frame"] = figures.pushNs;
    state.counters["ratio"] = figures.pushNs / figures.copyNs;
}

constexpr int64_t minuteFrames = (int64_t) rate * 60;
constexpr int hourMinutes = 60;

// A meter under test: feeds frames [from, to) of its pass, and reads the CPU time it has used.
struct TimedMeter
{
    std::function<void (int64_t, int64_t)> feed;
    std::function<double()> cpu;
};

// Minute 1 of a fresh meter against minute 60 of one that has measured 59 minutes already,
// timed in alternating slices of 2 s of audio so that both see the same load on the machine;
// the median slice of each counts.
HourFigures firstAgainstLastMinute (TimedMeter& fresh, TimedMeter& old)
{
    constexpr int slices = 30;
    constexpr int64_t sliceFrames = minuteFrames / slices;
    constexpr int64_t lastMinute = (hourMinutes - 1) * minuteFrames;
    auto timedSlice = [] (TimedMeter& m, int64_t from) {
        const double before = m.cpu();
        m.feed (from, from + sliceFrames);
        return m.cpu() - before;
    };
    std::vector<double> first, last;
    for (int64_t from = 0; from < minuteFrames; from += sliceFrames)
    {
        last.push_back (timedSlice (old, lastMinute + from));
        first.push_back (timedSlice (fresh, from));
    }
    const double perSecondOfAudio = 100.0 * slices / 60.0;
    return { timing::median (first) * perSecondOfAudio, timing::median (last) * perSecondOfAudio };
}

// Both engines' workers run on one core, so that neither is timed on a busier one.
TimedMeter engineMeter (const Programme& p, MeterEngine& engine, benchmark::State& state)
{
    const int core = std::clamp ((int) std::thread::hardware_concurrency() - 1, 0, 31);
    engine.setAffinityMask (1u << core);
    engine.prepare (rate);
    return { [&p, &engine, &state] (int64_t from, int64_t to) {
                pushRange (p, engine, from, to);
                if (! engine.waitUntilCaughtUp (600000))
                    state.SkipWithError ("the engine did not catch up");
            },
             [&engine] { return cpuClock::ofThread (engine.getThreadId()); } };
}

TimedMeter bareMeter (const Programme& p, BarePass& bare)
{
    return { [&p, &bare] (int64_t from, int64_t to) { bare.run (p, from, to); },
             [] { return cpuClock::thisThread(); } };
}

// The engine's worker thread, fed as a host feeds it, against bare libebur128 in both modes.
// The 59 minutes before the last are fed to the three old meters at once, untimed.
void BM_HourOfAudio (benchmark::State& state)
{
    const auto& p = programme();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        MeterEngine freshEngine, oldEngine;
        BarePass freshList (meterMode), oldList (meterMode);
        BarePass freshHistogram (meterMode | EBUR128_MODE_HISTOGRAM), oldHistogram (meterMode | EBUR128_MODE_HISTOGRAM);
        TimedMeter fresh[] = { engineMeter (p, freshEngine, state), bareMeter (p, freshList),
                               bareMeter (p, freshHistogram) };
        TimedMeter old[] = { engineMeter (p, oldEngine, state), bareMeter (p, oldList), bareMeter (p, oldHistogram) };

        std::vector<std::thread> feeders;
        for (auto& m : old)
            feeders.emplace_back ([&m] { m.feed (0, (hourMinutes - 1) * minuteFrames); });
        for (auto& f : feeders)
            f.join();

        figures.engineHour = firstAgainstLastMinute (fresh[0], old[0]);
        figures.listHour = firstAgainstLastMinute (fresh[1], old[1]);
        figures.histogramHour = firstAgainstLastMinute (fresh[2], old[2]);
        state.SetIterationTime (secondsSince (start));
    }
    const auto& f = figures;
    state.counters["engine_min1_pct"] = f.engineHour.first;
    state.counters["engine_min60_pct"] = f.engineHour.last;
    state.counters["engine_ratio"] = f.engineHour.last / f.engineHour.first;
}

BENCHMARK (BM_EngineVersusBareLibebur128)->Unit (benchmark::kSecond)->UseManualTime()->Iterations (4);
BENCHMARK (BM_PushVersusPlainCopy)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (400);
BENCHMARK (BM_HourOfAudio)->Unit (benchmark::kSecond)->UseManualTime()->Iterations (1);
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& f = figures;
    if (f.bareWall > 0.0)
        std::printf (
            "Meter engine vs bare libebur128, %d min of stereo for both sources (fastest of 4 passes each):\n"
            "  wall %.3f s vs %.3f s, ratio %.3f (overhead %+.1f %%, target at most +10 %%); process CPU ratio %.3f\n",
            minutes, f.engineWall, f.bareWall, f.engineWall / f.bareWall, 100.0 * (f.engineWall / f.bareWall - 1.0),
            f.engineCpu / f.bareCpu);
    if (f.copyNs > 0.0)
        std::printf (
            "push vs plain 4-channel copy, %d-frame blocks (median of batches): %.2f ns vs %.2f ns per frame, ratio %.2f\n",
            pushBlock, f.pushNs, f.copyNs, f.pushNs / f.copyNs);
    if (f.engineHour.first > 0.0)
    {
        std::printf ("CPU per second of audio, both sources, %% of one core, minute 1 -> minute %d of a pass\n"
                     "(median 2 s slice of each minute, the two minutes timed in alternation):\n",
                     hourMinutes);
        auto row = [] (const char* name, const HourFigures& h) {
            std::printf ("  %-52s %6.3f %% -> %6.3f %%, ratio %.3f\n", name, h.first, h.last, h.last / h.first);
        };
        row ("meter engine (worker thread; target ratio <= 1.10)", f.engineHour);
        row ("bare libebur128, every block kept", f.listHour);
        row ("bare libebur128, histogram mode", f.histogramHour);
    }
    return 0;
}
