/*
 * Checks the animation's duration limits, its progress from 0 to 1 and its cancelling, on a loop
 * whose time moves only when a test advances it.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/view/LoopAnimation.h"
#include "tests/support/behavior/ManualLoop.h"

namespace KivoApp {
namespace {

TEST(LoopAnimationTest, DurationsAreBounded) {
  struct Case {
    double seconds;
    double bounded;
  };
  // Durations are held between 0.05 and 10 seconds. NaN compares false with every bound, so it
  // needs its own case and must give the minimum.
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {0.3, 0.3},   {0, 0.05},    {-1, 0.05},
      {0.04, 0.05}, {9.5, 9.5},   {1e9, 10},
      {inf, 10},    {-inf, 0.05}, {std::numeric_limits<double>::quiet_NaN(), 0.05}};
  for (const Case& c : cases) {
    EXPECT_EQ(LoopAnimation::boundedDuration(c.seconds), c.bounded) << c.seconds;
  }
}

TEST(LoopAnimationTest, StepsFollowElapsedTimeAndEndAtOne) {
  KivoTest::ManualLoop loop;
  LoopAnimation animation;
  std::vector<double> progress;
  int finished = 0;
  animation.start(
      loop, 0.1, [&](double p) { progress.push_back(p); }, [&] { ++finished; });
  EXPECT_TRUE(progress.empty());  // the first step runs on the loop's next turn
  loop.advance(1);
  ASSERT_GE(progress.size(), 7u);
  EXPECT_EQ(progress.front(), 0);
  // The second step comes 16 ms after the first: 0.016 / 0.1 = 0.16.
  EXPECT_NEAR(progress[1], 0.16, 1e-6);
  // Progress ends at exactly 1 although 0.1 seconds is not a whole number of 16 ms steps.
  EXPECT_EQ(progress.back(), 1);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(animation.running());
}

TEST(LoopAnimationTest, CancelStopsWithoutFinishing) {
  KivoTest::ManualLoop loop;
  LoopAnimation animation;
  int steps = 0;
  int finished = 0;
  animation.start(
      loop, 0.3, [&](double) { ++steps; }, [&] { ++finished; });
  loop.advance(0.05);
  const int before = steps;
  animation.cancel();
  loop.advance(1);
  EXPECT_EQ(steps, before);
  EXPECT_EQ(finished, 0);
}

}  // namespace
}  // namespace KivoApp
