// The spectrum analyser on the message thread: refresh and analysis per second of audio against
// the bare FFTW transforms they need, and a full paint against the same paint with the plain
// per-point bin scan, as a share of the editor's 40 ms tick. Ratios are measured in one run.

#include "BenchmarkAudio.h"
#include "CpuClock.h"
#include "BenchmarkTiming.h"
#include "common/FakePlayHead.h"
#include "analysis/AnalyzerPanel.h"
#include "analysis/dsp/SpectrumKernels.h"
#include "analysis/render/TraceRaster.h"
#include "analysis/SpectrumView.h"
#include "processor/ReferenceProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>
#include <dlfcn.h>
#include <thread>
#include <utility>
#include <vector>

// Reaches the view's scan mode and its per-point work.
struct SpectrumViewProbe
{
    static void plainScan (SpectrumView& v, bool on) { v.plainScan = on; }
    // As after an analysis: the next paint draws the traces afresh.
    static void newTraces (SpectrumView& v) { ++v.traceChanges; }
    static int hop (const SpectrumView& v) { return v.hop; }

    static void points (SpectrumView& v)
    {
        const auto f = v.frame();
        v.computeBands (f);
        for (int t = 0; t < SpectrumView::traceCount; ++t)
            v.computeTrace (f, t);
    }

    // The paint's two halves: the traces rasterised into the kept picture, and its copy out.
    static void plot (SpectrumView& v) { v.paintPlot (v.frame()); }
    static void copyOut (SpectrumView& v, juce::Graphics& g) { v.canvas.draw (g); }
};

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double tick = 0.040;
constexpr unsigned estimate = 1u << 6; // FFTW_ESTIMATE

// What timing one empty region costs: the thread's clock is read through a system call, 25
// times a second of audio for the refresh, once a run for the bare transforms.
double clockSeconds()
{
    constexpr int regions = 10000;
    double spent = 0.0;
    for (int r = 0; r < regions; ++r)
    {
        const double began = cpuClock::thisThread();
        spent += cpuClock::thisThread() - began;
    }
    return spent / regions;
}

// FFTW called directly, out of place on aligned buffers, planned as the view's engine plans it:
// the real-to-complex transform of one channel, nothing an analyser of real channels could spend
// less on.
class BareTransform
{
public:
    explicit BareTransform (int points) : n (points)
    {
        lib = dlopen ("libfftw3f.so.3", RTLD_NOW);
        if (lib == nullptr)
            return;
        auto real = (Plan (*) (int, float*, float*, unsigned)) dlsym (lib, "fftwf_plan_dft_r2c_1d");
        execute = (void (*) (Plan, float*, float*)) dlsym (lib, "fftwf_execute_dft_r2c");
        destroy = (void (*) (Plan)) dlsym (lib, "fftwf_destroy_plan");
        in = static_cast<float*> (std::aligned_alloc (64, sizeof (float) * (size_t) n));
        out = static_cast<float*> (std::aligned_alloc (64, sizeof (float) * (size_t) (n + 64)));
        juce::Random random (1);
        for (int i = 0; i < n; ++i)
            in[i] = random.nextFloat();
        if (real == nullptr || execute == nullptr || destroy == nullptr)
            return;
        p = real (n, in, out, estimate);
    }

    ~BareTransform()
    {
        if (p != nullptr)
            destroy (p);
        std::free (in);
        std::free (out);
        if (lib != nullptr)
            dlclose (lib);
    }

    bool usable() const { return p != nullptr; }

    double seconds (int transforms)
    {
        const double start = cpuClock::thisThread();
        for (int r = 0; r < transforms; ++r)
            execute (p, in, out);
        return cpuClock::thisThread() - start;
    }

private:
    using Plan = void*;
    int n;
    void* lib = nullptr;
    Plan p = nullptr;
    void (*execute) (Plan, float*, float*) = nullptr;
    void (*destroy) (Plan) = nullptr;
    float* in = nullptr;
    float* out = nullptr;
};

