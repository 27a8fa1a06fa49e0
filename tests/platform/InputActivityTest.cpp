#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "KivoApp/platform/InputActivity.h"
#include "tests/support/model/ChildProcess.h"
#include "tests/support/model/ScopedEnvironment.h"

namespace KivoApp {
namespace {

using KivoTest::ScopedEnvironment;

TEST(InputActivity, InvalidReportsReadAsAUserLongAway) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    double reported;
    double expected;
  } cases[] = {
      {0.0, 0.0},   {12.5, 12.5},     {4e6, 4e6},        {-1.0, 1e6},
      {-1e-9, 1e6}, {kInfinity, 1e6}, {-kInfinity, 1e6}, {std::nan(""), 1e6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InputActivity::validated(c.reported), c.expected) << c.reported;
  }
}

TEST(InputActivity, WithoutADisplayAnswersOneMillionEveryTime) {
  for (const std::optional<std::string>& display :
       {std::optional<std::string>{}, std::optional<std::string>{":9731"},
        std::optional<std::string>{""}}) {
    SCOPED_TRACE(display.value_or("(unset)"));
    ScopedEnvironment variable("DISPLAY", display);
    InputActivity activity;
    EXPECT_EQ(activity.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
    EXPECT_EQ(activity.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
  }
}

TEST(InputActivity, ReadsTheIdleTimeOfARunningXServer) {
  const KivoTest::ChildProcess xvfb(
      {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
  if (!xvfb.firstLine()) {
    GTEST_SKIP() << "Xvfb is not available";
  }
  ScopedEnvironment variable("DISPLAY", ":" + *xvfb.firstLine());
  InputActivity activity;
  const double first = activity.idleSeconds();
  EXPECT_GE(first, 0.0);
  EXPECT_LT(first, IdleTimeSource::kUnknownIdleSeconds) << "a fresh server had input moments ago";
  EXPECT_GE(activity.idleSeconds(), first) << "without input the idle time only grows";
}

}  // namespace
}  // namespace KivoApp
