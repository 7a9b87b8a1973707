// The analysis half of the spectrum view: ring buffer, transforms, traces, averaging, peak hold.
// The drawing and the mouse are in SpectrumViewPaint.cpp.

#include "analysis/SpectrumView.h"
#include "processor/ReferenceProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float silenceDb = -120.0f;
constexpr float silentPower = 1e-24f;
constexpr double lnOneHundredth = -4.605170185988091; // the averaged power falls by 20 dB

// 10 log10 (power) above 1e-24, else -120 dB (NaN and infinity too). Built from the float's
// exponent and a short series for the mantissa, with integer selects only, so that the compiler
// vectorises the per-bin loop; it stays within a few float roundings of std::log10, which would
// cost more than the transforms themselves.
inline float powerToDb (float power) noexcept
{
    constexpr uint32_t silentBits = __builtin_bit_cast (uint32_t, silentPower);
    constexpr uint32_t infinityBits = 0x7f800000u;
    const uint32_t bits = __builtin_bit_cast (uint32_t, power);
    const uint32_t mantissa = bits & 0x007fffffu;
    const uint32_t upper = mantissa > 0x3504f3u ? 1u : 0u; // above the square root of 2
    // 0.707 <= m < 1.414, where the series converges fast
    const float m = __builtin_bit_cast (float, mantissa | (0x3f800000u - (upper << 23)));
    const int exponent = (int) ((bits >> 23) & 0xffu) - 127 + (int) upper;
    const float r = (m - 1.0f) / (m + 1.0f);
    const float r2 = r * r;
    const float lnM = 2.0f * r * (1.0f + r2 * (1.0f / 3.0f + r2 * (0.2f + r2 * (1.0f / 7.0f + r2 * (1.0f / 9.0f)))));
    const float dB = 4.342944819f * (lnM + (float) exponent * 0.693147181f);
    const uint32_t keep = bits > silentBits && bits < infinityBits ? 0xffffffffu : 0u;
    return __builtin_bit_cast (float, (__builtin_bit_cast (uint32_t, dB) & keep)
                                          | (__builtin_bit_cast (uint32_t, silenceDb) & ~keep));
}
} // namespace

SpectrumView::SpectrumView (ReferenceProcessor& p)
    : processor (p),
      scratch ((size_t) scratchStride * 4, 0.0f),
      binPower ((size_t) maxBins, 0.0f),
      bands ((size_t) maxPoints),
      pointLevel ((size_t) maxPoints),
      pointHold ((size_t) maxPoints)
{
    for (int t = 0; t < traceCount; ++t)
    {
        levels[(size_t) t].assign ((size_t) maxBins, silenceDb);
        holds[(size_t) t].assign ((size_t) maxBins, silenceDb);
        powers[(size_t) t].assign ((size_t) maxBins, 0.0f);
    }
    window.reserve ((size_t) maxSize);

    auto& tree = processor.parameters;
    raw = { tree.getRawParameterValue (ParameterIds::view),      tree.getRawParameterValue (ParameterIds::msSource),
            tree.getRawParameterValue (ParameterIds::fftOrder),  tree.getRawParameterValue (ParameterIds::overlap),
            tree.getRawParameterValue (ParameterIds::average),   tree.getRawParameterValue (ParameterIds::freeze),
            tree.getRawParameterValue (ParameterIds::hold),      tree.getRawParameterValue (ParameterIds::floor),
            tree.getRawParameterValue (ParameterIds::ceiling),   tree.getRawParameterValue (ParameterIds::freqLo),
            tree.getRawParameterValue (ParameterIds::freqHi),    tree.getRawParameterValue (ParameterIds::smoothing),
            tree.getRawParameterValue (ParameterIds::displaySlope), tree.getRawParameterValue (ParameterIds::fillOpacity),
            tree.getRawParameterValue (ParameterIds::filter),    tree.getRawParameterValue (ParameterIds::low),
            tree.getRawParameterValue (ParameterIds::high) };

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
        while (processor.readAnalysis (incoming)) {}
        reset();
    }

    const int choice = juce::jlimit (0, 4, (int) parameter (raw.fftOrder));
    if (choice + 11 != order || processorRate() != rate)
        rebuild (choice);

    const int h = (int) std::nearbyint ((1.0 - 0.01 * parameter (raw.overlap)) * size);
    hop = h < 2 ? 1 : h;

    consume();
    repaint();
}