// The transform the view runs per side, alone: one complex transform of the pair of channels.
class BarePairs
{
public:
    explicit BarePairs (int points) : pair (juce::roundToInt (std::log2 (points))), out ((size_t) (2 * points))
    {
        juce::Random random (1);
        for (int i = 0; i < 2 * points; ++i)
            pair.input()[i] = random.nextFloat();
    }

    double seconds (int transforms)
    {
        const double start = cpuClock::thisThread();
        for (int r = 0; r < transforms; ++r)
            pair.forward (out.data());
        return cpuClock::thisThread() - start;
    }

private:
    PairTransform pair;
    std::vector<float> out;
};

// The processor with a reference playing beside the mix, so that all four channels of the
// analysis feed carry audio, and the view refreshed as the editor's timer does.
struct Session
{
    explicit Session (const juce::File& reference)
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, block);
        processor.loadReference (0, reference, false);
        while (processor.model (0).loading)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~Session() { processor.setPlayHead (nullptr); }

    // Time spent in refresh() for the audio, queued block by block as the audio thread would
    // and read about 25 times a second; the clock's own cost taken out.
    double refreshSeconds (const juce::AudioBuffer<float>& audio)
    {
        const double clock = clockSeconds();
        return tickSeconds (audio, [&] {
            const double began = cpuClock::thisThread();
            view.refresh();
            return cpuClock::thisThread() - began - clock;
        });
    }

    // The same schedule with the bare transforms in place of the view: at each tick, those of
    // the analyses that fell due since the last one. They find the caches as the view does
    // after the audio work between ticks; the queued audio is dropped untimed.
    template <typename Bare>
    double bareSeconds (const juce::AudioBuffer<float>& audio, Bare& bare, int transforms, int n, int hop)
    {
        const double clock = clockSeconds();
        if (bareDue == 0)
            bareDue = n;
        return tickSeconds (audio, [&] {
            float* const nowhere[4] {};
            bareFrames += processor.readAnalysis (nowhere, 1 << 16);
            int analyses = 0;
            for (; bareDue <= bareFrames; bareDue += hop)
                ++analyses;
            return analyses > 0 ? bare.seconds (analyses * transforms) - clock : 0.0;
        });
    }

    template <typename Tick> double tickSeconds (const juce::AudioBuffer<float>& audio, Tick&& onTick)
    {
        juce::AudioBuffer<float> io (2, block);
        juce::MidiBuffer midi;
        double spent = 0.0;
        for (int start = 0; start + block <= audio.getNumSamples(); start += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                io.copyFrom (ch, 0, audio, ch, start, block);
            head.seconds = start / rate;
            processor.processBlock (io, midi);
            if ((start / block) % 4 == 3)
                spent += onTick();
        }
        return spent;
    }

    int bareFrames = 0, bareDue = 0; // the bare schedule runs on from one call to the next, as the view's does
    FakePlayHead head;
    ReferenceProcessor processor;
    SpectrumView view { processor };
};

