#pragma once

#include <array>

// A cascade of second-order sections run over up to four channels in lockstep. Each section
// computes exactly what juce::dsp::IIR::Filter computes (transposed direct form II, the same
// float operations in the same order, the state snapped to zero at the end of every call where
// JUCE snaps it), but
// the channels sit side by side, so the compiler turns each step into one vector operation and
// the sections of one frame overlap instead of every filter waiting on its own feedback.
class BiquadBank
{
public:
    static constexpr int lanes = 4;
    static constexpr int maxSections = 8;

    // Raw coefficients as juce::dsp::IIR::ArrayCoefficients gives them: b0 b1 b2 a0 a1 a2.
    using Design = std::array<float, 6>;

    BiquadBank();

    // Section k of every lane; sections at and past `count` do not run.
    void setSection (int k, const Design& design) noexcept;
    void setSectionCount (int count) noexcept;
    int sectionCount() const noexcept { return sections; }

    void reset() noexcept;

    // Runs the cascade in place over n frames of each lane: channels holds one pointer per lane,
    // and a lane whose pointer is null keeps its state.
    void process (float* const (&channels)[lanes], int n) noexcept;

    // One sample of one lane (no snapping: a sample is no block).
    float processSample (int lane, float x) noexcept;

private:
    static constexpr int chunkFrames = 64;

    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    void runChunk (int n) noexcept;

    std::array<Section, maxSections> coefficients {};
    int sections = 0;
    alignas (16) float s1[maxSections][lanes] = {};
    alignas (16) float s2[maxSections][lanes] = {};
    alignas (16) float frames[chunkFrames][lanes] = {};
};
