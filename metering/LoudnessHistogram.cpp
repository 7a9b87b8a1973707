/*
 * Keeps block energies in loudness bins so that gated means and percentile ranges can be read
 * without storing or sorting the blocks. add() updates the plain arrays, which serve single bins,
 * and two Fenwick trees, which give sums over all lower bins in logarithmic time. gate() turns a
 * relative threshold into the blocks that count, and gatedMean() and range() build on it. The
 * arrays, trees and totals describe the same blocks and must change together.
 */
#include "metering/LoudnessHistogram.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int highestPowerOfTwoAtMost (int n) noexcept
{
    int p = 1;
    while (p * 2 <= n)
        p *= 2;
    return p;
}
} // namespace

double LoudnessHistogram::absoluteGate() noexcept
{
    // The inverse of loudness() at -70, about 1.17e-7. Being static, it is computed once, on first
    // use.
    static const double gate = std::pow (10.0, (-70.0 + 0.691) / 10.0);
    return gate;
}

double LoudnessHistogram::loudness (double energy) noexcept
{
    return 10.0 * (std::log (energy) / std::log (10.0)) - 0.691;
}

LoudnessHistogram::LoudnessHistogram()
    : counts ((size_t) bins, 0),
      countTree ((size_t) bins + 1, 0),
      energies ((size_t) bins, 0.0),
      energyTree ((size_t) bins + 1, 0.0)
{}

void LoudnessHistogram::clear() noexcept
{
    std::fill (counts.begin(), counts.end(), 0);
    std::fill (countTree.begin(), countTree.end(), 0);
    std::fill (energies.begin(), energies.end(), 0.0);
    std::fill (energyTree.begin(), energyTree.end(), 0.0);
    total = 0;
    totalEnergy = 0.0;
}

int LoudnessHistogram::binOf (double energy) noexcept
{
    // Bins are equal steps in decibels above the absolute gate. Louder energies than the last bin
    // covers are clamped into it.
    const double above = 10.0 * std::log10 (energy / absoluteGate()) / binWidth;
    return (int) std::clamp (std::floor (above), 0.0, (double) (bins - 1));
}

void LoudnessHistogram::add (double energy) noexcept
{
    if (! (energy >= absoluteGate())) // also refuses NaN
        return;

    const int bin = binOf (energy);
    ++counts[(size_t) bin];
    energies[(size_t) bin] += energy;
    // The trees are 1-based, and i & -i is the lowest set bit. Bin 4 updates entries 5, 6, 8, 16
    // and so on, the ones whose span includes it.
    for (int i = bin + 1; i <= bins; i += i & -i)
    {
        ++countTree[(size_t) i];
        energyTree[(size_t) i] += energy;
    }
    ++total;
    totalEnergy += energy; // in arrival order, as a list of blocks would sum it
}

// Counts bins 0 to bin - 1. For 6 it adds entry 6 (bins 4 and 5) and entry 4 (bins 0 to 3).
int64_t LoudnessHistogram::countBelow (int bin) const noexcept
{
    int64_t sum = 0;
    for (int i = bin; i > 0; i -= i & -i)
        sum += countTree[(size_t) i];
    return sum;
}

double LoudnessHistogram::energyBelow (int bin) const noexcept
{
    double sum = 0.0;
    for (int i = bin; i > 0; i -= i & -i)
        sum += energyTree[(size_t) i];
    return sum;
}

// The bin of the block with this rank (0 = quietest): descends the count tree.
int LoudnessHistogram::binOfRank (int64_t rank) const noexcept
{
    int position = 0;
    for (int step = highestPowerOfTwoAtMost (bins); step > 0; step /= 2)
    {
        // Skips a span when all its blocks rank lower. With counts 2, 0, 3 and rank 2, entry 2
        // holds 2 blocks, so the search moves past bins 0 and 1 and ends at bin 2.
        const int next = position + step;
        if (next <= bins && countTree[(size_t) next] <= rank)
        {
            position = next;
            rank -= countTree[(size_t) next];
        }
    }
    return std::min (position, bins - 1);
}

double LoudnessHistogram::binMean (int bin) const noexcept
{
    const auto n = counts[(size_t) bin];
    return n > 0 ? energies[(size_t) bin] / (double) n : 0.0;
}

// The blocks at or above the relative gate. The bin holding the gate counts whole, by its mean.
LoudnessHistogram::Gated LoudnessHistogram::gate (double relativeGate) const noexcept
{
    if (total == 0)
        return { bins, 0, 0.0 };

    const double threshold = totalEnergy / (double) total * relativeGate;
    if (threshold < absoluteGate())
        return { 0, total, totalEnergy };

    int first = binOf (threshold);
    // If first moves past the last bin, the sums below cover everything and the count is 0.
    if (counts[(size_t) first] == 0 || binMean (first) < threshold)
        ++first;
    return { first, total - countBelow (first), totalEnergy - energyBelow (first) };
}

double LoudnessHistogram::gatedMean (double relativeGate) const noexcept
{
    const auto g = gate (relativeGate);
    return g.count > 0 ? g.energy / (double) g.count : 0.0;
}

double LoudnessHistogram::range (double relativeGate) const noexcept
{
    const auto g = gate (relativeGate);
    if (g.count == 0)
        return 0.0;

    // The percentile positions of EBU Tech 3342 as libebur128 rounds them.
    const int64_t below = total - g.count;
    const double last = (double) (g.count - 1);
    // Ranks count from the quietest block of all, so the gated out blocks are added first. With
    // 101 blocks left, the positions are 10 and 95.
    const double low = binMean (binOfRank (below + (int64_t) (last * 0.1 + 0.5)));
    const double high = binMean (binOfRank (below + (int64_t) (last * 0.95 + 0.5)));
    return loudness (high) - loudness (low);
}
