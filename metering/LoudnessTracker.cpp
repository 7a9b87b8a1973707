#include "metering/LoudnessTracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The rates libebur128 accepts; others leave its state missing, and only keep this one sane.
unsigned long usableRate (double sampleRate) noexcept
{
    // The lower limit keeps a block at two frames or more, (16 + 5) / 10 = 2, so no later division
    // or modulo meets a zero. A fractional rate is cut to whole hertz.
    return (unsigned long) std::clamp (sampleRate, 16.0, 2822400.0);
}

double loudnessOrSilence (double energy) noexcept
{
    return energy > 0.0 ? LoudnessHistogram::loudness (energy) : -std::numeric_limits<double>::infinity();
}
} // namespace

int LoudnessTracker::stepFrames (double sampleRate) noexcept
{
    const auto rate = usableRate (sampleRate);
    const int block = (int) ((rate + 5) / 10); // libebur128's 100 ms
    const int tenMilliseconds = std::max (1, (int) (rate / 100));
    // Takes the largest divisor of the block that fits in 10 ms. At 48000 Hz the first try, 480,
    // divides 4800. At 22050 Hz the block is 2205 frames and the search runs from 220 down to 147,
    // 15 steps a block. At 11025 Hz the block of 1103 is prime, so each step is a single frame.
    for (int d = std::min (tenMilliseconds, block); d > 1; --d)
        if (block % d == 0)
            return d;
    return 1;
}

LoudnessTracker::LoudnessTracker()
{
    // endStep takes its indices modulo steps.size(), so the ring has to exist before the first
    // process.
    prepare (48000.0);
}

void LoudnessTracker::prepare (double sampleRate)
{
    const auto rate = usableRate (sampleRate);
    blockFrames = (int) ((rate + 5) / 10);
    step = stepFrames (sampleRate);
    stepsPerBlock = blockFrames / step;
    momentaryFrames = (int64_t) blocksPerMomentary * blockFrames;
    shortTermFrames = (int64_t) blocksPerShortTerm * blockFrames;
    steps.assign ((size_t) (blocksPerShortTerm * stepsPerBlock), 0.0);
    frameEnergies.assign ((size_t) shortTermFrames, 0.0);

    // The high shelf and the high pass of ITU-R BS.1770, multiplied out as libebur128 does.
    const double shelfF0 = 1681.974450955533, shelfGain = 3.999843853973347, shelfQ = 0.7071752369554196;
    double k = std::tan (juce::MathConstants<double>::pi * shelfF0 / (double) rate);
    const double vh = std::pow (10.0, shelfGain / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / shelfQ + k * k;
    const double pb[3] = { (vh + vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0,
                           (vh - vb * k / shelfQ + k * k) / a0 };
    const double pa[3] = { 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / shelfQ + k * k) / a0 };

    const double passF0 = 38.13547087602444, passQ = 0.5003270373238773;
    k = std::tan (juce::MathConstants<double>::pi * passF0 / (double) rate);
    const double rb[3] = { 1.0, -2.0, 1.0 };
    const double ra[3] = { 1.0, 2.0 * (k * k - 1.0) / (1.0 + k / passQ + k * k),
                           (1.0 - k / passQ + k * k) / (1.0 + k / passQ + k * k) };

    b[0] = pb[0] * rb[0];
    b[1] = pb[0] * rb[1] + pb[1] * rb[0];
    b[2] = pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0];
    b[3] = pb[1] * rb[2] + pb[2] * rb[1];
    b[4] = pb[2] * rb[2];
    a[0] = pa[0] * ra[0];
    a[1] = pa[0] * ra[1] + pa[1] * ra[0];
    a[2] = pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0];
    a[3] = pa[1] * ra[2] + pa[2] * ra[1];
    a[4] = pa[2] * ra[2];

    reset();
}

void LoudnessTracker::reset() noexcept
{
    for (auto& channel : state)
        std::fill (std::begin (channel), std::end (channel), 0.0);
    framesInStep = 0;
    stepEnergy = 0.0;
    std::fill (steps.begin(), steps.end(), 0.0);
    stepHead = 0;
    stepsDone = 0;
    momentarySum = shortTermSum = 0.0;
    momentaryPeak = shortTermPeak = 0.0;
    std::fill (frameEnergies.begin(), frameEnergies.end(), 0.0);
    frameHead = 0;
    stepsInBlock = 0;
    blockEnergy = 0.0;
    blocks.fill (0.0);
    blockHead = 0;
    blocksDone = 0;
    gatingBlocks.clear();
    shortTermBlocks.clear();
}

void LoudnessTracker::process (const float* left, const float* right, int n) noexcept
{
    // Like libebur128, flush the filter's decaying state to zero instead of computing denormals.
    const juce::ScopedNoDenormals noDenormals;
    while (n > 0)
    {
        const int run = std::min ({ n, step - framesInStep, (int) frameEnergies.size() - frameHead });
        stepEnergy += filter (left, right, run);
        left += run;
        right += run;
        n -= run;
        framesInStep += run;
        if (framesInStep == step)
            endStep();
    }
}

