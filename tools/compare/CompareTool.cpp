// Command-line comparison of a mix and a reference with the plug-in's own engines.
// Without arguments it measures a generated programme: 20 s of a 1 kHz tone at -23 dBFS
// followed by 20 s of pink noise, the mix on source 0 and the same programme 6 dB lower
// as the reference on source 1.

#include "metering/MeterEngine.h"

#include <cmath>
#include <cstdio>
#include <juce_events/juce_events.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

juce::AudioBuffer<float> demoProgramme()
{
    const int toneFrames = (int) (20 * rate), noiseFrames = (int) (20 * rate);
    juce::AudioBuffer<float> out (2, toneFrames + noiseFrames);
    const float tone = std::pow (10.0f, -23.0f / 20.0f);
    for (int i = 0; i < toneFrames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            out.setSample (ch, i, tone * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate));

    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
    {
        double b0 = 0, b1 = 0, b2 = 0; // Kellet's economy pink filter
        for (int i = 0; i < noiseFrames; ++i)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            out.setSample (ch, toneFrames + i, (float) (0.05 * (b0 + b1 + b2 + white * 0.1848)));
        }
    }
    return out;
}

juce::String db (double v, const char* unit)
{
    return std::isfinite (v) ? juce::String (v, 1) + " " + unit : juce::String ("-inf ") + unit;
}

void printTable (const MeterEngine::Snapshot& s)
{
    struct Row { const char* name; double mix, ref; const char* unit; };
    const Row rows[] = {
        { "Integrated", s.mix.integrated, s.reference.integrated, "LUFS" },
        { "Short-term max", s.mix.shortTermMax, s.reference.shortTermMax, "LUFS" },
        { "Momentary max", s.mix.momentaryMax, s.reference.momentaryMax, "LUFS" },
        { "Loudness range", s.mix.loudnessRange, s.reference.loudnessRange, "LU" },
        { "True peak max", s.mix.truePeakMax, s.reference.truePeakMax, "dBTP" },
        { "Sample peak max", s.mix.samplePeakMax, s.reference.samplePeakMax, "dBFS" },
        { "Measured", s.mix.seconds, s.reference.seconds, "s" },
    };
    std::printf ("%-18s %14s %14s\n", "", "Mix", "Reference");
    for (const auto& r : rows)
        std::printf ("%-18s %14s %14s\n", r.name, db (r.mix, r.unit).toRawUTF8(), db (r.ref, r.unit).toRawUTF8());
    std::printf ("%s\n", s.continuous ? "Every block was measured." : "Some blocks were dropped (data gap).");
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    MeterEngine meters;
    meters.prepare (rate);

    auto mix = demoProgramme();
    juce::AudioBuffer<float> reference (mix);
    reference.applyGain (0.5f);

    juce::AudioBuffer<float> a (2, block), b (2, block);
    for (int start = 0; start < mix.getNumSamples(); start += block)
    {
        const int n = std::min (block, mix.getNumSamples() - start);
        for (int ch = 0; ch < 2; ++ch)
        {
            a.copyFrom (ch, 0, mix, ch, start, n);
            b.copyFrom (ch, 0, reference, ch, start, n);
        }
        meters.push (a, b, n, false, false, true);
    }
    if (! meters.waitUntilCaughtUp (20000))
    {
        std::fprintf (stderr, "The meter engine did not catch up.\n");
        return 1;
    }
    std::printf ("Demo programme: 20 s of 1 kHz at -23 dBFS, then 20 s of pink noise; reference 6 dB lower.\n\n");
    printTable (meters.read());
    return 0;
}
