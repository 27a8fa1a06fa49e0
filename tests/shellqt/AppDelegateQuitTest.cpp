// Quitting: the first request plays the farewell and ends the application max(d, 0.3) + 0.25 s
// later (d capped at 10 s); a second request ends it at once; the termination steps run once.
#include <cmath>
#include <limits>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/shellqt/AppWorld.h"

namespace KivoTest {
namespace {

// Short of the exact moment, well above the loop's resolution.
constexpr double kJustBefore = 1e-6;

struct FarewellCase {
  std::optional<double> farewellSeconds;  // absent: no "portalout" clip
  // Seconds from the request to the end. Without a clip it is 1.25, the same as for a farewell of
  // one second.
  double expectedDelay;
};

class AppDelegateQuit : public testing::TestWithParam<FarewellCase> {};

// Time is virtual, so the test can stop just short of the expected moment, look at the running
// application, and then step across that moment.
TEST_P(AppDelegateQuit, TheApplicationEndsWhenTheFarewellHasPlayed) {
  std::vector<FixtureClip> clips;
  if (GetParam().farewellSeconds) {
    clips.push_back({.name = "portalout", .seconds = GetParam().farewellSeconds});
  }
  AppWorld world({.clips = clips});
  world.launch();

  world.delegate().requestQuit();
  EXPECT_TRUE(world.logged("INFO quit requested -> play portal farewell first"));
  world.loop().advance(GetParam().expectedDelay - kJustBefore);
  EXPECT_EQ(world.exits(), 0);
  EXPECT_FALSE(world.logged("INFO kivo shutting down"));
  EXPECT_TRUE(world.delegate().mouse()->running()) << "the pet runs on during the farewell";

  // Goes from one microsecond before the expected moment to one microsecond after it.
  world.loop().advance(2 * kJustBefore);
  EXPECT_EQ(world.exits(), 1);
  ASSERT_TRUE(world.exitedAt());
  // The time counts from the world's construction. Launching advances the clock by 0, so it equals
  // the delay since the request.
  EXPECT_NEAR(*world.exitedAt(), GetParam().expectedDelay, 1e-9);
  EXPECT_TRUE(world.logged("INFO kivo shutting down"));
  EXPECT_FALSE(world.delegate().mouse()->running());
}

// A 2 s clip gives 2 + 0.25. A clip of 0.1 s is raised to 0.3 first, which gives 0.55.
INSTANTIATE_TEST_SUITE_P(Cases, AppDelegateQuit,
                         testing::Values(FarewellCase{2.0, 2.25}, FarewellCase{0.1, 0.55},
                                         FarewellCase{std::nullopt, 1.25},
                                         // A clip claiming to last for ages is cut to 10 s.
                                         FarewellCase{1e300, 10.25}));

// The first request alone would end the application at 2.25 s; the second comes at 1 s and must
// not wait for that.
TEST(AppDelegateQuit, ASecondRequestEndsAtOnceAndTheFarewellEndsNothingMore) {
  AppWorld world({.clips = {{.name = "portalout", .seconds = 2}}});
  world.launch();
  world.delegate().requestQuit();
  world.loop().advance(1);
  world.delegate().requestQuit();
  EXPECT_EQ(world.exits(), 1);
  EXPECT_NEAR(world.exitedAt().value_or(-1), 1.0, 1e-9);

  // Moves on to 6 s, well past the 2.25 s at which the first request's end was due, and then asks
  // a third time. Neither may count as another exit or repeat a log line.
  world.loop().advance(5);
  world.delegate().requestQuit();
  EXPECT_EQ(world.exits(), 1) << "the application is told to end once";
  const auto lines = world.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO kivo shutting down"), 1);
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "INFO quit requested -> play portal farewell first"),
      1);
}

TEST(AppDelegateQuit, TheTraysQuitItemTakesTheQuitPath) {
  AppWorld world({});
  world.launch();
  world.delegate().tray()->onQuit();
  EXPECT_TRUE(world.logged("INFO quit requested -> play portal farewell first"));
  // This world has no farewell clip, so the delay is 1.25 s.
  world.loop().advance(1.25);
  EXPECT_EQ(world.exits(), 1);
}

// Calls the calculation directly, without a world. Not-a-number and infinity take the upper bound,
// 10 + 0.25, while zero and minus infinity take the lower one, 0.3 + 0.25.
TEST(AppDelegateQuit, TheDelayOfAnyFarewellLengthIsBounded) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<double, double>> cases = {{nan, 10.25}, {inf, 10.25}, {10, 10.25},
                                                        {0, 0.55},    {-inf, 0.55}, {1, 1.25}};
  for (const auto& [farewell, delay] : cases) {
    EXPECT_DOUBLE_EQ(KivoApp::AppDelegate::quitDelay(farewell), delay) << "farewell " << farewell;
  }
}

}  // namespace
}  // namespace KivoTest
