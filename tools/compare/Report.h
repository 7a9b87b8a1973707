#pragma once

#include "analysis/dsp/RealTransform.h"
#include "processor/ReferenceProcessor.h"

#include <array>
#include <vector>

// The six readings of the comparison table, in its order; the printed table and the report's
// picture both show these.
struct ReadingRow
{
    const char* name;
    double mix, reference;
    const char* unit;
};
std::array<ReadingRow, 6> readingRows (const MeterEngine::Snapshot& s);

// compare --report: one picture of a whole comparison. While the tool plays, collect() takes the
// analysis audio of every processed block (the audio the plug-in's analyser sees), with the
// block's trims taken off again. write() paints the long-term spectra of mix and reference with
// the plug-in's own spectrum view (averaged over the compared span, both at the trims the run
// ended with, so that after a match the tonal difference is what shows), the difference curve
// (reference minus mix) on its own scale, the short-term loudness of both sides, and the
// readings of the table.
class ComparisonReport
{
public:
    static constexpr int width = 1200, height = 1200;
    static constexpr int fftOrder = 14; // 16384 points: 2.9 Hz bins at 48 kHz, for the low end
    static juce::Rectangle<int> spectrumArea() { return { 0, 76, width, 480 }; }
    static juce::Rectangle<int> differenceArea() { return { 0, 572, width, 224 }; }
    // The difference panel's plot: 20 Hz to 20 kHz across, as the spectrum's, and +-range dB
    // around the 0 dB line in its middle.
    static juce::Rectangle<float> differencePlot()
    {
        return differenceArea()
            .toFloat()
            .withTrimmedLeft (48.0f)
            .withTrimmedRight (38.0f)
            .withTrimmedTop (44.0f)
            .withTrimmedBottom (34.0f);
    }

    explicit ComparisonReport (double sampleRate);

    // After every processed block of the tool's run.
    void collect (ReferenceProcessor& processor, int slot);

    struct Run
    {
        juce::String mix, reference, span, match;
    };

    // The picture of the run: one page of width x height.
    juce::Image paint (ReferenceProcessor& processor, int slot, const Run& run) const;

    // Writes the pages one under the other, as PNG or JPEG by the file's extension; false when
    // the file cannot be written.
    static bool write (const juce::File& file, const std::vector<juce::Image>& pages);

    // The averaged reference against the averaged mix over a band, in dB, at the final trims,
    // and the text of three bands: "20-250 Hz -0.4 dB, 250 Hz-4 kHz +0.3 dB, 4-16 kHz +3.6 dB".
    double difference (float lowHz, float highHz) const;
    juce::String bandDifferences() const;

    // The averaged mix (0) or reference (1) over a band, in dB at the final trims; -inf when
    // nothing was analysed (a span under a third of a second).
    double bandLevel (int trace, float lowHz, float highHz) const;
    struct Band
    {
        float low, high;
    };
    static constexpr std::array<Band, 3> bands { { { 20.0f, 250.0f }, { 250.0f, 4000.0f }, { 4000.0f, 16000.0f } } };
    // The spectrum's difference curve in third octaves from 31.5 Hz to 16 kHz: the nominal
    // centre's name ("31.5 Hz", "8 kHz") and the reference minus the mix over the band.
    struct ThirdOctave
    {
        juce::String name;
        double dB;
    };
    std::vector<ThirdOctave> thirdOctaves() const;
    // The same as printed lines, four bands to a line: "   8 kHz  +1.9 dB".
    juce::String thirdOctaveTable() const;

private:
    void analyse();
    std::array<std::vector<float>, 2> traces() const; // mean power per bin of mix and reference
    void paintSpectrum (juce::Graphics&, const std::array<std::vector<float>, 2>&) const;
    // The reference minus the mix over a third of an octave around each frequency; NaN where a
    // side has no power there.
    std::vector<float> differenceCurve (const std::array<std::vector<float>, 2>&, const std::vector<float>& hz) const;
    void paintDifference (juce::Graphics&, const std::array<std::vector<float>, 2>&) const;
    static void paintDifferenceGrid (juce::Graphics&, juce::Rectangle<float> plot, float range);
    void paintLoudness (juce::Graphics&, const std::vector<MeterEngine::Point>&, juce::Rectangle<int> area) const;
    void paintReadings (juce::Graphics&, const MeterEngine::Snapshot&, const Run&, juce::Rectangle<int> area) const;

    double rate;
    RealTransform transform { fftOrder };
    int size = 1 << fftOrder;
    std::vector<float> window;
    float windowSum = 0.0f;
    juce::AudioBuffer<float> ring { 4, 1 << fftOrder };
    juce::AudioBuffer<float> incoming;
    std::vector<float> scratch, binPower;
    std::array<std::vector<double>, 2> sums; // per bin, over every analysis
    int writePos = 0, filled = 0, sinceLast = 0, analyses = 0;
    int64_t frames = 0;
    std::array<float, 2> gains { 1.0f, 1.0f }; // the last block's mix and reference gains
    double matchSeconds = -1.0;                // when the trims changed during the run
};
