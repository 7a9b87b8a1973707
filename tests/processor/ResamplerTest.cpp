// A reference at another rate than the host's is converted on loading: what B plays and what the
// match measures must sound like the file. Signals are written at the file's rate, loaded
// through the processor at the host's rate, and the stream's audio is measured.

#include "LoadTesting.h"
#include "ProcessorHarness.h"
#include "processor/StreamLoader.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>

namespace
{
using Stream = ReferenceProcessor::Stream;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

struct Tone
{
    double frequency;
    double amplitude;
    double phase = 0.0; // radians at frame 0
};

// The sum of the tones at the rate, on every channel.
juce::AudioBuffer<float> tones (double rate, int frames, const std::vector<Tone>& parts, int channels = 2)
{
    juce::AudioBuffer<float> out (channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        double v = 0.0;
        for (const auto& t : parts)
            v += t.amplitude * std::sin (twoPi * t.frequency * i / rate + t.phase);
        for (int ch = 0; ch < channels; ++ch)
            out.setSample (ch, i, (float) v);
    }
    return out;
}

// Loads the audio, written as a 32-bit float WAV at fileRate, into a processor at hostRate.
std::shared_ptr<Stream> loadConverted (const juce::AudioBuffer<float>& audio, double fileRate, double hostRate,
                                       const char* name = "reference.wav")
{
    fixtures::TempFolder temp;
    const auto file = temp.file (name);
    if (! fixtures::writeAudio (file, audio, fileRate, 32))
        return nullptr;
    ReferenceProcessor processor;
    processor.prepareToPlay (hostRate, 512);
    processor.loadReference (0, file, false);
    if (! waitForLoads (processor))
        return nullptr;
    return processor.stream (0);
}

// The complex amplitude A·e^(jφ) of A·sin(2π f i / rate + φ) in frames start … start + n of x,
// from a 4-term Blackman-Harris window, whose side lobes (−92 dB) keep the other tones out.
std::complex<double> toneAt (const float* x, int start, int n, double frequency, double rate)
{
    std::complex<double> sum;
    double weights = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double a = twoPi * i / (n - 1);
        const double w = 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2 * a) - 0.01168 * std::cos (3 * a);
        const int k = start + i;
        sum += w * (double) x[k] * std::polar (1.0, -twoPi * frequency * k / rate);
        weights += w;
    }
    return std::complex<double> (0.0, 2.0) * sum / weights;
}

// The RMS of what is left of frames start … start + n of x once the best-fitting sine of the
// frequency (least squares) is taken out; the whole RMS when frequency is 0.
double residualRms (const float* x, int start, int n, double frequency, double rate)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (int k = start; k < start + n; ++k)
    {
        const double s = std::sin (twoPi * frequency * k / rate), c = std::cos (twoPi * frequency * k / rate);
        ss += s * s, cc += c * c, sc += s * c, xs += x[k] * s, xc += x[k] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = frequency > 0 ? (xs * cc - xc * sc) / det : 0.0;
    const double b = frequency > 0 ? (xc * ss - xs * sc) / det : 0.0;
    double sum = 0.0;
    for (int k = start; k < start + n; ++k)
    {
        const double e =
            x[k] - a * std::sin (twoPi * frequency * k / rate) - b * std::cos (twoPi * frequency * k / rate);
        sum += e * e;
    }
    return std::sqrt (sum / n);
}

struct RatePair
{
    double file, host;
};

const RatePair ratePairs[] = { { 44100, 48000 }, { 48000, 44100 }, { 96000, 48000 } };

TEST (Resampler, PassbandIsFlatTo20kHzAndInTime)
{
    const double frequencies[] = { 20, 100, 1000, 5000, 10000, 15000, 18000, 19000, 20000 };
    std::vector<Tone> parts;
    for (auto f : frequencies)
        parts.push_back ({ f, 0.1 });

    for (const auto& pair : ratePairs)
    {
        // The last pair converts a mono file, which must fill both channels alike.
        const int channels = pair.file == 96000 ? 1 : 2;
        SCOPED_TRACE (juce::String (pair.file) + " Hz to " + juce::String (pair.host) + " Hz");
        const auto s = loadConverted (tones (pair.file, (int) (2 * pair.file), parts, channels), pair.file, pair.host);
        ASSERT_NE (s, nullptr);
        ASSERT_EQ (s->length, (int64_t) (2 * pair.host));
        for (int ch = 0; ch < 2; ++ch)
        {
            // The middle second, away from the edges where the tones switch on and off.
            const auto* x = s->audio.getReadPointer (ch);
            for (auto f : frequencies)
            {
                const auto c = toneAt (x, (int) (pair.host / 2), (int) pair.host, f, pair.host);
                const double deviationDb = 20.0 * std::log10 (std::abs (c) / 0.1);
                const double offsetFrames = std::arg (c) / (twoPi * f / pair.host);
                EXPECT_NEAR (deviationDb, 0.0, 0.05) << f << " Hz, channel " << ch;
                EXPECT_NEAR (offsetFrames, 0.0, 0.01) << f << " Hz, channel " << ch;
            }
        }
    }
}

