// The meter engine against the work it wraps: a bare libebur128 loop over the same audio, and
// for push, a plain copy of the same frames. Ratios are printed at the end.

#include "metering/MeterEngine.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int minutes = 3;
constexpr int pushBlock = 512;
constexpr int meterMode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                        | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;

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

double processSeconds() { return (double) std::clock() / CLOCKS_PER_SEC; }

struct Pass
{
    double wall = 0.0, cpu = 0.0;
};

template <typename Work>
Pass timed (Work&& work)
{
    const auto start = Clock::now();
    const double cpuStart = processSeconds();
    work();
    return { secondsSince (start), processSeconds() - cpuStart };
}

void bareLoop (const Programme& p)
{
    const int frames = p.mix.getNumSamples();
    const int interval = MeterEngine::publishInterval (rate);
    ebur128_state* states[2] = { ebur128_init (2, (unsigned long) rate, meterMode),
                                 ebur128_init (2, (unsigned long) rate, meterMode) };
    const float* sources[2] = { p.mixInterleaved.data(), p.referenceInterleaved.data() };
    for (int start = 0; start < frames; start += interval)
    {
        const int n = std::min (interval, frames - start);
        for (int s = 0; s < 2; ++s)
        {
            ebur128_add_frames_float (states[s], sources[s] + (size_t) start * 2, (size_t) n);
            double peak = 0.0;
            ebur128_prev_true_peak (states[s], 0, &peak);
            ebur128_prev_true_peak (states[s], 1, &peak);
            bareQueries (states[s], (start + n) / rate);
        }
    }
    for (auto*& st : states)
        ebur128_destroy (&st);
}

bool engineRun (const Programme& p, MeterEngine& engine)
{
    const int frames = p.mix.getNumSamples();
    engine.prepare (rate);
    for (int start = 0; start < frames; start += pushBlock)
    {
        const int n = std::min (pushBlock, frames - start);
        engine.push (slice (p.mix, start, n), slice (p.reference, start, n), n, false, false, true);
    }
    return engine.waitUntilCaughtUp (600000);
}

struct Figures
{
    double bareWall = 0, engineWall = 0, bareCpu = 0, engineCpu = 0;
    double copyNs = 0, pushNs = 0;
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
        const auto copy = timed ([&]
        {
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
        const auto pushes = timed ([&]
        {
            for (int b = 0; b < blocksPerBatch; ++b, start = (start + pushBlock) % sourceFrames)
                engine.push (slice (p.mix, start, pushBlock), slice (p.reference, start, pushBlock), pushBlock,
                             false, false, false);
        });
        engine.waitUntilCaughtUp (60000);
        copyTimes.push_back (copy.wall);
        pushTimes.push_back (pushes.wall);
        state.SetIterationTime (copy.wall + pushes.wall);
    }
    if (! engine.read().continuous)
        state.SkipWithError ("a block was dropped");

    auto median = [] (std::vector<double> v)
    {
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double framesPerBatch = (double) blocksPerBatch * pushBlock;
    figures.copyNs = median (copyTimes) / framesPerBatch * 1e9;
    figures.pushNs = median (pushTimes) / framesPerBatch * 1e9;
    state.counters["copy_ns_per_frame"] = figures.copyNs;
    state.counters["push_ns_per_frame"] = figures.pushNs;
    state.counters["ratio"] = figures.pushNs / figures.copyNs;
}

BENCHMARK (BM_EngineVersusBareLibebur128)->Unit (benchmark::kSecond)->UseManualTime()->Iterations (4);
BENCHMARK (BM_PushVersusPlainCopy)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (400);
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
        std::printf ("Meter engine vs bare libebur128, %d min of stereo for both sources (fastest of 4 passes each):\n"
                     "  wall %.3f s vs %.3f s, ratio %.3f (overhead %+.1f %%, target at most +10 %%); process CPU ratio %.3f\n",
                     minutes, f.engineWall, f.bareWall, f.engineWall / f.bareWall,
                     100.0 * (f.engineWall / f.bareWall - 1.0), f.engineCpu / f.bareCpu);
    if (f.copyNs > 0.0)
        std::printf ("push vs plain 4-channel copy, %d-frame blocks (median of batches): %.2f ns vs %.2f ns per frame, ratio %.2f\n",
                     pushBlock, f.pushNs, f.copyNs, f.pushNs / f.copyNs);
    return 0;
}
