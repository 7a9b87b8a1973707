#pragma once

#include "analysis/SpectrumView.h"
#include "processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

// Reaches into the analyser's state, which the tests observe and preset.
struct SpectrumViewProbe
{
    static int size (const SpectrumView& v) { return v.size; }
    static int hop (const SpectrumView& v) { return v.hop; }
    static int filled (const SpectrumView& v) { return v.filled; }
    static int sinceLast (const SpectrumView& v) { return v.sinceLast; }
    static bool analysed (const SpectrumView& v) { return v.analysed; }
    static double rate (const SpectrumView& v) { return v.rate; }
    static uint64_t dropsSeen (const SpectrumView& v) { return v.dropsSeen; }
    // Traces handed out for writing count as changed, as an analysis's do.
    static std::vector<float>& levels (SpectrumView& v, int t) { return ++v.traceChanges, v.levels[(size_t) t]; }
    static std::vector<float>& holds (SpectrumView& v, int t) { return ++v.traceChanges, v.holds[(size_t) t]; }
    static std::vector<float>& powers (SpectrumView& v, int t) { return ++v.traceChanges, v.powers[(size_t) t]; }
    static void analyse (SpectrumView& v) { v.analyse(); }
    static juce::AudioBuffer<float>& ring (SpectrumView& v) { return v.ring; }
    static const std::vector<float>& window (const SpectrumView& v) { return v.window; }
    static float windowSum (const SpectrumView& v) { return v.windowSum; }

    // Pretends an FFT of the given length at the given rate produced the current arrays.
    static void pretend (SpectrumView& v, int fftSize, double sampleRate)
    {
        v.size = fftSize;
        v.rate = sampleRate;
        v.filled = fftSize;
        ++v.traceChanges;
    }

    // The level and hold of every display point of trace t, in dB with the tilt.
    static void points (SpectrumView& v, int t, bool plain, std::vector<float>& level, std::vector<float>& hold)
    {
        const auto f = v.frame();
        v.plainScan = plain;
        v.computeBands (f);
        v.computeTrace (f, t);
        v.plainScan = false;
        const int n = v.pointCount (f);
        level.assign (v.pointLevel.begin(), v.pointLevel.begin() + n);
        hold.assign (v.pointHold.begin(), v.pointHold.begin() + n);
    }

    // The difference trace's dB at every display point, and the frequency of each point; empty
    // while the trace is not drawn.
    static void difference (SpectrumView& v, std::vector<float>& dB, std::vector<float>& hz)
    {
        const auto f = v.frame();
        v.computeBands (f);
        dB.clear();
        hz.clear();
        if (! f.difference || ! v.computeDifference (f))
            return;
        const int n = v.pointCount (f);
        for (int i = 0; i < n; ++i)
        {
            dB.push_back (v.pointDifference[(size_t) i]);
            hz.push_back (f.axis.frequency (v.bands[(size_t) i].x));
        }
    }
};

// A processor driven like a host with a spectrum view refreshed like the editor's timer does.
struct Analyser
{
    explicit Analyser (double rate = 48000.0) : host (rate, 512) { setRate (rate); }

    void setRate (double rate)
    {
        host.sampleRate = rate;
        host.processor.prepareToPlay (rate, 512);
    }

    // Processes n frames of the signal (mix only) and refreshes after every block.
    void feed (int n, const std::function<float (int channel, int64_t frame)>& signal = {})
    {
        juce::AudioBuffer<float> block (2, 4096);
        while (n > 0)
        {
            const int k = std::min (n, 4096);
            juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 2, k);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < k; ++i)
                    part.setSample (ch, i, signal ? signal (ch, frame + i) : 0.0f);
            host.process (part);
            view.refresh();
            frame += k;
            n -= k;
        }
    }

    // A sine at the given frequency and amplitude in both mix channels.
    static std::function<float (int, int64_t)> sine (double hz, double rate, float amplitude = 1.0f)
    {
        return [=] (int, int64_t i) {
            return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate);
        };
    }

    void set (const char* id, float value) { host.processor.set (id, value); }

    Host host;
    SpectrumView view { host.processor };
    int64_t frame = 0;
};
