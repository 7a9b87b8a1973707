#include "metering/TruePeakMeter.h"

#include <algorithm>
#include <cmath>

TruePeakMeter::TruePeakMeter()
{
    prepare (48000.0);
}

void TruePeakMeter::prepare (double sampleRate)
{
    const auto rate = (unsigned long) sampleRate; // libebur128 takes the rate as an integer
    factor = rate < 96000 ? 4 : rate < 192000 ? 2 : 1;
    history = (taps + factor - 1) / factor - 1;
    phases = {};

    // libebur128's filter: a Hann-windowed sinc, zero coefficients left out, taps in its order
    for (int j = 0; factor > 1 && j < taps; ++j)
    {
        const double m = (double) j - (double) (taps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs (m) > 0.000001)
            c = std::sin (m * M_PI / factor) / (m * M_PI / factor);
        c *= 0.5 * (1 - std::cos (2 * M_PI * j / (taps - 1)));
        if (std::fabs (c) > 0.000001)
        {
            auto& phase = phases[(size_t) (j % factor)];
            phase.tap[(size_t) phase.count++] = { j / factor, c };
        }
    }
    reset();
}

void TruePeakMeter::reset() noexcept
{
    input.fill (0.0);
    highest = last = highestSample = 0.0;
}

void TruePeakMeter::process (const float* samples, int n) noexcept
{
    last = 0.0;
    for (int done = 0; done < n; done += chunkFrames)
        last = std::max (last, processChunk (samples + done, std::min (chunkFrames, n - done)));
    highest = std::max (highest, last);
}

double TruePeakMeter::processChunk (const float* samples, int n) noexcept
{
    double* x = input.data() + history;
    double samplePeak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        x[i] = (double) samples[i];
        samplePeak = std::max (samplePeak, std::fabs (x[i]));
    }
    highestSample = std::max (highestSample, samplePeak);

    double result = samplePeak;
    for (int f = 0; f < factor && factor > 1; ++f)
        result = std::max (result, phasePeak (phases[(size_t) f], x, n));

    std::copy (x + n - history, x + n, input.begin());
    return result;
}

// The largest interpolated value of one phase over the chunk. Each output sums its taps in
// libebur128's order, in double, and is rounded to float as libebur128 rounds it; rounding
// keeps the order of magnitudes, so the largest magnitude is rounded once at the end.
double TruePeakMeter::phasePeak (const Phase& phase, const double* x, int n) const noexcept
{
    double largest = 0.0;
    for (int i = 0; i < n; i += outputsAtOnce)
    {
        double acc[outputsAtOnce] = {};
        for (int t = 0; t < phase.count; ++t)
        {
            const double c = phase.tap[(size_t) t].coefficient;
            const double* from = x + i - phase.tap[(size_t) t].delay;
            for (int k = 0; k < outputsAtOnce; ++k)
                acc[k] += c * from[k];
        }
        const int valid = std::min (outputsAtOnce, n - i);
        for (int k = 0; k < valid; ++k)
            largest = std::max (largest, std::fabs (acc[k]));
    }
    return (double) (float) largest;
}
