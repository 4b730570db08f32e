/*
 * Checks RoundToDecimals against a table of cases for all nine modes: exact halves, values between
 * halves, directed modes, decimal values whose binary form lies next to a half or a whole number,
 * negative places, and places too large. NaN and infinities follow. The second test evaluates
 * ROUND through the expression helpers and compares with their formatted results and error text.
 */
#include "engine/sql/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/sql/expression_test_support.h"

namespace korvel {
namespace {

using M = TKRVRoundMode;

// One case: the input, places, mode, and the exact double expected.
struct RoundCase {
  double value;
  int64_t decimals;
  M mode;
  double expected;
};

// The case 5 at -400 places divides by a huge power, so it rounds to 0.
TEST(Rounding, NineModesOnHalvesAndBetween) {
  const RoundCase cases[] = {
      // Halves.
      {2.5, 0, M::HalfEven, 2},   {3.5, 0, M::HalfEven, 4},   {-2.5, 0, M::HalfEven, -2},
      {2.5, 0, M::HalfPos, 3},    {-2.5, 0, M::HalfPos, -2},  {2.5, 0, M::HalfNeg, 2},
      {-2.5, 0, M::HalfNeg, -3},  {2.5, 0, M::HalfDown, 2},   {-2.5, 0, M::HalfDown, -2},
      {2.5, 0, M::HalfUp, 3},     {-2.5, 0, M::HalfUp, -3},
      // Not halves: the nearest, whatever the half rule.
      {2.4, 0, M::HalfUp, 2},     {2.6, 0, M::HalfDown, 3},   {-2.6, 0, M::HalfPos, -3},
      // Directed modes.
      {2.1, 0, M::RndNeg, 2},     {-2.1, 0, M::RndNeg, -3},   {2.1, 0, M::RndPos, 3},
      {-2.1, 0, M::RndPos, -2},   {2.9, 0, M::RndDown, 2},    {-2.9, 0, M::RndDown, -2},
      {2.1, 0, M::RndUp, 3},      {-2.1, 0, M::RndUp, -3},    {7, 0, M::RndUp, 7},
      // Decimals: binary neighbours of decimal halves count as the half.
      {2.345, 2, M::HalfUp, 2.35}, {2.345, 2, M::HalfDown, 2.34}, {2.345, 2, M::HalfEven, 2.34},
      {2.355, 2, M::HalfEven, 2.36}, {1.005, 2, M::HalfUp, 1.01}, {0.285, 2, M::HalfUp, 0.29},
      {-2.345, 2, M::HalfUp, -2.35},
      // ...and of whole numbers in the directed modes.
      {0.29, 2, M::RndDown, 0.29}, {0.57, 2, M::RndUp, 0.57},
      // Negative places round to tens and hundreds.
      {1250, -2, M::HalfEven, 1200}, {1350, -2, M::HalfEven, 1400}, {1234, -1, M::RndUp, 1240},
      {5, -400, M::HalfUp, 0},
      // Places beyond a double's digits leave it as it is.
      {0.1, 400, M::HalfUp, 0.1},
  };
  // Exact equality is intended: the rounded result must equal the double nearest the expected
  // decimal.
  for (const auto& c : cases)
    EXPECT_EQ(RoundToDecimals(c.value, c.decimals, c.mode), c.expected)
        << c.value << " " << c.decimals << " mode " << static_cast<int>(c.mode);
  // NaN never compares equal, so it is checked with isnan.
  EXPECT_TRUE(std::isnan(RoundToDecimals(std::nan(""), 2, M::HalfUp)));
  EXPECT_EQ(RoundToDecimals(INFINITY, 2, M::HalfUp), INFINITY);
  EXPECT_EQ(RoundToDecimals(-INFINITY, 0, M::RndDown), -INFINITY);
}

TEST(Rounding, RoundFunction) {
  using korvel::testing::ValueOf;
  EXPECT_EQ(ValueOf("ROUND(2.5)"), "8:2");
  EXPECT_EQ(ValueOf("ROUND(3.5)"), "8:4");
  EXPECT_EQ(ValueOf("ROUND(-3.5)"), "8:-4");
  EXPECT_EQ(ValueOf("ROUND(7)"), "8:7");
  EXPECT_EQ(ValueOf("ROUND(2.345, 2, HALFUP)"), "13:2,35");
  // Without a mode argument the result is 2,34, where HALFUP gives 2,35.
  EXPECT_EQ(ValueOf("ROUND(2.345, 2)"), "13:2,34");
  EXPECT_EQ(ValueOf("ROUND(1250, -2)"), "13:1200");
  // NULL in either argument makes the result null.
  EXPECT_EQ(ValueOf("ROUND(NULL, 2)"), "null");
  EXPECT_EQ(ValueOf("ROUND(2.5, NULL)"), "null");
  // For a value this large the one-argument form raises the cast error shown.
  EXPECT_EQ(korvel::testing::ErrorOf([] { ValueOf("ROUND(1E300)"); }),
            "Cannot cast from 'FLOAT' to 'LARGEINT' - Native error: 30051");
}

}  // namespace
}  // namespace korvel
