/*
 * Pins down the rules of ManualLoop, the loop with a virtual clock that other tests drive by hand.
 * advance() moves the clock through the due times in order and runs each task at its own instant,
 * while runPending() runs what is due now and leaves the clock alone. A Timer owns its task, so
 * the tests keep every timer in a variable for as long as it should stay alive. Most tests record
 * a name and a virtual time per task and compare the whole list, which checks order and timing
 * together.
 */
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/behavior/ManualLoop.h"

namespace KivoTest {
namespace {

using KivoApp::MainLoop;
using KivoApp::Timer;
using ::testing::ElementsAre;

class ManualLoopTest : public ::testing::Test {
 protected:
  // Seconds of virtual time since the loop started.
  double elapsed() const { return std::chrono::duration<double>(loop.now() - start).count(); }
  // A task that records its name and the virtual second at which it ran.
  std::function<void()> record(std::string name) {
    // Keeps three characters, so 1.5 s gives "1.5". That suits times below 10 s only; 10 s would
    // come out as "10.".
    return [this, name] { ran.push_back(name + "@" + std::to_string(elapsed()).substr(0, 3)); };
  }

  ManualLoop loop;
  // Needs `loop` declared before it, as members are initialized in order of declaration.
  const MainLoop::Clock::time_point start = loop.now();
  std::vector<std::string> ran;
};

TEST_F(ManualLoopTest, StartsAtAFixedPointAwayFromTheEpoch) {
  EXPECT_EQ(loop.now().time_since_epoch(), ManualLoop::kStartTime);
  EXPECT_DOUBLE_EQ(loop.nowSeconds(), 3600000.0);
}

// Posts and zero-delay timers share one order, so "posted" runs before "zero" because it was
// scheduled first. The window includes its end: "a", due at exactly 2 s, runs in advance(2).
TEST_F(ManualLoopTest, RunsDueTasksInDueOrderWithTiesInSchedulingOrder) {
  Timer a = loop.after(2, record("a"));
  Timer b = loop.after(1, record("b"));
  Timer c = loop.after(1, record("c"));
  loop.post(record("posted"));
  Timer zero = loop.after(0, record("zero"));

  loop.advance(2);

  EXPECT_THAT(ran, ElementsAre("posted@0.0", "zero@0.0", "b@1.0", "c@1.0", "a@2.0"));
  EXPECT_DOUBLE_EQ(elapsed(), 2.0);
}

TEST_F(ManualLoopTest, LeavesLaterTasksForALaterAdvance) {
  Timer late = loop.after(3, record("late"));

  loop.advance(2.5);
  EXPECT_TRUE(ran.empty());
  EXPECT_DOUBLE_EQ(elapsed(), 2.5);

  // The delay counts from when it was scheduled, across calls: 2.5 + 0.5 reaches the 3 s.
  loop.advance(0.5);
  EXPECT_THAT(ran, ElementsAre("late@3.0"));
}

TEST_F(ManualLoopTest, RunsTasksScheduledByRunningTasksWithinTheWindow) {
  // Declared outside the task, since timers local to it would be dropped, and so cancelled, when
  // it returns.
  Timer inner, beyond, sameInstant;
  Timer outer = loop.after(1, [&] {
    ran.push_back("outer");
    // Counted from the running task's instant: 1 + 0.5 = 1.5 s lies in the window of 2 s, while 1
    // + 1.5 = 2.5 s needs the next advance.
    inner = loop.after(0.5, record("inner"));
    beyond = loop.after(1.5, record("beyond"));
    sameInstant = loop.after(0, record("sameInstant"));
  });
  Timer tie = loop.after(1, record("tie"));

  loop.advance(2);
  // The zero-delay task joins the queue behind the task already due at that instant.
  EXPECT_THAT(ran, ElementsAre("outer", "tie@1.0", "sameInstant@1.0", "inner@1.5"));

  loop.advance(0.5);
  EXPECT_EQ(ran.back(), "beyond@2.5");
}

TEST_F(ManualLoopTest, RunPendingRunsPostsAndZeroDelayTimersWithoutMovingTheClock) {
  loop.post([&] {
    ran.push_back("posted");
    // Joins the queue behind "zero" but still runs in the same runPending() call.
    loop.post(record("chained"));
  });
  Timer zero = loop.after(0, record("zero"));
  Timer later = loop.after(0.001, record("later"));

  loop.runPending();

  EXPECT_THAT(ran, ElementsAre("posted", "zero@0.0", "chained@0.0"));
  EXPECT_EQ(loop.now(), start);
}

TEST_F(ManualLoopTest, CancelledOrDroppedTimersNeverRun) {
  Timer cancelled = loop.after(1, record("cancelled"));
  cancelled.cancel();
  { Timer dropped = loop.after(1, record("dropped")); }
  Timer replaced = loop.after(1, record("replaced"));
  // Assigning over a timer drops the task it held, just as leaving a scope does.
  replaced = loop.after(1, record("replacement"));

  loop.advance(1);

  EXPECT_THAT(ran, ElementsAre("replacement@1.0"));
  EXPECT_FALSE(cancelled.scheduled());
}

TEST_F(ManualLoopTest, TimerCancelledByATaskDueAtTheSameInstantNeverRuns) {
  Timer second;
  Timer first = loop.after(1, [&] {
    ran.push_back("first");
    // Both are due at 1 s and "first" was scheduled earlier. A loop that collected all due tasks
    // before running them would still run "second", so a cancel must count up to the last moment.
    second.cancel();
  });
  second = loop.after(1, record("second"));

  loop.advance(5);

  EXPECT_THAT(ran, ElementsAre("first"));
}

TEST_F(ManualLoopTest, CountsOnlyLiveTimers) {
  Timer fires = loop.after(1, [] {});
  Timer cancelled = loop.after(2, [] {});
  Timer waits = loop.after(3, [] {});
  loop.post([] {});
  // The post is not counted. Later one timer has fired and one is cancelled, which leaves only the
  // one due at 3 s.
  EXPECT_EQ(loop.pendingTimers(), 3u);

  cancelled.cancel();
  loop.advance(1);

  EXPECT_EQ(loop.pendingTimers(), 1u);
}

TEST_F(ManualLoopTest, NonFiniteAndOutOfRangeDelaysAreBounded) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    double delay;
    double firesAfter;
  } cases[] = {
      {std::nan(""), 0.0},
      {-5.0, 0.0},
      {-kInfinity, 0.0},
      {kInfinity, MainLoop::kLongestDelay},
      {1e300, MainLoop::kLongestDelay},
      {0.25, 0.25},
  };
  for (const auto& c : cases) {
    ManualLoop fresh;
    const auto begin = fresh.now();
    int runs = 0;
    std::optional<double> firedAt;
    Timer t = fresh.after(c.delay, [&] {
      ++runs;
      firedAt = std::chrono::duration<double>(fresh.now() - begin).count();
    });
    // Goes halfway first to catch a timer that fires early: for 0.25 s it looks at 0.125 s, then
    // advances another 0.25 s, past the due time. Where the expected delay is 0 the timer is due
    // at once, so the early check is left out.
    fresh.advance(c.firesAfter / 2);
    if (c.firesAfter > 0) {
      EXPECT_EQ(runs, 0) << "delay " << c.delay << " fired early";
    }
    fresh.advance(c.firesAfter);
    EXPECT_EQ(runs, 1) << "delay " << c.delay;
    // The time is noted inside the task, so it shows the due instant and not where advance()
    // stopped.
    EXPECT_DOUBLE_EQ(firedAt.value_or(-1), c.firesAfter) << "delay " << c.delay;
  }
}

