// The spectrum analyser on the message thread: refresh and analysis per second of audio against
// the bare FFTW transforms they need, and a full paint against the same paint with the plain
// per-point bin scan, as a share of the editor's 40 ms tick. Ratios are measured in one run.

#include "BenchmarkAudio.h"
#include "BenchmarkTiming.h"
#include "analysis/AnalyzerPanel.h"
#include "analysis/SpectrumView.h"
#include "processor/ReferenceProcessor.h"

#include <juce_events/juce_events.h>

#include <dlfcn.h>

// Reaches the view's scan mode and its per-point work.
struct SpectrumViewProbe
{
    static void plainScan (SpectrumView& v, bool on) { v.plainScan = on; }

    static void points (SpectrumView& v)
    {
        const auto f = v.frame();
        v.computeBands (f);
        for (int t = 0; t < SpectrumView::traceCount; ++t)
            v.computeTrace (f, t);
    }
};

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double tick = 0.040;
constexpr unsigned estimate = 1u << 6, unaligned = 1u << 1; // FFTW's planner flags

// The engine JUCE chose keeps libfftw3f open while a transform exists.
bool fftwChosen()
{
    juce::dsp::FFT probe (13);
    void* lib = dlopen ("libfftw3f.so", RTLD_NOW | RTLD_NOLOAD);
    if (lib != nullptr)
        dlclose (lib);
    return lib != nullptr;
}

// FFTW called directly.
struct BareFftw
{
    using Plan = void*;
    void* lib = dlopen ("libfftw3f.so", RTLD_NOW);
    Plan (*planReal) (int, float*, float*, unsigned) = nullptr;
    Plan (*planComplex) (int, float*, float*, int, unsigned) = nullptr;
    void (*executeReal) (Plan, float*, float*) = nullptr;
    void (*executeComplex) (Plan, float*, float*) = nullptr;
    void (*destroy) (Plan) = nullptr;

    BareFftw()
    {
        if (lib == nullptr)
            return;
        planReal = (decltype (planReal)) dlsym (lib, "fftwf_plan_dft_r2c_1d");
        planComplex = (decltype (planComplex)) dlsym (lib, "fftwf_plan_dft_1d");
        executeReal = (decltype (executeReal)) dlsym (lib, "fftwf_execute_dft_r2c");
        executeComplex = (decltype (executeComplex)) dlsym (lib, "fftwf_execute_dft");
        destroy = (decltype (destroy)) dlsym (lib, "fftwf_destroy_plan");
    }

    bool usable() const { return planReal != nullptr && planComplex != nullptr; }

    // Seconds per transform of n real points: out of place with SIMD allowed (the least any
    // analyser of real channels spends), or the way JUCE plans its complex transform of n / 2
    // points (unaligned, so without SIMD), which the view runs.
    double seconds (int n, bool asJucePlans)
    {
        std::vector<float> in ((size_t) 2 * n), out ((size_t) 2 * n + 2);
        juce::Random random (1);
        for (auto& v : in)
            v = random.nextFloat();
        Plan p = asJucePlans ? planComplex (n / 2, in.data(), out.data(), -1, estimate | unaligned)
                             : planReal (n, in.data(), out.data(), estimate);
        const int repeats = (1 << 21) / n;
        const double s = timing::medianSeconds ([&] {
            for (int r = 0; r < repeats; ++r)
                asJucePlans ? executeComplex (p, in.data(), out.data()) : executeReal (p, in.data(), out.data());
        });
        destroy (p);
        return s / repeats;
    }
};

struct Session
{
    Session()
    {
        processor.prepareToPlay (rate, block);
    }

    // Time spent in refresh() for the audio, queued block by block as the audio thread would
    // and read about 25 times a second.
    double refreshSeconds (const juce::AudioBuffer<float>& audio)
    {
        juce::AudioBuffer<float> io (2, block);
        juce::MidiBuffer midi;
        double spent = 0.0;
        for (int start = 0; start + block <= audio.getNumSamples(); start += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                io.copyFrom (ch, 0, audio, ch, start, block);
            processor.processBlock (io, midi);
            if ((start / block) % 4 == 3)
            {
                const auto t0 = std::chrono::steady_clock::now();
                view.refresh();
                spent += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            }
        }
        return spent;
    }

    double medianRefreshSeconds (const juce::AudioBuffer<float>& audio)
    {
        refreshSeconds (audio); // warm-up: builds the transform, grows the buffers
        std::vector<double> runs;
        for (int r = 0; r < 7; ++r)
            runs.push_back (refreshSeconds (audio));
        std::sort (runs.begin(), runs.end());
        return runs[3];
    }

