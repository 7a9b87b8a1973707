#include "MeterTesting.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace metertest
{
namespace
{
// Zero and negative input give minus infinity, so a silent signal compares exactly; 0.5 gives
// about -6.02 dB.
double toDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : minusInf;
}

// Infinity is compared exactly because EXPECT_DOUBLE_EQ, which allows 4 units in the last place,
// would take the largest finite double for it.
void expectSame (double actual, double expected, const char* what)
{
    if (std::isinf (expected))
        EXPECT_EQ (actual, expected) << what;
    else
        EXPECT_DOUBLE_EQ (actual, expected) << what;
}

// Infinity needs its own branch here: the difference of two equal infinities is NaN, which lies
// within no tolerance.
void expectClose (double actual, double expected, double tolerance, const char* what)
{
    if (std::isinf (expected))
        EXPECT_EQ (actual, expected) << what;
    else
        EXPECT_NEAR (actual, expected, tolerance) << what;
}
} // namespace

// Makes noise whose level changes each second, plus a steady tone. The same seed gives the same
// audio, and the seed also sets the tone to 440 + seed Hz, so sources with different seeds differ
// in both parts.
juce::AudioBuffer<float> programme (double sampleRate, double seconds, uint32_t seed)
{
    auto audio = fixtures::pinkNoise (sampleRate, seconds, 0.5f, seed);
    const float steps[] = { 1.0f, 0.3f, 0.6f, 0.1f, 0.8f, 0.2f, 0.45f };
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        // Integer division gives the whole second. At 48 kHz, frame 96000 is in second 2 and gets
        // 0.6; second 7 wraps round to 1.0.
        const auto gain = steps[(size_t) (i / (int) sampleRate) % std::size (steps)];
        const auto tone =
            0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * (440.0 + seed) * i / sampleRate);
        audio.setSample (0, i, gain * audio.getSample (0, i) + tone);
        // Less noise and an inverted tone keep the right channel distinct from the left, so
        // swapped channels or a trivial correlation would show.
        audio.setSample (1, i, 0.7f * gain * audio.getSample (1, i) - tone);
    }
    return audio;
}

// Returns a view, not a copy: the source must outlive it and nobody may write through it. The
// const_cast is there because AudioBuffer takes non-const pointers.
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& audio, int start, int n)
{
    float* channels[] = { const_cast<float*> (audio.getReadPointer (0, start)),
                          const_cast<float*> (audio.getReadPointer (1, start)) };
    return juce::AudioBuffer<float> (channels, 2, n);
}

std::unique_ptr<MeterEngine> preparedEngine (double sampleRate)
{
    auto engine = std::make_unique<MeterEngine>();
    engine->prepare (sampleRate);
    // Lets the worker settle after prepare, so that tests start from an idle engine. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    EXPECT_TRUE (engine->waitUntilCaughtUp (10000));
    return engine;
}

void pushInBlocks (MeterEngine& engine, const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& reference,
                   Cut cut, bool waitForRoom)
{
    // The sizes run from one frame to several publish intervals, so that boundaries fall at many
    // places within the blocks.
    static constexpr int sizes[] = { 1, 2047, 4096, 4097, 13, 512, 8191, 700, 3, 1024, 2400, 2399 };
    const int total = mix.getNumSamples();
    size_t next = 0;
    for (int start = 0; start < total;)
    {
        int n = std::min (sizes[next++ % std::size (sizes)], total - start);
        // Reset flags apply from the start of a block, so a block that would cross the cut ends
        // there instead. With a cut at 72077, the block of 2400 starting at 71650 shrinks to 427
        // frames.
        if (start < cut.at && start + n > cut.at)
            n = cut.at - start;
        // True for one block at most, because start grows with each pass.
        const bool atCut = start == cut.at;
        engine.push (slice (mix, start, n), slice (reference, start, n), n, atCut && cut.mix, atCut && cut.reference,
                     waitForRoom);
        start += n;
    }
}

// A firstPublishAfter of 0 means a full first interval; a positive value lets a meter start in the
// middle of the publish grid. The 100 ms block is rounded as libebur128 does it, (48000 + 5) / 10
// = 4800 frames.
DirectMeter::DirectMeter (double sampleRate, int firstPublishAfter)
    : state (ebur128_init (2, (unsigned long) sampleRate,
                           EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                               | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK)),
      rate (sampleRate),
      interval (MeterEngine::publishInterval (sampleRate)),
      untilPublish (firstPublishAfter > 0 ? firstPublishAfter : interval),
      step (LoudnessTracker::stepFrames (sampleRate)),
      untilStep (step),
      block100ms ((int64_t) (((unsigned long) sampleRate + 5) / 10))
{}

DirectMeter::~DirectMeter()
{
    ebur128_destroy (&state);
}

void DirectMeter::feed (const juce::AudioBuffer<float>& audio, int start, int n)
{
    while (n > 0)
    {
        // Runs up to the nearest boundary, so no piece crosses a step or a publish. Both counters
        // are refilled when they reach zero, which keeps the run positive and the loop moving.
        const int run = std::min ({ n, untilPublish, untilStep });
        add (audio, start, run);
        start += run;
        n -= run;
        untilPublish -= run;
        untilStep -= run;
        if (untilStep == 0)
        {
            trackMaxima();
            untilStep = step;
        }
        if (untilPublish == 0)
        {
            publish();
            untilPublish = interval;
        }
    }
}

