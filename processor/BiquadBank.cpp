#include "processor/BiquadBank.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{
// As juce::dsp::util::snapToZero: on Intel processors tiny states become zero, so silence never
// decays into slow denormals. JUCE snaps nowhere else; there the block's no-denormals mode
// flushes them.
float snapped (float x) noexcept
{
#if JUCE_INTEL
    return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
#else
    return x;
#endif
}
} // namespace

BiquadBank::BiquadBank()
{
    reset();
}

void BiquadBank::setSection (int k, const Design& d) noexcept
{
    if (k < 0 || k >= maxSections)
        return;
    // Normalised by a0 as juce::dsp::IIR::Coefficients normalises them.
    const float a0inv = d[3] != 0.0f ? 1.0f / d[3] : 0.0f;
    coefficients[(size_t) k] = { d[0] * a0inv, d[1] * a0inv, d[2] * a0inv, d[4] * a0inv, d[5] * a0inv };
}

void BiquadBank::setSectionCount (int count) noexcept
{
    sections = std::clamp (count, 0, maxSections);
}

void BiquadBank::reset() noexcept
{
    for (int k = 0; k < maxSections; ++k)
        for (int c = 0; c < lanes; ++c)
            s1[k][c] = s2[k][c] = 0.0f;
}

void BiquadBank::process (float* const (&channels)[lanes], int n) noexcept
{
    float keep1[maxSections][lanes], keep2[maxSections][lanes];
    std::copy (&s1[0][0], &s1[0][0] + maxSections * lanes, &keep1[0][0]);
    std::copy (&s2[0][0], &s2[0][0] + maxSections * lanes, &keep2[0][0]);

    for (int start = 0; start < n; start += chunkFrames)
    {
        const int count = std::min (chunkFrames, n - start);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < lanes; ++c)
                frames[i][c] = channels[c] != nullptr ? channels[c][start + i] : 0.0f;
        runChunk (count);
        for (int c = 0; c < lanes; ++c)
            for (int i = 0; channels[c] != nullptr && i < count; ++i)
                channels[c][start + i] = frames[i][c];
    }

    for (int k = 0; k < sections; ++k)
        for (int c = 0; c < lanes; ++c)
        {
            s1[k][c] = channels[c] != nullptr ? snapped (s1[k][c]) : keep1[k][c];
            s2[k][c] = channels[c] != nullptr ? snapped (s2[k][c]) : keep2[k][c];
        }
}

float BiquadBank::processSample (int lane, float x) noexcept
{
    for (int k = 0; k < sections; ++k)
    {
        const Section& q = coefficients[(size_t) k];
        const float output = (x * q.b0) + s1[k][lane];
        s1[k][lane] = (x * q.b1) - (output * q.a1) + s2[k][lane];
        s2[k][lane] = (x * q.b2) - (output * q.a2);
        x = output;
    }
    return x;
}

// Frame by frame, every section, the four lanes at once. Values go through local arrays so
// that the compiler, free of any aliasing between the frames and the states, keeps each step in
// one vector register.
void BiquadBank::runChunk (int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float x[lanes];
        std::copy (frames[i], frames[i] + lanes, x);
        for (int k = 0; k < sections; ++k)
        {
            const Section q = coefficients[(size_t) k];
            float v1[lanes], v2[lanes], output[lanes];
            std::copy (s1[k], s1[k] + lanes, v1);
            std::copy (s2[k], s2[k] + lanes, v2);
            for (int c = 0; c < lanes; ++c)
            {
                output[c] = (x[c] * q.b0) + v1[c];
                v1[c] = (x[c] * q.b1) - (output[c] * q.a1) + v2[c];
                v2[c] = (x[c] * q.b2) - (output[c] * q.a2);
                x[c] = output[c];
            }
            std::copy (v1, v1 + lanes, s1[k]);
            std::copy (v2, v2 + lanes, s2[k]);
        }
        std::copy (x, x + lanes, frames[i]);
    }
}
