#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Signals and audio files that the tests make for themselves.
namespace fixtures
{
// A stereo sine at the given peak amplitude (linear), equal on both channels.
juce::AudioBuffer<float> sine (double sampleRate, double seconds, double frequency, float amplitude, int channels = 2);

// Deterministic pink noise (Voss-McCartney), scaled to the given peak amplitude.
juce::AudioBuffer<float> pinkNoise (double sampleRate, double seconds, float amplitude, uint32_t seed = 1);

// Writes the buffer with one of JUCE's writers, chosen by the file's extension
// (.wav, .aif/.aiff, .flac, .ogg). Returns false when the writer could not be made.
bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                 int bitsPerSample = 24);

// Deterministic random bytes, for files that are not what their names say.
juce::MemoryBlock randomBytes (size_t size, juce::int64 seed);

// A fresh folder under the system temp directory, removed when the object dies.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& path() const { return folder; }

private:
    juce::File folder;
};
} // namespace fixtures