// One row per view: the view's refresh against the bare transforms of the channels it needs,
// timed in turns so that both see the same load.
void analysisRows (const juce::File& reference, const juce::AudioBuffer<float>& audio, int order, float overlap)
{
    const int n = 2048 << order;
    const int hop = (int) std::nearbyint ((1.0 - 0.01 * overlap) * n);
    const double audioSeconds = audio.getNumSamples() / rate;
    const int analyses = (audio.getNumSamples() - n) / hop + 1;
    std::printf ("  %d points, %.1f %% overlap: %.1f analyses a second\n", n, overlap, rate / hop);
    BareTransform bare (n);
    BarePairs pairs (n);

    struct View
    {
        const char* name;
        int view, transforms;
    };
    for (const auto& v :
         { View { "all four traces", 2, 4 }, View { "\"Mix / Reference\"", 0, 4 }, View { "\"Mid / Side\"", 1, 2 } })
    {
        Session session (reference);
        session.processor.set (ParameterIds::view, (float) v.view);
        session.processor.set (ParameterIds::fftOrder, (float) order);
        session.processor.set (ParameterIds::overlap, overlap);
        session.refreshSeconds (audio); // warm-up: builds the transform, grows the buffers
        session.bareSeconds (audio, bare, v.transforms, n, hop);
        std::vector<double> ours, theirs, hot, paired;
        for (int r = 0; r < 9; ++r)
        {
            ours.push_back (session.refreshSeconds (audio) / audioSeconds);
            theirs.push_back (session.bareSeconds (audio, bare, v.transforms, n, hop) / audioSeconds);
            paired.push_back (session.bareSeconds (audio, pairs, v.transforms / 2, n, hop) / audioSeconds);
            hot.push_back (bare.seconds (analyses * v.transforms) / audioSeconds);
        }
        char name[80], note[112];
        std::snprintf (name, sizeof name, "    bare FFTW, %d real transforms per analysis", v.transforms);
        timing::row (name, timing::median (theirs), timing::median (theirs));
        std::snprintf (name, sizeof name, "      the same run back to back");
        timing::row (name, timing::median (hot), timing::median (theirs));
        std::snprintf (name, sizeof name, "      the view's own %d, one per pair", v.transforms / 2);
        timing::row (name, timing::median (paired), timing::median (theirs));
        std::snprintf (name, sizeof name, "    SpectrumView::refresh, %s", v.name);
        std::snprintf (note, sizeof note, "(goal: at most x1.3; x%.3f of its own transforms)",
                       timing::median (ours) / timing::median (paired));
        timing::row (name, timing::median (ours), timing::median (theirs), note);
    }
}

// A paint after an analysis, or (fresh false) one with nothing new since the last.
double paintSeconds (SpectrumView& view, bool plain, bool fresh = true)
{
    SpectrumViewProbe::plainScan (view, plain);
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    const double seconds = timing::medianTime (
        cpuClock::thisThread,
        [&] {
            if (fresh)
                SpectrumViewProbe::newTraces (view);
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
        },
        15);
    SpectrumViewProbe::plainScan (view, false);
    return seconds;
}

double pointSeconds (SpectrumView& view, bool plain)
{
    SpectrumViewProbe::plainScan (view, plain);
    const double seconds = timing::medianTime (
        cpuClock::thisThread, [&] { SpectrumViewProbe::points (view); }, 15);
    SpectrumViewProbe::plainScan (view, false);
    return seconds;
}

