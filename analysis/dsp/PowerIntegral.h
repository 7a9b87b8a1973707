#pragma once

#include <vector>

// The mean power of a trace over any stretch of frequency, from the running integral of its
// per-bin powers joined by straight lines between bin centres. A band's mean moves smoothly as
// the band slides or widens, where a mean over whole bins jumps each time an edge crosses a bin:
// smoothed curves are drawn without steps at every width and FFT length.
class PowerIntegral
{
public:
    explicit PowerIntegral (int capacity);

    // Integrates powers[0..count - 1] (count >= 2), which must stay put while means are asked for.
    void start (const float* powers, int count) noexcept;

    // The mean power between bin positions a and b (a <= b, in bins: Hz * N / rate), limited
    // to bins 1..count - 1 so that DC is left out; a band narrower than a thousandth of a bin
    // reads the joined powers at its middle.
    double mean (double a, double b) const noexcept;

private:
    double integral (double x) const noexcept; // from bin 0 to position x

    const float* powers = nullptr;
    std::vector<double> sums; // the integral from bin 0 to each bin
    int count = 0;
};