TEST_F(ManualLoopTest, NonFiniteAdvanceIsBoundedLikeADelay) {
  Timer t = loop.after(1, record("one"));
  // NaN and negative steps count as zero: the clock must not run backwards, and the timer at 1 s
  // stays waiting.
  loop.advance(std::nan(""));
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(loop.now(), start);
  loop.advance(-3);
  EXPECT_EQ(loop.now(), start);
  loop.advance(std::numeric_limits<double>::infinity());
  EXPECT_THAT(ran, ElementsAre("one@1.0"));
  EXPECT_DOUBLE_EQ(elapsed(), MainLoop::kLongestDelay);
}

TEST_F(ManualLoopTest, ABusyLoopFailsTheTestInsteadOfHanging) {
  std::function<void()> again;
  Timer t;
  // NaN counts as no delay, so each run schedules the next at the same instant and the clock alone
  // would never get past it.
  again = [&] { t = loop.after(std::nan(""), again); };
  t = loop.after(0, again);

  // Expects the loop to report the failure itself and then still finish the advance, as the next
  // line checks.
  EXPECT_NONFATAL_FAILURE(loop.advance(1), "busy loop");
  EXPECT_DOUBLE_EQ(elapsed(), 1.0);
}

TEST_F(ManualLoopTest, PostsFromOtherThreadsAllRunOnce) {
  constexpr int kThreads = 4;
  constexpr int kPostsEach = 500;
  int runs = 0;  // only the test's thread touches it
  std::vector<std::thread> posters;
  for (int i = 0; i < kThreads; ++i) {
    posters.emplace_back([&] {
      for (int j = 0; j < kPostsEach; ++j) {
        loop.post([&] { ++runs; });
      }
    });
  }
  // Runs tasks while the threads are still posting, so that posts and runs overlap.
  for (int i = 0; i < 50; ++i) {
    loop.runPending();
  }
  for (auto& poster : posters) {
    poster.join();
  }
  // After the joins no more posts can come, so this last pass picks up what is left of the 4 * 500
  // = 2000.
  loop.runPending();
  EXPECT_EQ(runs, kThreads * kPostsEach);
}

