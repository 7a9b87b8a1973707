#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

struct soxr;

// Converts audio from one sample rate to another a chunk at a time, with libsoxr's very high
// quality linear-phase filter: flat within 0.01 dB up to 91 % of the lower Nyquist frequency
// (20.1 kHz from or to 44.1 kHz), images and aliases at 28-bit precision, below what a 32-bit
// float sample resolves. The library takes the filter's delay out itself, so output frame 0
// lies at input frame 0; `finish` releases what the filter still holds when the input ends.
class Resampler
{
public:
    Resampler (double inputRate, double outputRate, int numChannels);
    ~Resampler();
    Resampler (const Resampler&) = delete;
    Resampler& operator= (const Resampler&) = delete;

    // False when the library refused the rates or could not allocate its filter.
    bool isReady() const noexcept { return state != nullptr; }

    // Converts the first n frames of `input` and writes the result into `output` from frame
    // `written` on, never past its end, moving `written` on. Both have at least the channels
    // given at construction. False on an error of the library.
    bool process (const juce::AudioBuffer<float>& input, int n, juce::AudioBuffer<float>& output, int& written);

    // After the last input: writes the frames the filter still holds, as `process` does.
    bool finish (juce::AudioBuffer<float>& output, int& written);

private:
    bool run (const juce::AudioBuffer<float>* input, int n, juce::AudioBuffer<float>& output, int& written);

    soxr* state = nullptr;
    int channels;
};
