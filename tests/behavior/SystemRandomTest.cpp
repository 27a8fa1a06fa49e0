/*
 * Checks the random sources by their bounds and edge cases rather than by their distribution.
 * Repeated draws test ranges given in either order, extreme and non-finite bounds have fixed
 * expectations, and the seeded source must repeat itself.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/behavior/SystemRandom.h"
#include "tests/support/behavior/SeededRandom.h"

namespace KivoApp {
namespace {

constexpr int kDraws = 2000;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SystemRandom, UniformStaysInsideTheRangeInEitherOrder) {
  SystemRandom random;
  for (int i = 0; i < kDraws; ++i) {
    const double forward = random.uniform(2.0, 5.0);
    const double backward = random.uniform(5.0, 2.0);
    ASSERT_TRUE(forward >= 2.0 && forward <= 5.0) << forward;
    ASSERT_TRUE(backward >= 2.0 && backward <= 5.0) << backward;
  }
  EXPECT_EQ(random.uniform(3.5, 3.5), 3.5);
}

TEST(SystemRandom, UniformOverTheWholeDoubleRangeStaysFinite) {
  SystemRandom random;
  constexpr double kLargest = std::numeric_limits<double>::max();
  for (int i = 0; i < kDraws; ++i) {
    // The width of this range, twice the largest double, overflows to infinity, so a plain low + u
    // * (high - low) would fail here.
    ASSERT_TRUE(std::isfinite(random.uniform(-kLargest, kLargest)));
  }
}

TEST(SystemRandom, NonFiniteBoundsNeverReachADistribution) {
  SystemRandom random;
  // A single finite bound is returned as it is, whichever side it is on; with no finite bound the
  // result is 0.
  const struct {
    double low, high, expected;
  } cases[] = {
      {std::nan(""), 4.0, 4.0},
      {4.0, kInfinity, 4.0},
      {-kInfinity, kInfinity, 0.0},
      {std::nan(""), std::nan(""), 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(random.uniform(c.low, c.high), c.expected) << c.low << " .. " << c.high;
  }
}

TEST(SystemRandom, UniformIntReachesBothEndsInEitherOrder) {
  SystemRandom random;
  std::set<int64_t> seen;
  // With 4000 draws over three values, an even draw has a chance of about (2/3)^4000 to miss a
  // given one, so the exact set comparison is not flaky in practice.
  for (int i = 0; i < kDraws; ++i) {
    seen.insert(random.uniformInt(1, 3));
    seen.insert(random.uniformInt(3, 1));
  }
  EXPECT_EQ(seen, (std::set<int64_t>{1, 2, 3}));
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  random.uniformInt(kMin, kMax);  // the full range is a valid distribution
  EXPECT_EQ(random.index(1), 0u);
}

TEST(SeededRandom, SameSeedGivesTheSameDraws) {
  // Two sources built without a seed must agree draw by draw; against seed 7, one differing draw
  // out of 20 is enough.
  KivoTest::SeededRandom first, second;
  KivoTest::SeededRandom other(7);
  std::vector<double> a, b, c;
  for (int i = 0; i < 20; ++i) {
    a.push_back(first.uniform(0, 1));
    b.push_back(second.uniform(0, 1));
    c.push_back(other.uniform(0, 1));
  }
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace KivoApp
