#pragma once

#include <cstdint>
#include <vector>

// The gated statistics of a whole measurement at a cost that does not grow with its length.
// Block energies at or above the absolute gate (-70 LUFS) are counted in bins of 0.01 LU that
// also keep the exact energy sum of their blocks. A gated mean is therefore exact unless
// blocks of one bin lie on both sides of the relative gate, and a percentile is the mean
// energy of the bin that holds it: within one bin of the value a list of every block gives.
// Prefix counts and sums come from Fenwick trees, so every query costs a few dozen steps.
class LoudnessHistogram
{
public:
    static constexpr int bins = 10000; // -70 to +30 LUFS; louder blocks share the top bin
    static constexpr double binWidth = 0.01;

    // Energy of a block of -70 LUFS, the absolute gate; the same expression as libebur128's.
    static double absoluteGate() noexcept;

    // LUFS of a mean-square energy, computed exactly as libebur128 computes it.
    static double loudness (double energy) noexcept;

    LoudnessHistogram();

    void clear() noexcept;

    // Blocks below the absolute gate are not counted.
    void add (double energy) noexcept;

    int64_t blocks() const noexcept { return total; }

    // Mean energy of the blocks at or above relativeGate × the mean of all blocks; 0 if none.
    double gatedMean (double relativeGate) const noexcept;

    // Loudness difference in LU between the 95th and the 10th percentile of the blocks at or
    // above relativeGate × the mean of all blocks; 0 if none.
    double range (double relativeGate) const noexcept;

private:
    struct Gated
    {
        int firstBin = 0;
        int64_t count = 0;
        double energy = 0.0;
    };

    static int binOf (double energy) noexcept;
    Gated gate (double relativeGate) const noexcept;
    int64_t countBelow (int bin) const noexcept;
    double energyBelow (int bin) const noexcept;
    int binOfRank (int64_t rank) const noexcept;
    double binMean (int bin) const noexcept;

    std::vector<int64_t> counts, countTree;
    std::vector<double> energies, energyTree;
    int64_t total = 0;
    double totalEnergy = 0.0;
};
