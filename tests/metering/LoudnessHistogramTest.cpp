#include "metering/LoudnessHistogram.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double energyOf (double lufs)
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}
} // namespace

// Nine blocks at -20 LUFS and one more that lands within a hair of the relative gate (10 LU
// below their mean energy, which it shifts itself): the bin of the gate holds only that
// block, and whether it counts must follow its own energy, not the bin's edges.
struct GateCase
{
    const char* name;
    double offset; // the extra block's energy relative to the gate it ends up facing
    bool counted;

    friend void PrintTo (const GateCase& c, std::ostream* out) { *out << c.name; }
};

class LoudnessHistogramGate : public ::testing::TestWithParam<GateCase>
{};

TEST_P (LoudnessHistogramGate, ABlockBesideTheRelativeGateCountsByItsOwnEnergy)
{
    const auto c = GetParam();
    const double loud = energyOf (-20.0);
    // x = 0.1 (9 loud + x) / 10 × offset
    const double x = 0.09 * loud * c.offset / (1.0 - 0.01 * c.offset);

    LoudnessHistogram histogram;
    for (int i = 0; i < 9; ++i)
        histogram.add (loud);
    histogram.add (x);

    const double expected = c.counted ? (9.0 * loud + x) / 10.0 : loud;
    EXPECT_NEAR (histogram.gatedMean (0.1), expected, expected * 1e-12);
}

INSTANTIATE_TEST_SUITE_P (Sides, LoudnessHistogramGate,
                          ::testing::Values (GateCase { "justBelow", 1.0 - 1e-6, false },
                                             GateCase { "justAbove", 1.0 + 1e-6, true }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (LoudnessHistogram, CountsNothingBelowTheAbsoluteGate)
{
    LoudnessHistogram histogram;
    EXPECT_EQ (histogram.gatedMean (0.1), 0.0);
    EXPECT_EQ (histogram.range (0.01), 0.0);

    histogram.add (energyOf (-70.01));
    histogram.add (0.0);
    EXPECT_EQ (histogram.blocks(), 0);
    EXPECT_EQ (histogram.gatedMean (0.1), 0.0);

    histogram.add (energyOf (-69.99));
    EXPECT_EQ (histogram.blocks(), 1);
    EXPECT_DOUBLE_EQ (histogram.gatedMean (0.1), energyOf (-69.99));
    EXPECT_EQ (histogram.range (0.01), 0.0);
}

TEST (LoudnessHistogram, BlocksAboveTheTopBinKeepTheirExactEnergy)
{
    LoudnessHistogram histogram;
    histogram.add (energyOf (35.0));
    histogram.add (energyOf (45.0));
    EXPECT_NEAR (LoudnessHistogram::loudness (histogram.gatedMean (0.1)),
                 LoudnessHistogram::loudness ((energyOf (35.0) + energyOf (45.0)) / 2.0), 1e-9);
}
