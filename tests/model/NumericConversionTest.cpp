/*
 * Checks conversions from double to integers where a plain cast would be undefined, such as
 * infinities, NaN and values beyond the type, along with text helpers that change case for ASCII
 * letters only. The saturating conversions clamp, while the exact one gives no value unless the
 * input is whole and in range.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "KivoApp/model/AsciiText.h"
#include "KivoApp/model/NumericConversion.h"

namespace KivoApp {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(NumericConversion, SaturatingInt64TruncatesAndClamps) {
  // 9.2233720368547758e18 is 2^63, one more than kMax, which a double cannot hold exactly; it
  // therefore has to clamp.
  const struct {
    double input;
    int64_t expected;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {9.2233720368547758e18, kMax},
      {1e300, kMax},
      {kInfinity, kMax},
      {-1e300, kMin},
      {-kInfinity, kMin},
      {std::numeric_limits<double>::max(), kMax},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saturatingInt64(c.input), c.expected) << "input " << c.input;
  }
}

TEST(NumericConversion, SaturatingCastToNarrowTypes) {
  EXPECT_EQ(saturatingCast<int32_t>(3e9), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(saturatingCast<uint32_t>(-5.0), 0u);
  // The second argument is the result for NaN, which has no nearest integer to clamp to.
  EXPECT_EQ(saturatingCast<int>(std::nan(""), -1), -1);
}

TEST(NumericConversion, ExactIntegerAcceptsOnlyWholeValuesInRange) {
  EXPECT_EQ(exactInteger<int64_t>(3.0), 3);
  EXPECT_EQ(exactInteger<int64_t>(-5.0), -5);
  // The range is lopsided: -2^63 is exactly kMin and is accepted, while +2^63 below is already out
  // of range.
  EXPECT_EQ(exactInteger<int64_t>(-9.2233720368547758e18), kMin);
  EXPECT_FALSE(exactInteger<int64_t>(2.5));
  EXPECT_FALSE(exactInteger<int64_t>(9.2233720368547758e18));
  EXPECT_FALSE(exactInteger<int64_t>(kInfinity));
  EXPECT_FALSE(exactInteger<int64_t>(std::nan("")));
}

TEST(AsciiText, LowercasesOnlyAsciiLetters) {
  EXPECT_EQ(asciiLowercase("GrOOm_1"), "groom_1");
  EXPECT_EQ(asciiLowercase("\xC3\x84pfel"), "\xC3\x84pfel");  // UTF-8 bytes stay as they are
  EXPECT_EQ(asciiLowercase(static_cast<char>(0xC4)), static_cast<char>(0xC4));
  EXPECT_TRUE(asciiEqualsIgnoringCase("PNG", "png"));
  EXPECT_FALSE(asciiEqualsIgnoringCase("png", "pn"));
  // These are the UTF-8 forms of Ä and ä, which differ only in case yet must compare as different.
  EXPECT_FALSE(asciiEqualsIgnoringCase("\xC3\x84", "\xC3\xA4"));
}

}  // namespace
}  // namespace KivoApp
