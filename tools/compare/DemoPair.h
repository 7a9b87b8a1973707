#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// compare --demo: a generated 12 s mix of drums-like noise bursts, bass and a chord, and a
// reference that is the same mix 5 dB quieter with 4 dB more above 3 kHz.
namespace DemoPair
{
constexpr double rate = 48000.0;
constexpr double seconds = 12.0;

// Writes both into the folder as 24-bit WAVs; false when either cannot be written.
bool write (const juce::File& mix, const juce::File& reference);
} // namespace DemoPair

// A 24-bit stereo WAV, replacing the file; false when it cannot be written.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate);