void DirectMeter::add (const juce::AudioBuffer<float>& audio, int start, int n)
{
    std::vector<float> interleaved ((size_t) n * 2);
    for (int i = 0; i < n; ++i)
    {
        const double l = audio.getSample (0, start + i), r = audio.getSample (1, start + i);
        interleaved[(size_t) i * 2] = (float) l;
        interleaved[(size_t) i * 2 + 1] = (float) r;
        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;
    }
    // On failure ASSERT leaves add at once, before the frames are counted.
    ASSERT_EQ (ebur128_add_frames_float (state, interleaved.data(), (size_t) n), EBUR128_SUCCESS);
    double p0 = 0.0, p1 = 0.0;
    // Covers just the latest ebur128_add_frames_float call, so it is read after each piece and the
    // largest value is kept for the interval.
    ebur128_prev_true_peak (state, 0, &p0);
    ebur128_prev_true_peak (state, 1, &p1);
    intervalPeak = std::max ({ intervalPeak, p0, p1 });
    frames += n;
    pending += n;
}

// Takes the maxima at loudness steps, which come on their own grid beside the publishes. It waits
// for a full window, 4 × 4800 = 19200 frames for momentary and 30 × 4800 = 144000 for short-term,
// since libebur128 would otherwise average in the empty part.
void DirectMeter::trackMaxima()
{
    double value = 0.0;
    if (frames >= 4 * block100ms && ebur128_loudness_momentary (state, &value) == EBUR128_SUCCESS)
        readings.momentaryMax = std::max (readings.momentaryMax, value);
    if (frames >= 30 * block100ms && ebur128_loudness_shortterm (state, &value) == EBUR128_SUCCESS)
        readings.shortTermMax = std::max (readings.shortTermMax, value);
}

void DirectMeter::publish()
{
    auto& r = readings;
    r.seconds = (double) frames / rate;
    if (r.seconds >= 0.4)
    {
        ebur128_loudness_global (state, &r.integrated);
        ebur128_loudness_momentary (state, &r.momentary);
        // A publish need not fall on a step, so the value published here must count towards the
        // maximum as well.
        r.momentaryMax = std::max (r.momentaryMax, r.momentary);
    }
    if (r.seconds >= 3.0)
    {
        ebur128_loudness_shortterm (state, &r.shortTerm);
        ebur128_loudness_range (state, &r.loudnessRange);
        r.shortTermMax = std::max (r.shortTermMax, r.shortTerm);
    }
    double tp[2] = {}, sp[2] = {};
    for (unsigned int ch = 0; ch < 2; ++ch)
    {
        ebur128_true_peak (state, ch, &tp[ch]);
        ebur128_sample_peak (state, ch, &sp[ch]);
    }
    r.truePeakMax = toDb (std::max (tp[0], tp[1]));
    r.samplePeakMax = toDb (std::max (sp[0], sp[1]));

    // Nothing is pending when finish follows a full interval directly, as after 8.3 s at 48 kHz,
    // which is 166 × 2400 frames. The last interval's peak, RMS and correlation then stay in place
    // instead of turning into silence.
    if (pending > 0)
    {
        r.truePeak = toDb (intervalPeak);
        r.rms = sumLL + sumRR > 0.0 ? 10.0 * std::log10 ((sumLL + sumRR) / (2.0 * pending)) : minusInf;
        // A nearly silent channel would make the divisor below vanish, so the correlation is
        // marked invalid and set to 0.
        r.correlationValid = sumLL > 1e-20 && sumRR > 1e-20;
        // Rounding can push the quotient slightly past 1 for identical channels, hence the clamp.
        r.correlation = r.correlationValid ? std::clamp (sumLR / std::sqrt (sumLL * sumRR), -1.0, 1.0) : 0.0;
    }
    intervalPeak = sumLL = sumRR = sumLR = 0.0;
    pending = 0;
}

// Publishes the unfinished interval as well, so the readings reach the last frame fed. It clears
// the interval sums but leaves untilPublish alone, so it belongs after the last feed.
MeterEngine::Readings DirectMeter::finish()
{
    publish();
    return readings;
}

void expectReadingsEqual (const MeterEngine::Readings& actual, const MeterEngine::Readings& expected)
{
    expectClose (actual.integrated, expected.integrated, roundingTolerance, "integrated");
    expectClose (actual.shortTerm, expected.shortTerm, roundingTolerance, "shortTerm");
    expectClose (actual.momentary, expected.momentary, roundingTolerance, "momentary");
    expectSame (actual.truePeakMax, expected.truePeakMax, "truePeakMax");
    expectSame (actual.samplePeakMax, expected.samplePeakMax, "samplePeakMax");
    expectClose (actual.shortTermMax, expected.shortTermMax, roundingTolerance, "shortTermMax");
    expectClose (actual.momentaryMax, expected.momentaryMax, roundingTolerance, "momentaryMax");
    expectSame (actual.truePeak, expected.truePeak, "truePeak");
    expectClose (actual.loudnessRange, expected.loudnessRange, rangeTolerance, "loudnessRange");
    expectSame (actual.seconds, expected.seconds, "seconds");
    EXPECT_EQ (actual.correlationValid, expected.correlationValid);
    // RMS and correlation sum in a different order than the engine; allow rounding.
    if (std::isinf (expected.rms))
        EXPECT_EQ (actual.rms, expected.rms);
    else
        EXPECT_NEAR (actual.rms, expected.rms, 1e-9);
    EXPECT_NEAR (actual.correlation, expected.correlation, 1e-9);
}
} // namespace metertest