    ReferenceProcessor processor;
    SpectrumView view { processor };
};

double paintSeconds (SpectrumView& view, bool plain)
{
    SpectrumViewProbe::plainScan (view, plain);
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    const double seconds = timing::medianSeconds ([&] {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }, 15);
    SpectrumViewProbe::plainScan (view, false);
    return seconds;
}

double pointSeconds (SpectrumView& view, bool plain)
{
    SpectrumViewProbe::plainScan (view, plain);
    const double seconds = timing::medianSeconds ([&] { SpectrumViewProbe::points (view); }, 15);
    SpectrumViewProbe::plainScan (view, false);
    return seconds;
}

void analysisRows (BareFftw& bare, const juce::AudioBuffer<float>& audio, int order, float overlap)
{
    Session session, twoTraces;
    session.processor.set (ParameterIds::view, 2.0f);
    for (auto* p : { &session.processor, &twoTraces.processor })
    {
        p->set (ParameterIds::fftOrder, (float) order);
        p->set (ParameterIds::overlap, overlap);
    }
    const int n = 2048 << order;
    const int hop = (int) std::nearbyint ((1.0 - 0.01 * overlap) * n);
    const double audioSeconds = audio.getNumSamples() / rate;
    const double analyses = rate / hop; // per second of audio

    const double ours = session.medianRefreshSeconds (audio) / audioSeconds;
    const double oursTwo = twoTraces.medianRefreshSeconds (audio) / audioSeconds;
    const double simd = bare.seconds (n, false) * 4.0 * analyses;
    const double asJuce = bare.seconds (n, true) * 4.0 * analyses;
    std::printf ("  %d points, %.1f %% overlap: %.1f analyses a second, 4 transforms each\n", n, overlap, analyses);
    timing::row ("    bare FFTW real transforms (SIMD, out of place)", simd, simd);
    timing::row ("    bare FFTW as JUCE plans it (complex N/2, no SIMD)", asJuce, simd);
    char note[96];
    std::snprintf (note, sizeof note, "x%.2f the transforms as JUCE plans them (goal: x1.3)", ours / asJuce);
    timing::row ("    SpectrumView::refresh, all four traces", ours, simd, note);
    std::snprintf (note, sizeof note, "x%.2f the transforms as JUCE plans them", oursTwo / asJuce);
    timing::row ("    SpectrumView::refresh, \"Mix / Reference\"", oursTwo, simd, note);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool fftw = fftwChosen();
    std::printf ("FFT engine chosen by JUCE: %s\n\n",
                 fftw ? "FFTW (the shared libfftw3f)" : "JUCE's own fallback FFT: libfftw3f is missing");
    BareFftw bare;
    if (! bare.usable())
        return 1;

    const auto audio = bench::music (rate, 10.0, 0.5f, 3);
    std::printf ("refresh and analysis per second of 48 kHz audio, median of 7 runs\n");
    analysisRows (bare, audio, 2, 50.0f);
    analysisRows (bare, audio, 4, 87.5f);

    std::printf ("\npaint at 1100 x 500, \"All four\" with peak hold, 32768 points, median of 15\n");
    Session session;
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
        char note[112];
        timing::row ("    points of 4 traces, every bin under every point", plainPoints, plainPoints);
        std::snprintf (note, sizeof note, "speed-up %.0fx", plainPoints / fastPoints);
        timing::row ("    points of 4 traces, running band scan", fastPoints, plainPoints, note);
        timing::row ("    full paint, every bin under every point", plainPaint, plainPaint);
        std::snprintf (note, sizeof note, "speed-up %.1fx, %.1f %% of the 40 ms tick (goal: at most 5 %%)",
                       plainPaint / fastPaint, 100.0 * fastPaint / tick);
        timing::row ("    full paint, running band scan", fastPaint, plainPaint, note);
    }

    // The settings page is built with the editor: twelve attached rows.
    std::vector<std::unique_ptr<AnalyzerPanel>> panels;
    const double build = timing::medianSeconds ([&] { panels.push_back (std::make_unique<AnalyzerPanel> (session.processor)); }, 15);
    const double buildAndLayOut = timing::medianSeconds ([&] {
        panels.push_back (std::make_unique<AnalyzerPanel> (session.processor));
        panels.back()->setSize (520, 700);
    }, 15);
    panels.clear();
    std::printf ("\nAnalyzerPanel\n");
    timing::row ("  construction", build, tick, "(as a share of the 40 ms tick)");
    timing::row ("  construction and first layout", buildAndLayOut, tick, "(as a share of the 40 ms tick)");
    return fftw ? 0 : 1;
}