// The per-sample and per-bin kernels of one analysis alone, each against one bare FFTW real
// transform of the same length in the same run, on data that stays in the cache.
void kernelRows (int n)
{
    BareTransform bare (n);
    if (! bare.usable())
        return;
    juce::Random random (3);
    auto noise = [&] (size_t count) {
        std::vector<float> v (count);
        for (auto& x : v)
            x = random.nextFloat() * 2.0f - 1.0f;
        return v;
    };
    const auto left = noise ((size_t) n), right = noise ((size_t) n), window = noise ((size_t) n);
    const auto halves = noise ((size_t) 2 * n), twiddles = noise ((size_t) n), z = noise ((size_t) 2 * n);
    std::vector<float> out ((size_t) 2 * n);
    std::vector<std::vector<float>> bins (6, std::vector<float> ((size_t) n / 2 + 1, 1e-6f));
    const SpectrumKernels::Bins first { bins[0].data(), bins[1].data(), bins[2].data() },
        second { bins[3].data(), bins[4].data(), bins[5].data() };
    constexpr int calls = 64;
    auto timed = [&] (const std::function<void()>& kernel) {
        return timing::medianTime (
                   cpuClock::thisThread,
                   [&] {
                       for (int c = 0; c < calls; ++c)
                           kernel();
                   },
                   15)
            / calls;
    };
    const double transform = timing::medianTime (
                                 cpuClock::thisThread, [&] { bare.seconds (calls); }, 15)
        / calls;
    std::printf ("\nthe kernels of one analysis of %d points, CPU time a call, median of 15 runs of %d calls\n", n,
                 calls);
    timing::row ("  bare FFTW, one real transform", transform, transform);
    using SK = SpectrumKernels;
    const std::pair<const char*, std::function<void()>> kernels[] = {
        { "  window", [&] { SK::window (left.data(), window.data(), out.data(), n); } },
        { "  windowPair, channels",
          [&] { SK::windowPair (SK::Pairing::channels, left.data(), right.data(), window.data(), out.data(), n); } },
        { "  windowPair, mid and side",
          [&] { SK::windowPair (SK::Pairing::midSide, left.data(), right.data(), window.data(), out.data(), n); } },
        { "  joinHalves", [&] { SK::joinHalves (halves.data(), twiddles.data(), out.data(), n); } },
        { "  updatePair, channels",
          [&] { SK::updatePair (SK::Pairing::channels, z.data(), first, second, n, 0.5f * n, 0.3f, 0); } },
        { "  updatePair, mid and side",
          [&] { SK::updatePair (SK::Pairing::midSide, z.data(), first, second, n, 0.5f * n, 0.3f, 0); } },
        { "  fade", [&] { SK::fade (first, n, 0.3f); } },
    };
    double all = 0.0;
    for (const auto& [name, kernel] : kernels)
    {
        const double seconds = timed (kernel);
        all += seconds;
        timing::row (name, seconds, transform);
    }
    timing::row ("  all of them", all, transform);
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool fftw = RealTransform::availableEngine() == RealTransform::Engine::fftw;
    std::printf ("FFT engine of the spectrum view: %s; its per-bin loops: %s; its trace raster: %s\n\n",
                 RealTransform::describe (RealTransform::availableEngine()), SpectrumKernels::instructionSet(),
                 TraceRaster::instructionSet());
    // A reference the processor maps, as a WAV at the host rate is.
    juce::TemporaryFile reference (".wav");
    juce::WavAudioFormat wav;
    bench::write (wav, reference.getFile(), bench::music (rate, 12.0, 0.4f, 7), rate);

    const auto audio = bench::music (rate, 10.0, 0.5f, 3);
    std::printf (
        "refresh and analysis per second of 48 kHz audio, mix and reference playing, CPU time of this thread, median of 9 runs\n");
    analysisRows (reference.getFile(), audio, 2, 50.0f);
    analysisRows (reference.getFile(), audio, 4, 87.5f);
    kernelRows (32768);

    std::printf ("\npaint at 1100 x 500, \"All four\" with peak hold, 32768 points, CPU time, median of 15\n");
    Session session (reference.getFile());
    session.processor.set (ParameterIds::view, 2.0f);
    session.processor.set (ParameterIds::fftOrder, 4.0f);
    session.processor.set (ParameterIds::hold, 1.0f);
    session.refreshSeconds (audio);
    session.view.setSize (1100, 500);
    for (const float smoothing : { 0.0f, 1.0f })
    {
        session.processor.set (ParameterIds::smoothing, smoothing);
        const double plainPaint = paintSeconds (session.view, true), fastPaint = paintSeconds (session.view, false);
        const double plainPoints = pointSeconds (session.view, true), fastPoints = pointSeconds (session.view, false);
        std::printf ("  smoothing %.0f octave\n", smoothing);
        char name[96], note[112];
        timing::row ("    points of 4 traces, every bin under every point", plainPoints, plainPoints);
        std::snprintf (note, sizeof note, "speed-up %.0fx", plainPoints / fastPoints);
        timing::row ("    points of 4 traces, running band scan", fastPoints, plainPoints, note);
        timing::row ("    full paint, every bin under every point", plainPaint, plainPaint);
        std::snprintf (note, sizeof note, "speed-up %.1fx, %.1f %% of the 40 ms tick (goal: at most 5 %%)",
                       plainPaint / fastPaint, 100.0 * fastPaint / tick);
        timing::row ("    full paint, running band scan", fastPaint, plainPaint, note);
        juce::Image screen (juce::Image::ARGB, 1100, 500, true);
        const double plot = timing::medianTime (
            cpuClock::thisThread, [&] { SpectrumViewProbe::plot (session.view); }, 15);
        const double copy = timing::medianTime (
            cpuClock::thisThread,
            [&] {
                juce::Graphics g (screen);
                SpectrumViewProbe::copyOut (session.view, g);
            },
            15);
        timing::row ("      of which points and traces into the picture", plot, fastPaint);
        timing::row ("      of which the picture copied out", copy, fastPaint);
        const double kept = paintSeconds (session.view, false, false);
        std::snprintf (note, sizeof note, "%.1f %% of the tick", 100.0 * kept / tick);
        timing::row ("    paint with no analysis since the last", kept, fastPaint, note);
        // At 25 ticks a second, a tick brings an analysis only every hop / rate seconds: at this
        // length's 50 % overlap, and at a hop of 4096 (8192 / 50 % or 32768 / 87.5 %).
        for (const int hop : { SpectrumViewProbe::hop (session.view), 4096 })
        {
            const double analysed = std::min (1.0, tick * rate / hop);
            const double mean = analysed * fastPaint + (1.0 - analysed) * kept;
            std::snprintf (name, sizeof name, "    paint, mean over the ticks at a hop of %d", hop);
            std::snprintf (note, sizeof note, "%.1f %% of the tick, %.2f analyses a tick", 100.0 * mean / tick,
                           analysed);
            timing::row (name, mean, fastPaint, note);
        }
    }

    // The difference curve: the same paint of "Mix / Reference" at the defaults (8192 points,
    // 1/6-octave smoothing) without and with it, every paint after an analysis.
    std::printf ("\npaint at 1100 x 500, \"Mix / Reference\" at the defaults, 8192 points, CPU time, median of 15\n");
    session.processor.set (ParameterIds::view, 0.0f);
    session.processor.set (ParameterIds::fftOrder, 2.0f);
    session.processor.set (ParameterIds::hold, 0.0f);
    session.processor.set (ParameterIds::smoothing, 1.0f / 6.0f);
    session.refreshSeconds (audio);
    double without = 0.0;
    for (const bool difference : { false, true })
    {
        session.processor.differenceShown = difference;
        const double painted = paintSeconds (session.view, false);
        without = difference ? without : painted;
        char note[112];
        std::snprintf (note, sizeof note, "%.2f %% of the 40 ms tick", 100.0 * painted / tick);
        timing::row (difference ? "  full paint with the difference curve" : "  full paint without it", painted,
                     without, note);
    }
    session.processor.differenceShown = false;

    // The settings page is built with the editor: twelve rows attached to their parameters and
    // the named tilts.
    std::vector<std::unique_ptr<AnalyzerPanel>> panels;
    const double build =
        timing::medianSeconds ([&] { panels.push_back (std::make_unique<AnalyzerPanel> (session.processor)); }, 15);
    const double buildAndLayOut = timing::medianSeconds (
        [&] {
            panels.push_back (std::make_unique<AnalyzerPanel> (session.processor));
            panels.back()->setSize (520, 700);
        },
        15);
    panels.clear();
    std::printf ("\nAnalyzerPanel\n");
    timing::row ("  construction", build, tick, "(as a share of the 40 ms tick)");
    timing::row ("  construction and first layout", buildAndLayOut, tick, "(as a share of the 40 ms tick)");
    return fftw ? 0 : 1;
}
