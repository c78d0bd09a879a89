/*
 * Compares DspPow with expected powers, first through a parameterised table of cases, then with
 * exponents beyond its tables, where exact powers, infinity, zero or NaN are expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/DspPow.h"

namespace {

struct PowCase {
  double base;
  double exponent;
  double expected;
};

// googletest finds this by argument-dependent lookup, so it must stay in PowCase's namespace.
void PrintTo(const PowCase& c, std::ostream* os) { *os << c.base << "^" << c.exponent; }

class DspPowTable : public testing::TestWithParam<PowCase> {};

TEST_P(DspPowTable, MatchesTheTableRule) {
  const PowCase c = GetParam();
  const float result = DspPow(c.base, c.exponent);
  // The tolerance is relative, about 0.03 at 32768; an expected zero must match exactly.
  if (c.expected == 0) EXPECT_EQ(result, 0.0f);
  else EXPECT_NEAR(result, c.expected, std::fabs(c.expected) * 1e-6);
}

// Base 10 works in steps of 1/200: -1.5 is 0.5 - 2, so k = 0.5 * 200 = 100. Base 2 rounds to a
// whole exponent, 3.4 to 3 and 3.5 to 4. Base 3 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DspPowTable,
    testing::Values(PowCase{10, -1.5, std::pow(10.0, 0.5) / 100},  // k = 100, divided twice
                    PowCase{10, 0.999, 10.0},                      // k rounds to 200 with i = 0
                    PowCase{10, 0.0, 1.0},
                    PowCase{10, -2.0, 0.01},                       // k = 200, divided three times
                    PowCase{10, 2.5, std::pow(10.0, 2.5)},
                    PowCase{10, -0.0025, 1.0},                     // k = 199.5 rounds away to 200, then / 10
                    PowCase{10, -12.0 / 20, std::pow(10.0, -0.6)},  // -12 dB
                    PowCase{3, 2, 0},
                    PowCase{2, 3.4, 8},
                    PowCase{2, 3.5, 16},
                    PowCase{2, 0, 1},
                    PowCase{2, 15, 32768}));

TEST(DspPow, ExponentsOutsideTheTablesGiveTheExactPowerOrTheFloatLimits) {
  EXPECT_EQ(DspPow(2, -1), 0.5f);
  EXPECT_EQ(DspPow(2, 16), 65536.0f);
  EXPECT_EQ(DspPow(2, 1e9), std::numeric_limits<float>::infinity());
  EXPECT_EQ(DspPow(2, -1e9), 0.0f);
  EXPECT_EQ(DspPow(10, -32768.0 / 20), 0.0f);  // silence level
  EXPECT_EQ(DspPow(10, 1e30), std::numeric_limits<float>::infinity());
  EXPECT_EQ(DspPow(10, -1e30), 0.0f);
  EXPECT_TRUE(std::isnan(DspPow(10, std::nan(""))));
}

}  // namespace
