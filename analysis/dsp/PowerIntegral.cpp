#include "analysis/dsp/PowerIntegral.h"

#include <algorithm>
#include <cmath>

PowerIntegral::PowerIntegral (int capacity) : sums ((size_t) std::max (capacity, 2)) {}

void PowerIntegral::start (const float* p, int n) noexcept
{
    powers = p;
    count = std::min (std::max (n, 2), (int) sums.size());
    double total = 0.0;
    sums[0] = 0.0;
    for (int k = 1; k < count; ++k)
    {
        total += 0.5 * ((double) powers[k - 1] + (double) powers[k]);
        sums[(size_t) k] = total;
    }
}

double PowerIntegral::integral (double x) const noexcept
{
    const int k = std::min ((int) x, count - 2);
    const double u = x - k, p0 = powers[k], p1 = powers[k + 1];
    return sums[(size_t) k] + u * (p0 + 0.5 * u * (p1 - p0));
}

double PowerIntegral::mean (double a, double b) const noexcept
{
    const double top = (double) (count - 1);
    a = std::min (std::max (a, 1.0), top);
    b = std::min (std::max (b, a), top);
    if (b - a < 1e-3)
    {
        const double x = 0.5 * (a + b);
        const int k = std::min ((int) x, count - 2);
        const double u = x - k;
        return powers[k] + u * ((double) powers[k + 1] - powers[k]);
    }
    return std::max (integral (b) - integral (a), 0.0) / (b - a);
}
