#pragma once

#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// Programme material and bare libebur128 passes shared by the benchmark programs.
namespace bench
{
// Deterministic music-like noise with a slow sine, stereo.
inline juce::AudioBuffer<float> music (double rate, double seconds, float gain, juce::int64 seed)
{
    juce::AudioBuffer<float> out (2, (int) (rate * seconds));
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
    {
        float smooth = 0.0f;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            smooth = 0.9f * smooth + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
            out.setSample (ch, i, gain * (0.5f * smooth + 0.2f * std::sin (0.01f * (float) (i % 100000))));
        }
    }
    return out;
}

inline void write (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                   double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline std::vector<float> interleave (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> out ((size_t) audio.getNumSamples() * 2);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            out[(size_t) (2 * i + ch)] = audio.getSample (ch, i);
    return out;
}

// One libebur128 pass over interleaved stereo frames in 4096-frame chunks, queried once.
inline void pass (const std::vector<float>& frames, double rate, int mode)
{
    auto* st = ebur128_init (2, (unsigned long) rate, mode);
    const size_t n = frames.size() / 2;
    for (size_t start = 0; start < n; start += 4096)
        ebur128_add_frames_float (st, frames.data() + 2 * start, std::min<size_t> (4096, n - start));
    double value = 0.0;
    if ((mode & EBUR128_MODE_I) != 0)
        ebur128_loudness_global (st, &value);
    ebur128_true_peak (st, 0, &value);
    ebur128_destroy (&st);
}
} // namespace bench