TEST (Resampler, ImagesAndAliasesStayBelowMinus100dB)
{
    // A tone the host rate can carry must come out alone; one above the host's Nyquist
    // frequency must not come out at all (it would alias to host rate − frequency).
    struct Case
    {
        RatePair rates;
        double frequency;
        bool kept;
    };
    const Case cases[] = {
        { { 44100, 48000 }, 10000, true }, // image at 13.9 kHz
        { { 44100, 48000 }, 20000, true }, // image at 24.1 kHz, folding to 23.9 kHz
        { { 48000, 44100 }, 10000, true },  { { 48000, 44100 }, 23000, false }, // would alias to 21.1 kHz
        { { 96000, 48000 }, 10000, true },  { { 96000, 48000 }, 30000, false }, // 18 kHz
        { { 96000, 48000 }, 45000, false }, // near the file's Nyquist frequency: 3 kHz
    };
    constexpr double amplitude = 0.5;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frequency) + " Hz at " + juce::String (c.rates.file) + " Hz to "
                      + juce::String (c.rates.host) + " Hz");
        const auto s = loadConverted (tones (c.rates.file, (int) c.rates.file, { { c.frequency, amplitude } }),
                                      c.rates.file, c.rates.host);
        ASSERT_NE (s, nullptr);
        // Everything but the tone, over the middle 0.8 s, against the tone's own RMS.
        const auto rest = residualRms (s->audio.getReadPointer (0), (int) (0.1 * c.rates.host),
                                       (int) (0.8 * c.rates.host), c.kept ? c.frequency : 0.0, c.rates.host);
        EXPECT_LT (20.0 * std::log10 (rest / (amplitude / std::sqrt (2.0))), -100.0);
    }
}

TEST (Resampler, TruePeakOfEbuTestSignalsSurvivesConversion)
{
    // The true-peak signals of EBU Tech 3341 (cases 15 to 19) at 48 kHz: sines whose samples
    // miss their crests, reading −6 dBTP, and +3 dBTP with samples at 0 dBFS. The last two rows
    // place the +3 dBTP shape at the other files' rates (a quarter and an eighth of the rate).
    // Each fades in and out over 50 ms: a sine switched on at full scale is also a click, whose
    // overshoot any band-limited path reads differently at each rate.
    struct Case
    {
        double file, host, fraction, phaseDegrees, amplitude;
    };
    const double full = std::sqrt (2.0);
    const Case cases[] = {
        { 48000, 44100, 1.0 / 4, 0.0, 0.5 },
        { 48000, 44100, 1.0 / 4, 45.0, 0.5 },
        { 48000, 44100, 1.0 / 6, 60.0, 0.5 },
        { 48000, 44100, 1.0 / 8, 67.5, 0.5 },
        { 48000, 44100, 1.0 / 4, 45.0, full },
        { 48000, 96000, 1.0 / 4, 45.0, full },
        { 48000, 96000, 1.0 / 8, 67.5, 0.5 },
        { 44100, 48000, 1.0 / 4, 45.0, full },
        { 96000, 48000, 1.0 / 8, 67.5, 1.0 / std::cos (juce::degreesToRadians (22.5)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + " Hz to " + juce::String (c.host) + " Hz, fs × "
                      + juce::String (c.fraction) + ", " + juce::String (c.phaseDegrees) + "°");
        auto source = tones (c.file, (int) (2 * c.file),
                             { { c.fraction * c.file, c.amplitude, juce::degreesToRadians (c.phaseDegrees) } });
        const int fade = (int) (0.05 * c.file);
        source.applyGainRamp (0, fade, 0.0f, 1.0f);
        source.applyGainRamp (source.getNumSamples() - fade, fade, 1.0f, 0.0f);
        const auto s = loadConverted (source, c.file, c.host);
        ASSERT_NE (s, nullptr);
        const auto original = loadTesting::truePeakOf (source, source.getNumSamples(), c.file);
        EXPECT_NEAR (loadTesting::truePeakOf (s->audio, s->length, c.host), original, 0.2);
        EXPECT_NEAR (s->truePeak, original, 0.2);
    }
}

TEST (Resampler, FramesKeepTheirTimeFromFirstToLast)
{
    // A click at file frame `at` lies exactly on host frame `lands`; a linear-phase converter
    // puts its crest there, with both sides alike: at the first frame, inside, and near the end
    // (which the converter's filter still holds when the input ends). Odd lengths check the
    // rounded-up length.
    struct Case
    {
        RatePair rates;
        int at, lands, frames;
    };
    const Case cases[] = {
        { { 44100, 48000 }, 0, 0, 44101 },         { { 44100, 48000 }, 1470, 1600, 44100 },
        { { 44100, 48000 }, 43953, 47840, 44100 }, { { 48000, 44100 }, 0, 0, 48001 },
        { { 48000, 44100 }, 1600, 1470, 48000 },   { { 48000, 44100 }, 47840, 43953, 48000 },
        { { 96000, 48000 }, 0, 0, 96001 },         { { 96000, 48000 }, 2000, 1000, 96000 },
        { { 96000, 48000 }, 95900, 47950, 96000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rates.file) + " Hz to " + juce::String (c.rates.host) + " Hz, click at "
                      + juce::String (c.at));
        juce::AudioBuffer<float> click (2, c.frames);
        click.clear();
        click.setSample (0, c.at, 0.9f);
        click.setSample (1, c.at, -0.9f);
        const auto s = loadConverted (click, c.rates.file, c.rates.host);
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->length, (int64_t) std::ceil (c.frames * c.rates.host / c.rates.file));

        const auto* x = s->audio.getReadPointer (0);
        const auto crest =
            std::max_element (x, x + s->length, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x;
        EXPECT_EQ (crest, c.lands);
        EXPECT_GT (x[c.lands], 0.4f);
        EXPECT_FLOAT_EQ (s->audio.getSample (1, c.lands), -x[c.lands]);
        for (int j = 1; j <= 64 && j <= c.lands && c.lands + j < s->length; ++j)
            EXPECT_NEAR (x[c.lands - j], x[c.lands + j], 1e-6f) << j;
    }
}

