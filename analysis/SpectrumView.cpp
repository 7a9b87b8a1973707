// The analysis half of the spectrum view: ring buffer, transforms, traces, averaging, peak hold.
// The drawing and the mouse are in SpectrumViewPaint.cpp.

#include "analysis/SpectrumView.h"
#include "analysis/dsp/SpectrumKernels.h"
#include "processor/ReferenceProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float silenceDb = -120.0f;
constexpr double lnOneHundredth = -4.605170185988091; // the averaged power falls by 20 dB

} // namespace

SpectrumView::SpectrumView (ReferenceProcessor& p)
    : processor (p),
      spectrum (AlignedFloats::allocate (2 * (size_t) maxSize)),
      bands ((size_t) maxPoints),
      pointLevel ((size_t) maxPoints),
      pointHold ((size_t) maxPoints),
      pointX ((size_t) maxPoints),
      levelY ((size_t) maxPoints * traceCount),
      holdY ((size_t) maxPoints * traceCount),
      pointDifference ((size_t) maxPoints),
      differenceY ((size_t) maxPoints)
{
    for (auto& side : sidePowers)
        side.assign ((size_t) maxBins, 0.0f);
    for (int t = 0; t < traceCount; ++t)
    {
        levels[(size_t) t].assign ((size_t) maxBins, silenceDb);
        holds[(size_t) t].assign ((size_t) maxBins, silenceDb);
        powers[(size_t) t].assign ((size_t) maxBins, 0.0f);
    }
    window.reserve ((size_t) maxSize);
    setOpaque (true); // its picture covers every pixel: nothing beneath it need be drawn

    auto& tree = processor.parameters;
    raw = {
        tree.getRawParameterValue (ParameterIds::view),         tree.getRawParameterValue (ParameterIds::msSource),
        tree.getRawParameterValue (ParameterIds::fftOrder),     tree.getRawParameterValue (ParameterIds::overlap),
        tree.getRawParameterValue (ParameterIds::average),      tree.getRawParameterValue (ParameterIds::freeze),
        tree.getRawParameterValue (ParameterIds::hold),         tree.getRawParameterValue (ParameterIds::floor),
        tree.getRawParameterValue (ParameterIds::ceiling),      tree.getRawParameterValue (ParameterIds::freqLo),
        tree.getRawParameterValue (ParameterIds::freqHi),       tree.getRawParameterValue (ParameterIds::smoothing),
        tree.getRawParameterValue (ParameterIds::displaySlope), tree.getRawParameterValue (ParameterIds::fillOpacity),
        tree.getRawParameterValue (ParameterIds::filter),       tree.getRawParameterValue (ParameterIds::low),
        tree.getRawParameterValue (ParameterIds::high)
    };

    reset();
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

SpectrumView::~SpectrumView() = default;

double SpectrumView::processorRate() const
{
    return processor.sampleRate.load();
}

void SpectrumView::reset()
{
    writePos = 0;
    sinceLast = 0;
    filled = 0;
    analysed = false;
    ring.clear();
    for (int t = 0; t < traceCount; ++t)
    {
        std::fill (levels[(size_t) t].begin(), levels[(size_t) t].end(), silenceDb);
        std::fill (holds[(size_t) t].begin(), holds[(size_t) t].end(), silenceDb);
        std::fill (powers[(size_t) t].begin(), powers[(size_t) t].end(), 0.0f);
    }
    quietSideTraces = true;
    ++traceChanges;
    repaint();
}

void SpectrumView::refresh()
{
    const int view = (int) parameter (raw.view);
    const int source = (int) parameter (raw.msSource);
    if (view != shownView || source != shownSource)
    {
        shownView = view;
        shownSource = source;
        reset();
    }

    // Lost audio: start afresh from what arrives next rather than analyse across the hole.
    const auto drops = (uint64_t) processor.analysisDrops.load();
    if (drops != dropsSeen)
    {
        dropsSeen = drops;
        float* const nowhere[4] {};
        while (processor.readAnalysis (nowhere, 1 << 16) > 0) {}
        reset();
    }

    const int choice = juce::jlimit (0, 4, (int) parameter (raw.fftOrder));
    if (choice + 11 != order || processorRate() != rate)
        rebuild (choice);

    const int h = (int) std::nearbyint ((1.0 - 0.01 * parameter (raw.overlap)) * size);
    hop = h < 2 ? 1 : h;

    consume();
    // Only what a paint would draw differently: a frozen or silent spectrum stays as it is.
    const Plotted now { frame(), traceChanges, size, rate, plainScan };
    if (! (now == requested) || (filled < size) != requestedFilling)
    {
        requested = now;
        requestedFilling = filled < size;
        repaint();
    }
}

void SpectrumView::rebuild (int choice)
{
    order = choice + 11;
    size = 2048 << choice;
    rate = processorRate();
    fft = std::make_unique<PairTransform> (order);
    windowSum = hannWindow (window, size);
    reset();
}

float SpectrumView::hannWindow (std::vector<float>& w, int n)
{
    w.resize ((size_t) n);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1)));
        sum += w[(size_t) i];
    }
    return sum;
}

