#include "DemoPair.h"
#include "processor/Decibels.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
juce::AudioBuffer<float> demoMix (double rate, double seconds)
{
    const int n = (int) (rate * seconds);
    juce::AudioBuffer<float> out (2, n);
    juce::Random random (2024);
    const double twoPi = juce::MathConstants<double>::twoPi;
    double pink[2][3] = {};
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double beat = std::fmod (t, 0.5);
        const double hit = std::exp (-beat * 18.0);
        const double bass = 0.30 * std::sin (twoPi * 55.0 * t) * (0.6 + 0.4 * hit);
        const double chord =
            0.08 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
        for (int ch = 0; ch < 2; ++ch)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            auto& b = pink[ch];
            b[0] = 0.99765 * b[0] + white * 0.0990460;
            b[1] = 0.96300 * b[1] + white * 0.2965164;
            b[2] = 0.57000 * b[2] + white * 1.0526913;
            const double noise = 0.12 * (b[0] + b[1] + b[2] + white * 0.1848) * hit;
            const double pan = ch == 0 ? 0.9 : 1.1;
            out.setSample (ch, i, (float) (0.55 * (bass + chord * pan + noise)));
        }
    }
    return out;
}

juce::AudioBuffer<float> brighterAndQuieter (const juce::AudioBuffer<float>& mix, double rate)
{
    juce::AudioBuffer<float> out (mix);
    auto shelf = juce::dsp::IIR::Coefficients<float>::makeHighShelf (rate, 3000.0, 0.7f, decibels::toGain (4.0f));
    for (int ch = 0; ch < 2; ++ch)
    {
        juce::dsp::IIR::Filter<float> filter (shelf);
        auto* data = out.getWritePointer (ch);
        for (int i = 0; i < out.getNumSamples(); ++i)
            data[i] = filter.processSample (data[i]);
    }
    out.applyGain (decibels::toGain (-5.0f));
    return out;
}

} // namespace

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool DemoPair::write (const juce::File& mix, const juce::File& reference)
{
    const auto audio = demoMix (rate, seconds);
    return writeWav (mix, audio, rate) && writeWav (reference, brighterAndQuieter (audio, rate), rate);
}
