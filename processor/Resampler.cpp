/*
 * Streams float audio through one libsoxr converter. `process` and `finish` both go through `run`,
 * which calls the library until the input is used up or the output is full. Chunks must come in
 * order with `finish` after the last, and the caller passes the same `written` from call to call,
 * since it alone records where the output continues.
 */
#include "processor/Resampler.h"

#include <soxr.h>

Resampler::Resampler (double inputRate, double outputRate, int numChannels)
    : channels (juce::jlimit (1, 2, numChannels))
{
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    const auto runtime = soxr_runtime_spec (1); // the loader is one thread
    soxr_error_t error = nullptr;
    state = soxr_create (inputRate, outputRate, (unsigned) channels, &error, &io, &quality, &runtime);
    // A null state is the one sign of failure that `isReady` and `run` test, so an error must not
    // leave a state behind.
    if (error != nullptr && state != nullptr)
    {
        soxr_delete (state);
        state = nullptr;
    }
}

Resampler::~Resampler()
{
    if (state != nullptr)
        soxr_delete (state);
}

bool Resampler::process (const juce::AudioBuffer<float>& input, int n, juce::AudioBuffer<float>& output, int& written)
{
    jassert (input.getNumChannels() >= channels && n <= input.getNumSamples());
    return run (&input, n, output, written);
}

bool Resampler::finish (juce::AudioBuffer<float>& output, int& written)
{
    return run (nullptr, 0, output, written);
}

bool Resampler::run (const juce::AudioBuffer<float>* input, int n, juce::AudioBuffer<float>& output, int& written)
{
    jassert (output.getNumChannels() >= channels);
    if (state == nullptr)
        return false;

    int consumed = 0;
    // Once the output is full, the rest of the input stays unread and the call still succeeds.
    while (written < output.getNumSamples() && (input == nullptr || consumed < n))
    {
        const float* in[2] = {};
        float* out[2] = {};
        for (int ch = 0; ch < channels; ++ch)
        {
            if (input != nullptr)
                in[ch] = input->getReadPointer (ch, consumed);
            out[ch] = output.getWritePointer (ch, written);
        }
        size_t inDone = 0, outDone = 0;
        // A null input tells the library that the input has ended.
        if (soxr_process (state, input != nullptr ? in : nullptr, (size_t) (n - consumed), &inDone, out,
                          (size_t) (output.getNumSamples() - written), &outDone)
            != nullptr)
            return false;
        consumed += (int) inDone;
        written += (int) outDone;
        // With input present, taking frames without yielding any is normal while the filter fills,
        // so the loop goes on.
        if (outDone == 0 && (input == nullptr || inDone == 0))
            return input == nullptr; // flushed; or no progress, which would never end
    }
    return true;
}
