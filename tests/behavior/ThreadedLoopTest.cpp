/*
 * Exercises a loop that runs posted tasks and timers on a thread of its own. The tests change
 * their shared locals inside tasks and use runSync as a barrier before reading them, so no locks
 * are needed. Where a timer has to fire first, a promise set in its callback tells the test thread
 * when to go on.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/behavior/ThreadedLoop.h"

namespace KivoApp {
namespace {

using ::testing::ElementsAre;

// Only a guard against a hang: every wait below normally ends within milliseconds.
constexpr auto kFailureGuard = std::chrono::seconds(30);

TEST(ThreadedLoop, RunsPostsInOrderOnItsOwnThread) {
  ThreadedLoop loop;
  std::vector<int> order;
  std::thread::id ranOn;
  for (int i = 0; i < 100; ++i) {
    // The index is captured by value because the task may run after the iteration that posted it.
    loop.post([&, i] {
      order.push_back(i);
      ranOn = std::this_thread::get_id();
    });
  }
  // This empty task queues behind the 100 posts, so once it returns they have all run and their
  // results can be read here.
  ASSERT_TRUE(loop.runSync([] {}));

  ASSERT_EQ(order.size(), 100u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(ThreadedLoop, TimersFireInDueOrderNoEarlierThanTheirDelay) {
  ThreadedLoop loop;
  std::vector<std::string> fired;
  std::promise<void> done;
  Timer late, early;
  // Taken before the timers are armed, so the measured time includes the whole delay and cannot
  // fall short of 0.02 s by the order of the calls.
  const auto begin = MainLoop::Clock::now();
  std::chrono::duration<double> earlyAt{};
  loop.runSync([&] {
    // The longer timer is armed first, so firing in order of creation would give the wrong
    // sequence. It also sets the promise, being the last one due.
    late = loop.after(0.04, [&] {
      fired.push_back("late");
      done.set_value();
    });
    early = loop.after(0.02, [&] {
      fired.push_back("early");
      earlyAt = loop.now() - begin;
    });
  });

  ASSERT_EQ(done.get_future().wait_for(kFailureGuard), std::future_status::ready);
  // The promise is set from inside a callback that may still be running. Going through the loop
  // once more waits for it to finish, and the handles are replaced on the loop's own thread.
  loop.runSync([&] {
    late = Timer();
    early = Timer();
  });
  EXPECT_THAT(fired, ElementsAre("early", "late"));
  EXPECT_GE(earlyAt.count(), 0.02);
}

TEST(ThreadedLoop, CancelledTimerNeverRuns) {
  ThreadedLoop loop;
  bool cancelledRan = false;
  std::promise<void> done;
  Timer cancelled, marker;
  loop.runSync([&] {
    cancelled = loop.after(0.01, [&] { cancelledRan = true; });
    marker = loop.after(0.02, [&] { done.set_value(); });
    // Cancelling within the task that armed the timer leaves the loop no chance to fire it first.
    // The marker is due 10 ms after it, so once the marker fires, the cancelled timer's moment has
    // passed.
    cancelled.cancel();
  });

  ASSERT_EQ(done.get_future().wait_for(kFailureGuard), std::future_status::ready);
  loop.runSync([&] { marker = Timer(); });
  EXPECT_FALSE(cancelledRan);
}

TEST(ThreadedLoop, NaNDelayFiresOnceAtOnce) {
  ThreadedLoop loop;
  int runs = 0;
  Timer timer;
  // NaN compares false with everything, so a due time computed from it could never be reached or
  // could upset the order of the timers.
  loop.runSync([&] { timer = loop.after(std::nan(""), [&] { ++runs; }); });
  // A later timer with a real delay marks a point after which the NaN timer must have run.
  std::promise<void> done;
  Timer marker;
  loop.runSync([&] { marker = loop.after(0.01, [&] { done.set_value(); }); });

  ASSERT_EQ(done.get_future().wait_for(kFailureGuard), std::future_status::ready);
  loop.runSync([&] {
    timer = Timer();
    marker = Timer();
  });
  EXPECT_EQ(runs, 1);
}

TEST(ThreadedLoop, RunSyncOnTheLoopThreadRunsDirectly) {
  ThreadedLoop loop;
  std::vector<std::string> order;
  loop.runSync([&] {
    order.push_back("outer");
    // Queuing this call and waiting for it would deadlock, since the thread that has to run it is
    // the one waiting.
    EXPECT_TRUE(loop.runSync([&] { order.push_back("nested"); }));
    order.push_back("after nested");
  });
  EXPECT_THAT(order, ElementsAre("outer", "nested", "after nested"));
}

TEST(ThreadedLoop, StopDropsWaitingTasksAndRefusesNewOnes) {
  ThreadedLoop loop;
  bool longTimerRan = false;
  Timer distant;
  loop.runSync([&] { distant = loop.after(3600, [&] { longTimerRan = true; }); });

  loop.stop();  // returns at once: the distant timer does not hold the thread

  bool postedRan = false;
  loop.post([&] { postedRan = true; });
  // After stop() the call reports false instead of waiting for a task that will not run.
  EXPECT_FALSE(loop.runSync([] {}));
  EXPECT_FALSE(longTimerRan);
  EXPECT_FALSE(postedRan);
  loop.stop();  // idempotent
}

}  // namespace
}  // namespace KivoApp
