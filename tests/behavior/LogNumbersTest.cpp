// Numbers in log lines: integers truncate and saturate, decimals never overrun.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "KivoApp/behavior/LogNumbers.h"

namespace {

using KivoApp::logFixed;
using KivoApp::logInteger;

// Converting a double outside the integer's range is undefined in C++, so the limits of a signed
// 64-bit integer stand in for larger values and infinities, and NaN becomes 0.
TEST(LogNumbers, IntegersTruncateTowardZeroAndSaturate) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {{2.9, "2"},
               {-2.7, "-2"},
               {std::numeric_limits<double>::max(), "9223372036854775807"},
               {inf, "9223372036854775807"},
               {-inf, "-9223372036854775808"},
               {std::nan(""), "0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(logInteger(c.value), c.text) << c.value;
  }
}

TEST(LogNumbers, FixedDecimalsHoldEvenTheLargestDouble) {
  EXPECT_EQ(logFixed(25, 1), "25.0");
  EXPECT_EQ(logFixed(0.5, 2), "0.50");
  // The largest double, about 1.8e308, has 309 digits before the point; the point and one decimal
  // make 311.
  EXPECT_EQ(logFixed(std::numeric_limits<double>::max(), 1).size(), 311u);
  EXPECT_FALSE(logFixed(1, 1000).empty()) << "an absurd precision is cut, not overrun";
  EXPECT_EQ(logFixed(std::numeric_limits<double>::infinity(), 1), "inf");
}

}  // namespace
