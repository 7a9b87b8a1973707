#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// A mono 32-bit float WAV in the temp folder whose frame k holds k * rampScale, so that every
// output sample of a hosted plug-in names the reference frame it played.
namespace rampFile
{
constexpr float rampScale = 1.0f / 4194304.0f; // 2^-22: exact for every frame of a long file

inline juce::File write (const char* name, double rate, double seconds)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, ".wav");
    juce::AudioBuffer<float> ramp (1, (int) (rate * seconds));
    for (int k = 0; k < ramp.getNumSamples(); ++k)
        ramp.setSample (0, k, (float) k * rampScale);
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 32, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (ramp, 0, ramp.getNumSamples());
    return file;
}
} // namespace rampFile