// Compares waking at every due time with waiting until some task's slack runs out. In the second
// mode "rides" (due at 1 s, slack to 1.5 s) goes along with "frame" at 1.2 s, "alone" waits until
// 2.5 s, and "waits" and "late" share 4.0 s, which makes 3 wake-ups instead of 5.
TEST(ManualLoopWakes, AWakingLoopRunsTasksWithSlackAlongWithTheNextWakeUpWithinIt) {
  struct Case {
    ManualLoop::Wakes wakes;
    std::size_t ranBy3_5;  // of `ran`
    std::vector<std::string> ran;
    std::size_t wakeUps;
  };
  const std::vector<Case> cases = {
      {ManualLoop::Wakes::atEveryDueTime,
       4,
       {"rides@1.00", "frame@1.20", "alone@2.00", "waits@3.00", "late@3.90"},
       5},
      // The one woken for runs last: tasks run in due order.
      {ManualLoop::Wakes::whenSlackEnds,
       3,
       {"rides@1.20", "frame@1.20", "alone@2.50", "waits@4.00", "late@4.00"},
       3},
  };
  for (const Case& c : cases) {
    ManualLoop loop(c.wakes);
    const MainLoop::Clock::time_point start = loop.now();
    std::vector<std::string> ran;
    const auto record = [&](std::string name) {
      // `name` is copied because the parameter is gone by the time the task runs; the rest
      // outlives the timers' use of it.
      return [&, name] {
        const double at = std::chrono::duration<double>(loop.now() - start).count();
        ran.push_back(name + "@" + std::to_string(at).substr(0, 4));
      };
    };
    Timer frame = loop.after(1.2, record("frame"));          // wakes the loop anyway
    Timer rides = loop.afterAbout(1, 0.5, record("rides"));  // runs then, after frame
    Timer alone = loop.afterAbout(2, 0.5, record("alone"));  // nothing within its slack
    Timer waits = loop.afterAbout(3, 1, record("waits"));    // its slack reaches past 3.5 s
    Timer late;
    // The task it schedules has no delay, so it runs within the same wake-up and adds none to the
    // count.
    Timer schedulesLate = loop.afterAbout(3.9, 0.1, [&] { late = loop.after(0, record("late")); });
    loop.advance(3.5);
    EXPECT_EQ(ran.size(), c.ranBy3_5);
    loop.advance(0.5);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(loop.wakeUps(), c.wakeUps);
  }
}

}  // namespace
}  // namespace KivoTest