// K-weights n frames of both channels, keeps each frame's sum of squares and returns their sum.
double LoudnessTracker::filter (const float* left, const float* right, int n) noexcept
{
    double* frames = frameEnergies.data() + frameHead;
    const double a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4];
    const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4];
    double l1 = state[0][1], l2 = state[0][2], l3 = state[0][3], l4 = state[0][4];
    double r1 = state[1][1], r2 = state[1][2], r3 = state[1][3], r4 = state[1][4];
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double l0 = (double) left[i] - a1 * l1 - a2 * l2 - a3 * l3 - a4 * l4;
        const double r0 = (double) right[i] - a1 * r1 - a2 * r2 - a3 * r3 - a4 * r4;
        const double yl = b0 * l0 + b1 * l1 + b2 * l2 + b3 * l3 + b4 * l4;
        const double yr = b0 * r0 + b1 * r1 + b2 * r2 + b3 * r3 + b4 * r4;
        l4 = l3, l3 = l2, l2 = l1, l1 = l0;
        r4 = r3, r3 = r2, r2 = r1, r1 = r0;
        frames[i] = yl * yl + yr * yr;
        energy += frames[i];
    }
    frameHead = (frameHead + n) % (int) frameEnergies.size();
    state[0][1] = l1, state[0][2] = l2, state[0][3] = l3, state[0][4] = l4;
    state[1][1] = r1, state[1][2] = r2, state[1][3] = r3, state[1][4] = r4;
    return energy;
}

// Slides both windows by one step and keeps their highest sums.
void LoudnessTracker::endStep() noexcept
{
    const int size = (int) steps.size();
    const int momentarySteps = blocksPerMomentary * stepsPerBlock;
    // stepHead holds the oldest step, which leaves the 3 s window. The step leaving the 400 ms
    // window is momentarySteps back: with 300 entries, 40 steps and stepHead 10, that is entry
    // 270. Both are read before the new step overwrites stepHead.
    const double leavingMomentary = steps[(size_t) ((stepHead + size - momentarySteps) % size)];
    const double leavingShortTerm = steps[(size_t) stepHead];
    momentarySum += stepEnergy - leavingMomentary;
    shortTermSum += stepEnergy - leavingShortTerm;
    steps[(size_t) stepHead] = stepEnergy;
    stepHead = (stepHead + 1) % size;
    ++stepsDone;

    blockEnergy += stepEnergy;
    stepEnergy = 0.0;
    framesInStep = 0;
    // Comes before the peaks are taken, so that at a block end they compare the re-summed windows,
    // not the slid ones.
    if (++stepsInBlock == stepsPerBlock)
        endBlock();

    // A window that is not yet full sets no peak, which keeps the maxima at -infinity until then.
    const int64_t frames = stepsDone * step;
    if (frames >= momentaryFrames)
        momentaryPeak = std::max (momentaryPeak, momentarySum);
    if (frames >= shortTermFrames)
        shortTermPeak = std::max (shortTermPeak, shortTermSum);
}

// Every 100 ms: re-sums both windows from whole blocks, so the sliding sums never drift, and
// records a gating block, and every second after the first three a short-term block.
void LoudnessTracker::endBlock() noexcept
{
    blocks[(size_t) blockHead] = blockEnergy;
    blockHead = (blockHead + 1) % blocksPerShortTerm;
    blockEnergy = 0.0;
    stepsInBlock = 0;
    ++blocksDone;

    // Walks back from the newest block: with blockHead at 2 it adds blocks 1, 0, 29 and 28.
    momentarySum = 0.0;
    for (int i = 1; i <= blocksPerMomentary; ++i)
        momentarySum += blocks[(size_t) ((blockHead + blocksPerShortTerm - i) % blocksPerShortTerm)];
    shortTermSum = 0.0;
    for (double e : blocks)
        shortTermSum += e;

    if (blocksDone >= blocksPerMomentary)
        gatingBlocks.add (momentarySum / (double) momentaryFrames);
    // True at 30, 40, 50 blocks and so on. The sum divided by the window's frames is the
    // mean-square energy the histogram expects.
    if (blocksDone >= blocksPerShortTerm && (blocksDone - blocksPerShortTerm) % 10 == 0)
        shortTermBlocks.add (shortTermSum / (double) shortTermFrames);
}

// The energy of the window of windowSteps steps' length that ends at the last frame: the step
// under way, the whole steps before it, and the later frames of the step the window starts in.
// Only additions of squares, so a window of silence sums to exactly zero.
double LoudnessTracker::windowEnergy (int windowSteps) const noexcept
{
    const int stepCount = (int) steps.size();
    const int wholeSteps = framesInStep > 0 ? windowSteps - 1 : windowSteps;
    double energy = stepEnergy;
    for (int i = 1; i <= wholeSteps; ++i)
        energy += steps[(size_t) ((stepHead - i + stepCount) % stepCount)];

    const int frameCount = (int) frameEnergies.size();
    const int windowFrames = windowSteps * step;
    for (int k = windowFrames; framesInStep > 0 && k > windowFrames - (step - framesInStep); --k)
        energy += frameEnergies[(size_t) ((frameHead - k + frameCount) % frameCount)];
    return energy;
}

double LoudnessTracker::momentary() const noexcept
{
    return loudnessOrSilence (windowEnergy (blocksPerMomentary * stepsPerBlock) / (double) momentaryFrames);
}

double LoudnessTracker::shortTerm() const noexcept
{
    return loudnessOrSilence (windowEnergy (blocksPerShortTerm * stepsPerBlock) / (double) shortTermFrames);
}

double LoudnessTracker::momentaryMax() const noexcept
{
    return loudnessOrSilence (momentaryPeak / (double) momentaryFrames);
}

double LoudnessTracker::shortTermMax() const noexcept
{
    return loudnessOrSilence (shortTermPeak / (double) shortTermFrames);
}

double LoudnessTracker::integrated() const noexcept
{
    // A gate 10 LU below the mean is a factor of 0.1 in energy; the 20 LU of loudnessRange make it
    // 0.01.
    static const double relativeGate = std::pow (10.0, -10.0 / 10.0);
    return loudnessOrSilence (gatingBlocks.gatedMean (relativeGate));
}

double LoudnessTracker::loudnessRange() const noexcept
{
    static const double relativeGate = std::pow (10.0, -20.0 / 10.0);
    return shortTermBlocks.range (relativeGate);
}