// Frames move from the processor's queue straight into the ring, in runs that end where
// something happens: the ring wraps, or an analysis falls due (the frame that fills the ring
// after a reset, then every hop frames). A "Mid / Side" view takes its one side's channels only.
void SpectrumView::consume()
{
    const bool oneSide = shownView == 1;
    const int side = juce::jlimit (0, 1, shownSource);
    for (;;)
    {
        int untilDue = filled < size - 1 ? size - filled : (analysed ? std::max (hop - sinceLast, 1) : 1);
        // Frozen before the first analysis, every frame is due and none runs an analysis.
        if (untilDue == 1 && ! analysed && filled == size && parameter (raw.freeze) >= 0.5f)
            untilDue = size - writePos;
        const int wanted = std::min (size - writePos, untilDue);
        float* dest[4] {};
        for (int c = 0; c < 4; ++c)
            if (! oneSide || c / 2 == side)
                dest[c] = ring.getWritePointer (c, writePos);
        const int run = processor.readAnalysis (dest, wanted);
        if (run == 0)
            return;
        writePos = (writePos + run) % size;
        filled = std::min (filled + run, size);
        sinceLast += run;
        if (run == untilDue)
        {
            if (parameter (raw.freeze) < 0.5f)
                analyse();
            sinceLast = 0;
        }
    }
}

void SpectrumView::transform (RealTransform& engine, const float* source, int writePos, const float* w,
                              float* s) noexcept
{
    const int n = engine.getSize();
    const int older = n - writePos;
    float* in = engine.input();
    SpectrumKernels::window (source + writePos, w, in, older);
    SpectrumKernels::window (source, w + older, in + older, writePos);
    engine.forward (s);
}

void SpectrumView::tracePowers (int view, int source, int trace, const float* const spectra[4], int bins,
                                float* out) noexcept
{
    const bool twoTraces = view == 0 || view == 1;
    if (twoTraces && trace >= 2)
    {
        std::fill (out, out + bins, 0.0f);
        return;
    }
    const int side = view == 0 ? trace : (view == 1 ? juce::jlimit (0, 1, source) : trace / 2);
    const auto kind = view == 0 ? SpectrumKernels::Power::mean
                                : (trace % 2 == 0 ? SpectrumKernels::Power::mid : SpectrumKernels::Power::side);
    for (int k = 0; k < bins; ++k)
        out[k] = SpectrumKernels::power (kind, spectra[2 * side], spectra[2 * side + 1], k);
}

float SpectrumView::binScale (int bin, int fftSize, float sum) noexcept
{
    return SpectrumKernels::binScale (bin, fftSize, sum);
}

// A side's left and right channels, the N newest frames with the oldest first, windowed into the
// transform's input as one complex signal. Returns the members that were silent throughout.
int SpectrumView::windowSide (int side, bool midSide) noexcept
{
    const auto pairing = midSide ? SpectrumKernels::Pairing::midSide : SpectrumKernels::Pairing::channels;
    const float* l = ring.getReadPointer (2 * side);
    const float* r = ring.getReadPointer (2 * side + 1);
    const float* w = window.data();
    float* in = fft->input();
    const int older = size - writePos;
    const int silentOlder = SpectrumKernels::windowPair (pairing, l + writePos, r + writePos, w, in, older);
    return silentOlder & SpectrumKernels::windowPair (pairing, l, r, w + older, in + 2 * older, writePos);
}

// Side by side (a "Mid / Side" view needs one side only): one complex transform of the side's two
// channels, whose traces are then averaged while its spectrum is still in the cache. A
// "Mix / Reference" view pairs left with right for their mean power; the others pair the mid and
// side signals, which are separate traces.
void SpectrumView::analyse()
{
    juce::ScopedNoDenormals noDenormals; // decaying powers would otherwise crawl through denormals
    // The view the ring was filled for; a change since then resets at the next refresh.
    const int view = shownView;
    const int source = shownSource;
    const float a = analysed ? (float) std::exp (hop * lnOneHundredth / (parameter (raw.average) * rate)) : 0.0f;
    auto bins = [this] (int t) {
        return SpectrumKernels::Bins { powers[(size_t) t].data(), levels[(size_t) t].data(), holds[(size_t) t].data() };
    };

    const bool midSide = view != 0;
    const int firstSide = view == 1 ? juce::jlimit (0, 1, source) : 0;
    const int sides = view == 1 ? 1 : 2;
    for (int side = firstSide; side < firstSide + sides; ++side)
    {
        const int silent = windowSide (side, midSide);
        fft->forward (spectrum.get());
        const int t = view == 0 ? side : (view == 1 ? 0 : 2 * side);
        SpectrumKernels::updatePair (midSide ? SpectrumKernels::Pairing::midSide : SpectrumKernels::Pairing::channels,
                                     spectrum.get(), bins (t), bins (midSide ? t + 1 : t), size, windowSum, a, silent);
    }

    // Traces 2 and 3 of the two-trace views hold zero power since the last reset and keep it.
    const bool twoTraces = view == 0 || view == 1;
    if (twoTraces && ! quietSideTraces)
        for (int t = 2; t < traceCount; ++t)
            SpectrumKernels::fade (bins (t), size, a);
    quietSideTraces = quietSideTraces && twoTraces;
    analysed = true;
    ++traceChanges;
}

void SpectrumView::showStill (const std::vector<float>& trace0, const std::vector<float>& trace1, int fftSize,
                              double sampleRate)
{
    reset();
    shownView = (int) parameter (raw.view);
    shownSource = (int) parameter (raw.msSource);
    order = 0; // a later refresh builds its transform afresh
    size = juce::jlimit (2048, maxSize, juce::nextPowerOfTwo (fftSize));
    rate = sampleRate;
    filled = size;
    analysed = true;
    const std::vector<float>* given[] = { &trace0, &trace1 };
    for (int t = 0; t < 2; ++t)
    {
        const int bins = std::min ((int) given[t]->size(), size / 2 + 1);
        for (int k = 0; k < bins; ++k)
        {
            const float q = (*given[t])[(size_t) k];
            powers[(size_t) t][(size_t) k] = q;
            levels[(size_t) t][(size_t) k] = holds[(size_t) t][(size_t) k] = SpectrumKernels::powerToDb (q);
        }
    }
    ++traceChanges;
    repaint();
}