TEST (Resampler, DecodesAtTheHostRateKeepTheFileSamples)
{
    // No converter in the path: every sample is the reader's own, bit for bit.
    struct Case
    {
        const char* name;
        int channels;
    };
    const Case cases[] = { { "stereo.flac", 2 }, { "mono.flac", 1 }, { "three.wav", 3 }, { "stereo.ogg", 2 } };
    fixtures::TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto noise = fixtures::pinkNoise (44100, 1.3, 0.8f);
        juce::AudioBuffer<float> audio (c.channels, noise.getNumSamples());
        for (int ch = 0; ch < c.channels; ++ch)
            audio.copyFrom (ch, 0, noise, ch % 2, 0, noise.getNumSamples());
        const auto file = temp.file (c.name);
        ASSERT_TRUE (fixtures::writeAudio (file, audio, 44100, 16));

        ReferenceProcessor processor;
        processor.prepareToPlay (44100, 512);
        processor.loadReference (0, file, false);
        ASSERT_TRUE (waitForLoads (processor));
        const auto s = processor.stream (0);
        ASSERT_NE (s, nullptr);
        ASSERT_EQ (s->mapped, nullptr);

        const auto expected = loadTesting::readWholeFile (file);
        ASSERT_EQ (s->length, expected.getNumSamples());
        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                differing += s->audio.getSample (ch, i) != expected.getSample (c.channels == 1 ? 0 : ch, i) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

TEST (Resampler, ASupersededConversionStopsAtTheNextChunk)
{
    // The loader asks between chunks whether the load is still wanted; the first "no" inside the
    // conversion ends it at once, with nothing to publish.
    fixtures::TempFolder temp;
    const auto file = temp.file ("long.flac");
    ASSERT_TRUE (fixtures::writeAudio (file, fixtures::pinkNoise (44100, 10.0, 0.5f), 44100));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    int asked = 0;
    const auto whole = StreamLoader::load (formats, file, 48000, temp.path(), [&] { return ++asked > 0; });
    ASSERT_NE (whole.stream, nullptr);
    const auto chunks = [] (int frames) {
        return (frames + StreamLoader::chunkFrames - 1) / StreamLoader::chunkFrames;
    };
    const int conversionChunks = chunks (441000);
    EXPECT_GE (asked, conversionChunks + chunks (480000)); // every chunk of the conversion and of the true-peak pass

    for (const int cut : { 3, conversionChunks / 2 })
    {
        int calls = 0;
        const auto r = StreamLoader::load (formats, file, 48000, temp.path(), [&] { return ++calls < cut; });
        EXPECT_TRUE (r.superseded);
        EXPECT_EQ (r.stream, nullptr);
        EXPECT_EQ (calls, cut);
    }
}
} // namespace
