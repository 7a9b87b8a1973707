#pragma once

#include "analysis/dsp/BandScan.h"
#include "analysis/dsp/PairTransform.h"
#include "analysis/dsp/PowerIntegral.h"
#include "analysis/render/PlotCanvas.h"
#include "analysis/dsp/RealTransform.h"
#include "processor/ReferenceProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The spectrum analyser of the editor. On every timer tick it pulls the audio that the processor
// queued for it (mix and reference, left and right), transforms the newest N frames of the channels
// its traces need every hop, and keeps per-bin averaged and peak-held spectra of up to four traces: mix
// and reference, or their mid and side signals. It draws them on a logarithmic frequency axis
// and picks a solo band with the mouse. Message thread only.
class SpectrumView : public juce::Component
{
public:
    static constexpr int maxSize = 32768;           // the largest FFT length
    static constexpr int maxBins = maxSize / 2 + 1; // its non-negative-frequency bins
    static constexpr int traceCount = 4;

    explicit SpectrumView (ReferenceProcessor& processor);
    ~SpectrumView() override;

    // Every timer tick: consumes all queued analysis audio, runs the analyses it calls for and
    // repaints. Changes of view, FFT length or sample rate, and lost audio, restart the traces.
    void refresh();

    // Restarts the analyser: empty ring, traces and peak hold at -120 dB, waiting for N frames.
    void reset();

    // The logarithmic frequency axis: component x to Hz and back.
    float frequency (float x) const;
    float xpos (float f) const;

    // How trace 0..3 of a "view" is labelled and coloured ("msSource" names the mid/side side).
    struct TraceStyle
    {
        juce::String label;
        juce::Colour colour;
    };
    static TraceStyle traceStyle (int view, int source, int trace);
    static juce::String legendText (const juce::String& label); // "Mix A" -> "- MIX"

    // Hz as the grid labels and the readout print them: 20, 441.371, 1k, 2.50k, 1.0004k.
    static juce::String frequencyText (float hz);
    static juce::String readoutText (float hz, float dB);
    // The difference trace's readout: "+3.1 dB at 4.2 kHz", "-0.4 dB at 850 Hz".
    static juce::String differenceText (float dB, float hz);
    static juce::Colour differenceColour();
    // The readout box next to the mouse, kept inside the plot.
    juce::Rectangle<float> readoutBox (juce::Point<float> mouse) const;

    // Where the header's legends must stop, for keys the editor lays over the header; 0 leaves
    // them the header up to its view keys.
    void setLegendsEnd (int x);

    // The analysis steps, shared with offline analyses of whole files.
    // The symmetric Hann window of n points ("Hann window"); returns the sum of its coefficients.
    static float hannWindow (std::vector<float>& window, int n);
    // Windows the N newest frames of an N-frame ring (the oldest frame at writePos) and
    // transforms them into s: bin k is then (s[2k], s[2k + 1]). s holds at least N + 2 floats.
    static void transform (RealTransform& fft, const float* ring, int writePos, const float* window, float* s) noexcept;
    // The squared magnitude per bin of one trace of a view, before the window scale, from the
    // four transformed channels (mix L, mix R, reference L, reference R).
    static void tracePowers (int view, int source, int trace, const float* const spectra[4], int bins,
                             float* out) noexcept;
    // The factor from a squared bin magnitude to the power that reads 0 dB for a full-scale sine.
    static float binScale (int bin, int fftSize, float windowSum) noexcept;

    // A still picture, as offline reports draw one: shows per-bin powers (bins 0..fftSize / 2)
    // as traces 0 and 1 of the current view. The next refresh starts the live analysis afresh.
    void showStill (const std::vector<float>& trace0, const std::vector<float>& trace1, int fftSize, double sampleRate);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    friend struct SpectrumViewProbe; // tests and benchmarks: fill the traces, scan plainly

    // analysis
    void rebuild (int choice);
    void consume();
    void analyse();
    int windowSide (int side, bool midSide) noexcept;
    double processorRate() const;
    float parameter (std::atomic<float>* value) const noexcept { return value->load(); }

    // drawing
    struct Axis // the logarithmic frequency axis across a component of the given width
    {
        float width, lo, hi;
        float frequency (float x) const;
        float xpos (float f) const;
    };

    struct Frame // everything one paint reads, read once
    {
        Axis axis;
        juce::Rectangle<float> plot;
        float floorDb, ceilDb;
        int view, source;
        float smoothing, slope, fillOpacity;
        bool hold, solo;
        float low, high;
        bool difference;                // the difference trace is drawn (not in "Mid / Side")
        float differenceOctaves, range; // its smoothing, and the dB at its top and bottom

        float y (float dB) const;           // dB to component y, limited to floor and ceiling
        float differenceY (float dB) const; // the difference trace's own scale, 0 dB mid-plot
        float level (float atY) const;      // and back, for the readout
        bool operator== (const Frame&) const noexcept;
    };

