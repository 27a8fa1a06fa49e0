// The autonomous loop's tick times on a loop that wakes as the application's does: a tick waits
// up to its slack for a wake-up the loop makes anyway (here a frame every 7/30 s, as the idle
// clip's), and its times stay on the grid of the wait between ticks however late each one ran.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/TickGrid.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/EngineWorld.h"

namespace {

using KivoApp::PetController;
using KivoApp::TickGrid;
using KivoTest::ControllerWorld;
using KivoTest::ManualLoop;

constexpr double kTick = 0.25;  // EngineWorld::behavior()'s
constexpr double kSlack = kTick * PetController::kTickSlackShare;
constexpr double kSeconds = 60;
constexpr int64_t kFrameTicks = 7;  // of 1/30 s
constexpr double kClose = 1e-6;
// Seconds after the start lose precision to the clock's epoch; a frame on the 1/30 s grid whose
// clock time falls a few nanoseconds before a tick is not within its slack.
constexpr double kEarliest = 1e-9;

// What the loop did within kSeconds: when it ticked and when the frames came, in seconds after
// the loop started, and how often it woke.
struct LoopRun {
  std::vector<double> ticks;
  std::vector<double> frames;
  std::size_t wakeUps = 0;
};

LoopRun runLoop(ManualLoop::Wakes wakes, bool frames) {
  ControllerWorld world({{.name = "stand", .seconds = 0.8}}, KivoTest::EngineWorld::behavior(),
                        KivoTest::SeededRandom::kDefaultSeed, {}, wakes);
  ManualLoop& loop = world.loop();
  const double start = loop.nowSeconds();
  LoopRun run;
  world.idle().onQuery = [&] { run.ticks.push_back(loop.nowSeconds() - start); };
  TickGrid frameGrid(TickGrid::periodOf(1 / 30.0));
  frameGrid.start(loop.now());
  KivoApp::Timer frameTimer;
  std::function<void(int64_t)> frame = [&](int64_t index) {
    run.frames.push_back(loop.nowSeconds() - start);
    frameTimer = frameGrid.schedule(loop, index + kFrameTicks, frame);
  };
  if (frames) {
    frameTimer = frameGrid.schedule(loop, kFrameTicks, frame);
  }
  world.pet().startAutonomy();
  const std::size_t wakeUpsBefore = loop.wakeUps();
  loop.advance(kSeconds);
  run.wakeUps = loop.wakeUps() - wakeUpsBefore;
  return run;
}

// The first frame within [from, from + kSlack], else none.
const double* frameWithin(const std::vector<double>& frames, double from) {
  for (const double& at : frames) {
    if (at >= from - kEarliest && at <= from + kSlack + kClose) {
      return &at;
    }
  }
  return nullptr;
}

TEST(PetControllerTickTimes, TicksRideTheFramesWithinTheirSlackAndKeepTheirGrid) {
  const LoopRun exact = runLoop(ManualLoop::Wakes::atEveryDueTime, true);
  const LoopRun riding = runLoop(ManualLoop::Wakes::whenSlackEnds, true);
  ASSERT_EQ(exact.ticks.size(), static_cast<std::size_t>(kSeconds / kTick));
  ASSERT_EQ(riding.ticks.size(), exact.ticks.size() - 1) << "the last tick waits past the end";
  std::size_t alone = 0;
  for (std::size_t i = 0; i < riding.ticks.size(); ++i) {
    const double due = kTick * static_cast<double>(i + 1);
    EXPECT_NEAR(exact.ticks[i], due, kClose) << "tick " << i + 1;
    if (const double* frame = frameWithin(riding.frames, due)) {
      EXPECT_NEAR(riding.ticks[i], *frame, kClose) << "tick " << i + 1 << " rides a frame";
    } else {
      EXPECT_NEAR(riding.ticks[i], due + kSlack, kClose) << "tick " << i + 1 << " wakes alone";
      ++alone;
    }
  }
  EXPECT_GT(alone, 0U);
  EXPECT_LT(alone, riding.ticks.size() * 2 / 3);
  EXPECT_EQ(riding.wakeUps, riding.frames.size() + alone);
  EXPECT_EQ(exact.wakeUps, exact.frames.size() + exact.ticks.size()) << "each wakes on its own";
}

TEST(PetControllerTickTimes, LateTicksDoNotPushTheNextOnesLater) {
  const LoopRun alone = runLoop(ManualLoop::Wakes::whenSlackEnds, false);
  ASSERT_EQ(alone.ticks.size(), static_cast<std::size_t>((kSeconds - kSlack) / kTick));
  for (std::size_t i = 0; i < alone.ticks.size(); ++i) {
    EXPECT_NEAR(alone.ticks[i], kTick * static_cast<double>(i + 1) + kSlack, kClose)
        << "tick " << i + 1;
  }
  EXPECT_EQ(alone.wakeUps, alone.ticks.size());
}

}  // namespace
