/*
 * Checks when a set of windows counts as covering a screen, using plain sizes and no real desktop.
 * The table walks both sides of the six-point tolerance and the empty and odd inputs; a separate
 * test settles ties between windows of equal area.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/shell/core/WindowGeometry.h"

namespace KivoApp {
namespace {

TEST(WindowGeometry, LargestWindowCoversAScreenWithinSixPoints) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::vector<WindowSize> screen{{1920, 1080}};
  const struct {
    const char* name;
    std::vector<WindowSize> windows;
    std::vector<WindowSize> screens;
    bool covers;
  } cases[] = {
      {"exactly the screen", {{1920, 1080}}, screen, true},
      {"six points smaller both ways", {{1914, 1074}}, screen, true},
      {"six and a half points narrower", {{1913.5, 1080}}, screen, false},
      {"six and a half points lower", {{1920, 1073.5}}, screen, false},
      {"larger than the screen", {{2000, 1200}}, screen, true},
      {"the largest window decides", {{200, 100}, {1920, 1080}, {300, 300}}, screen, true},
      {"no window", {}, screen, false},
      {"no screen", {{1920, 1080}}, {}, false},
      {"one point wide never covers", {{1, 1080}}, {{1, 1080}}, false},
      {"one point high never covers", {{1920, 1}}, {{1920, 1}}, false},
      {"a second, smaller screen", {{1280, 720}}, {{1920, 1080}, {1280, 720}}, true},
      {"not finite", {{kNaN, kNaN}}, screen, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowGeometry::coversScreen(c.windows, c.screens), c.covers) << c.name;
  }
}

TEST(WindowGeometry, EqualAreasKeepTheEarlierWindow) {
  // Both are 1920 x 1080 in area; only the first one has the screen's shape.
  const std::vector<WindowSize> screen{{1920, 1080}};
  // 3840 x 540 is wide enough, but 540 is far below the 1074 needed. The answer thus shows which
  // of the two windows was kept.
  EXPECT_TRUE(WindowGeometry::coversScreen({{1920, 1080}, {3840, 540}}, screen));
  EXPECT_FALSE(WindowGeometry::coversScreen({{3840, 540}, {1920, 1080}}, screen));
}

}  // namespace
}  // namespace KivoApp