void SpectrumView::rebuild (int choice)
{
    order = choice + 11;
    size = 2048 << choice;
    rate = processorRate();
    fft = std::make_unique<RealTransform> (order);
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

// Frames enter the ring in runs that end where something happens: the ring wraps, or an
// analysis falls due (the frame that fills the ring after a reset, then every hop frames).
void SpectrumView::consume()
{
    while (processor.readAnalysis (incoming))
    {
        const int frames = incoming.getNumSamples();
        for (int j = 0; j < frames;)
        {
            int untilDue = filled < size - 1 ? size - filled : (analysed ? std::max (hop - sinceLast, 1) : 1);
            // Frozen before the first analysis, every frame is due and none runs an analysis.
            if (untilDue == 1 && ! analysed && filled == size && parameter (raw.freeze) >= 0.5f)
                untilDue = std::min (frames - j, size - writePos);
            const int run = std::min ({ frames - j, size - writePos, untilDue });
            for (int c = 0; c < 4; ++c)
                std::memcpy (ring.getWritePointer (c, writePos), incoming.getReadPointer (c, j),
                             sizeof (float) * (size_t) run);
            j += run;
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
}

void SpectrumView::transform (const RealTransform& engine, const float* source, int writePos,
                              const float* w, float* s) noexcept
{
    // The transform reads only the first N values of s, so the rest needs no clearing.
    const int n = engine.getSize();
    const int older = n - writePos;
    juce::FloatVectorOperations::multiply (s, source + writePos, w, older);
    juce::FloatVectorOperations::multiply (s + older, source, w + older, writePos);
    engine.perform (s);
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
    if (view == 0) // mix or reference: the mean power of left and right
    {
        const float* l = spectra[2 * trace];
        const float* r = spectra[2 * trace + 1];
        for (int k = 0; k < bins; ++k)
            out[k] = 0.5f * (l[2 * k] * l[2 * k] + l[2 * k + 1] * l[2 * k + 1]
                             + r[2 * k] * r[2 * k] + r[2 * k + 1] * r[2 * k + 1]);
        return;
    }
    // mid (even traces) or side (odd traces) of one side: (L ± R) / 2 on the complex values
    const int side = view == 1 ? juce::jlimit (0, 1, source) : trace / 2;
    const float* l = spectra[2 * side];
    const float* r = spectra[2 * side + 1];
    const float sign = trace % 2 == 0 ? 1.0f : -1.0f;
    for (int k = 0; k < bins; ++k)
    {
        const float re = l[2 * k] + sign * r[2 * k];
        const float im = l[2 * k + 1] + sign * r[2 * k + 1];
        out[k] = 0.25f * (re * re + im * im);
    }
}

float SpectrumView::binScale (int bin, int fftSize, float sum) noexcept
{
    // Every bin but DC and Nyquist stands for its negative-frequency twin too.
    const float g = (bin == 0 || bin == fftSize / 2 ? 1.0f : 2.0f) / sum;
    return g * g;
}

void SpectrumView::analyse()
{
    juce::ScopedNoDenormals noDenormals; // decaying powers would otherwise crawl through denormals
    const float* spectra[4];
    for (int c = 0; c < 4; ++c)
    {
        float* s = scratch.data() + (size_t) scratchStride * (size_t) c;
        transform (*fft, ring.getReadPointer (c), writePos, window.data(), s);
        spectra[c] = s;
    }

    const int view = (int) parameter (raw.view);
    const int source = (int) parameter (raw.msSource);
    const float a = analysed ? (float) std::exp (hop * lnOneHundredth / (parameter (raw.average) * rate)) : 0.0f;
    const bool twoTraces = view == 0 || view == 1;
    for (int t = 0; t < traceCount; ++t)
    {
        if (t >= 2 && twoTraces && quietSideTraces)
            continue; // all zero since the reset, and they stay so
        tracePowers (view, source, t, spectra, size / 2 + 1, binPower.data());
        update (t, binPower.data(), a);
    }
    quietSideTraces = quietSideTraces && twoTraces;
    analysed = true;
}

void SpectrumView::update (int t, float* p, float a) noexcept
{
    float* pw = powers[(size_t) t].data();
    float* lv = levels[(size_t) t].data();
    float* hd = holds[(size_t) t].data();
    const int half = size / 2;
    const float g2 = binScale (1, size, windowSum);
    p[0] *= 0.25f; // DC and Nyquist have no twin: half the scale, a quarter of the power
    p[half] *= 0.25f;
    const float b = 1.0f - a;
    for (int k = 0; k <= half; ++k)
    {
        const float q = pw[k] * a + b * (p[k] * g2);
        pw[k] = q;
        const float dB = powerToDb (q);
        lv[k] = dB;
        hd[k] = hd[k] < dB ? dB : hd[k];
    }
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
            levels[(size_t) t][(size_t) k] = holds[(size_t) t][(size_t) k] = powerToDb (q);
        }
    }
    repaint();
}
