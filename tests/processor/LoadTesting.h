#pragma once

#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Independent measurements of what a reference load produced.
namespace loadTesting
{
// libebur128's true peak of the first `length` frames of channels 0 and 1 (a mono buffer counts
// twice), in dBTP.
inline double truePeakOf (const juce::AudioBuffer<float>& audio, int64_t length, double rate)
{
    auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames ((size_t) (length + 32) * 2, 0.0f);
    for (int64_t i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            frames[(size_t) (2 * i + c)] = audio.getSample (std::min (c, audio.getNumChannels() - 1), (int) i);
    ebur128_add_frames_float (st, frames.data(), (size_t) length + 32);
    double p0 = 0, p1 = 0;
    ebur128_true_peak (st, 0, &p0);
    ebur128_true_peak (st, 1, &p1);
    ebur128_destroy (&st);
    return 20.0 * std::log10 (std::max (p0, p1));
}

// Every frame of every channel, as the framework's reader decodes it.
inline juce::AudioBuffer<float> readWholeFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> out ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&out, 0, out.getNumSamples(), 0, true, true);
    return out;
}
} // namespace loadTesting