    struct PointBand
    {
        float x = 0.0f, tilt = 0.0f;
        int lo = 1, hi = 1;                          // the bins under the point
        double from = 1, to = 1;                     // its smoothing band, in bins
        double differenceFrom = 1, differenceTo = 1; // the difference trace's band, in bins
        bool interpolate = false;                    // fewer than 1.5 bins per point: smoothstep between two bins
        int i0 = 1, i1 = 1;
        float weight = 0.0f;
    };
    Axis axis() const;
    Frame frame() const;
    int pointCount (const Frame&) const noexcept;
    void computeBands (const Frame&) noexcept;
    void computeTrace (const Frame&, int trace) noexcept;
    bool computeDifference (const Frame&) noexcept; // false while either side is silent
    float differenceAt (const Frame&, float hz) const noexcept;
    // What the cached layer of the picture was painted for.
    struct Layer
    {
        int width, height;
        float floorDb, ceilDb, lo, hi;
        int view, source;
        bool difference;
        float range;
        int legendsEnd;
        bool operator== (const Layer&) const noexcept;
    };
    void paintLayer (const Frame&);
    void paintBackground (juce::Graphics&) const;
    void paintLevelGrid (juce::Graphics&, const Frame&) const;
    void paintFrequencyGrid (juce::Graphics&, const Frame&) const;
    int legendWidth (int traces) const noexcept;
    void paintLegends (juce::Graphics&, const Frame&) const;
    void paintDifferenceScale (juce::Graphics&, const Frame&) const;
    void paintPlot (const Frame&);
    void markBlockTops (const Frame&, int traces, int n, juce::Rectangle<float> band) noexcept;
    void paintReadout (juce::Graphics&, const Frame&) const;

    ReferenceProcessor& processor;
    ReferenceProcessor::AnalysisReader feed { processor };
    std::unique_ptr<PairTransform> fft; // a side's two channels in one transform
    int order = 0;
    int size = 8192;
    int hop = 4096;
    int writePos = 0;
    int sinceLast = 0;
    double rate = 48000.0;
    float windowSum = 0.0f;
    std::vector<float> window;
    juce::AudioBuffer<float> ring { 4, maxSize };
    AlignedFloats::Buffer spectrum; // a side's transform; aligned as FFTW's SIMD stores are fastest
    std::array<std::vector<float>, traceCount> levels, holds, powers;
    uint64_t dropsSeen = 0;
    int shownView = -1;
    int shownSource = -1;
    int filled = 0;
    bool analysed = false;
    float anchor = 0.0f;
    juce::Point<float> hover { -1.0f, -1.0f };

    // Parameter values live in the tree; these are where to read them.
    struct Raw
    {
        std::atomic<float>* view = nullptr;
        std::atomic<float>* msSource = nullptr;
        std::atomic<float>* fftOrder = nullptr;
        std::atomic<float>* overlap = nullptr;
        std::atomic<float>* average = nullptr;
        std::atomic<float>* freeze = nullptr;
        std::atomic<float>* hold = nullptr;
        std::atomic<float>* floor = nullptr;
        std::atomic<float>* ceiling = nullptr;
        std::atomic<float>* freqLo = nullptr;
        std::atomic<float>* freqHi = nullptr;
        std::atomic<float>* smoothing = nullptr;
        std::atomic<float>* displaySlope = nullptr;
        std::atomic<float>* fillOpacity = nullptr;
        std::atomic<float>* filter = nullptr;
        std::atomic<float>* low = nullptr;
        std::atomic<float>* high = nullptr;
    } raw;

    bool quietSideTraces = true; // traces 2 and 3 untouched since the last reset

    // per-paint work areas, sized once for the most points
    static constexpr int maxPoints = 1800;
    std::vector<PointBand> bands;
    std::vector<float> pointLevel, pointHold;
    std::vector<float> pointX, levelY, holdY;        // in the picture's pixels, the y of every trace
    std::vector<float> pointDifference, differenceY; // dB, and y in the picture's pixels
    bool differenceDrawn = false;
    PowerIntegral traceIntegral { maxBins }, mixIntegral { maxBins }, referenceIntegral { maxBins };
    std::array<std::vector<float>, 2> sidePowers; // mix and reference from their mid and side
    PlotCanvas canvas { maxPoints };
    Layer shownLayer {};
    int legendsEnd = 0;
    // What the picture's traces were last drawn from: a paint with nothing new (at the usual
    // hops most ticks bring no analysis, and none comes while no audio does) copies the picture.
    struct Plotted
    {
        Frame frame;
        uint64_t traces;
        int size;
        double rate;
        bool plainScan;
        bool operator== (const Plotted&) const noexcept;
    };
    uint64_t traceChanges = 1; // counts the changes of levels, holds and powers
    Plotted plotted {};
    Plotted requested {};         // what the last refresh asked to have painted
    bool requestedFilling = true; // with the hint of a spectrum still filling
    BandScan scan { maxBins };
    int widestBand = 1;             // bins under the widest point of this paint
    bool readBandsDirectly = false; // the points' bands barely overlap
    bool plainScan = false;         // read every band directly, always (measurements)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};
