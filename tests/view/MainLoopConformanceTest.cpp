// One table of MainLoop behaviour, run against every implementation: the virtual-time loop of
// the tests, the threaded loop of headless servers and the Qt loop of the application.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "KivoApp/behavior/ThreadedLoop.h"
#include "KivoApp/view/QtMainLoop.h"
#include "tests/support/behavior/ManualLoop.h"

namespace KivoApp {
namespace {

using ::testing::ElementsAre;

// Only a guard against a hang: every wait below normally ends within milliseconds.
constexpr double kFailureGuard = 30;

// Drives one loop: runs code on its main thread and lets it run until a condition holds.
class LoopDriver {
 public:
  virtual ~LoopDriver() = default;
  virtual MainLoop& loop() = 0;
  // Runs `fn` on the loop's main thread and returns once it has run.
  virtual void onMain(const std::function<void()>& fn) = 0;
  // Lets the loop run until `done` (read on the main thread) holds; false at the guard.
  virtual bool runUntil(const std::function<bool()>& done) = 0;
};

class ManualDriver final : public LoopDriver {
 public:
  MainLoop& loop() override { return loop_; }
  void onMain(const std::function<void()>& fn) override { fn(); }
  bool runUntil(const std::function<bool()>& done) override {
    for (double waited = 0; waited < kFailureGuard; waited += kStep) {
      loop_.advance(kStep);
      if (done()) {
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr double kStep = 0.001;
  KivoTest::ManualLoop loop_;
};

class ThreadedDriver final : public LoopDriver {
 public:
  MainLoop& loop() override { return loop_; }
  void onMain(const std::function<void()>& fn) override { loop_.runSync(fn); }
  bool runUntil(const std::function<bool()>& done) override {
    const auto guard = MainLoop::Clock::now() + std::chrono::seconds(30);
    bool held = false;
    while (MainLoop::Clock::now() < guard) {
      loop_.runSync([&] { held = done(); });
      if (held) {
        return true;
      }
      std::this_thread::yield();
    }
    return false;
  }

 private:
  ThreadedLoop loop_;
};

class QtDriver final : public LoopDriver {
 public:
  MainLoop& loop() override { return loop_; }
  void onMain(const std::function<void()>& fn) override { fn(); }
  bool runUntil(const std::function<bool()>& done) override {
    QDeadlineTimer guard(static_cast<qint64>(kFailureGuard * 1000));
    while (!done()) {
      if (guard.hasExpired()) {
        return false;
      }
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
  }

 private:
  QtMainLoop loop_;
};

using DriverFactory = std::function<std::unique_ptr<LoopDriver>()>;

struct LoopKind {
  const char* name;
  DriverFactory make;
};

class MainLoopConformance : public ::testing::TestWithParam<LoopKind> {
 protected:
  std::unique_ptr<LoopDriver> driver = GetParam().make();
  MainLoop& loop = driver->loop();
};

TEST_P(MainLoopConformance, PostsRunInOrderOnTheMainThread) {
  std::vector<int> order;
  std::thread::id mainThread;
  driver->onMain([&] { mainThread = std::this_thread::get_id(); });
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) {
      loop.post([&, i] {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        order.push_back(i);
      });
    }
  });
  other.join();
  ASSERT_TRUE(driver->runUntil([&] { return order.size() == 50; }));
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST_P(MainLoopConformance, TimersRunInDueOrderTiesInSchedulingOrder) {
  std::vector<std::string> ran;
  Timer late, tieA, tieB, now;
  driver->onMain([&] {
    late = loop.after(0.06, [&] { ran.push_back("late"); });
    tieA = loop.after(0.03, [&] { ran.push_back("tieA"); });
    tieB = loop.after(0.03, [&] { ran.push_back("tieB"); });
    now = loop.after(std::numeric_limits<double>::quiet_NaN(), [&] { ran.push_back("nan"); });
    loop.post([&] { ran.push_back("post"); });
  });
  ASSERT_TRUE(driver->runUntil([&] { return ran.size() == 5; }));
  EXPECT_THAT(ran, ElementsAre("nan", "post", "tieA", "tieB", "late"));
}

TEST_P(MainLoopConformance, TimerWaitsAtLeastItsDelayOnTheLoopsClock) {
  MainLoop::Clock::time_point scheduledAt, ranAt;
  bool ran = false;
  Timer timer;
  driver->onMain([&] {
    scheduledAt = loop.now();
    timer = loop.after(0.05, [&] {
      ranAt = loop.now();
      ran = true;
    });
  });
  ASSERT_TRUE(driver->runUntil([&] { return ran; }));
  EXPECT_GE(std::chrono::duration<double>(ranAt - scheduledAt).count(), 0.05);
}

TEST_P(MainLoopConformance, ATimerWithSlackRunsAfterItsDelayAndCanBeCancelled) {
  MainLoop::Clock::time_point scheduledAt, ranAt;
  bool ran = false, cancelledRan = false;
  Timer timer, cancelled;
  driver->onMain([&] {
    scheduledAt = loop.now();
    timer = loop.afterAbout(0.03, 0.02, [&] {
      ranAt = loop.now();
      ran = true;
    });
    cancelled = loop.afterAbout(0.01, 0.5, [&] { cancelledRan = true; });
    cancelled.cancel();
  });
  ASSERT_TRUE(driver->runUntil([&] { return ran; }));
  EXPECT_GE(std::chrono::duration<double>(ranAt - scheduledAt).count(), 0.03);
  EXPECT_FALSE(cancelledRan);
}

TEST_P(MainLoopConformance, CancelledOrDroppedTimersNeverRun) {
  bool cancelledRan = false, droppedRan = false, markerRan = false;
  Timer cancelled, marker;
  driver->onMain([&] {
    cancelled = loop.after(0.01, [&] { cancelledRan = true; });
    {
      Timer dropped = loop.after(0.01, [&] { droppedRan = true; });
    }
    marker = loop.after(0.03, [&] { markerRan = true; });
    cancelled.cancel();
  });
  ASSERT_TRUE(driver->runUntil([&] { return markerRan; }));
  EXPECT_FALSE(cancelledRan);
  EXPECT_FALSE(droppedRan);
  driver->onMain([&] { marker = Timer(); });
}

TEST_P(MainLoopConformance, TasksScheduleTasks) {
  int chained = 0;
  std::function<void()> step;
  Timer next;
  step = [&] {
    if (++chained < 5) {
      next = loop.after(0.005, step);
    }
  };
  driver->onMain([&] { loop.post(step); });
  ASSERT_TRUE(driver->runUntil([&] { return chained == 5; }));
  driver->onMain([&] { next = Timer(); });
}

INSTANTIATE_TEST_SUITE_P(
    AllLoops, MainLoopConformance,
    ::testing::Values(
        LoopKind{"ManualLoop", [] { return std::unique_ptr<LoopDriver>(new ManualDriver); }},
        LoopKind{"ThreadedLoop", [] { return std::unique_ptr<LoopDriver>(new ThreadedDriver); }},
        LoopKind{"QtMainLoop", [] { return std::unique_ptr<LoopDriver>(new QtDriver); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What only the Qt loop has to show.

TEST(QtMainLoop, RunsTasksInsideNestedEventLoops) {
  QtMainLoop loop;
  bool ranInside = false;
  Timer inner;
  Timer outer = loop.after(0, [&] {
    // A menu or modal dialog runs an event loop of its own.
    QEventLoop nested;
    inner = loop.after(0.01, [&] {
      ranInside = true;
      nested.quit();
    });
    QTimer::singleShot(static_cast<int>(kFailureGuard * 1000), &nested, &QEventLoop::quit);
    nested.exec();
  });
  QDeadlineTimer guard(static_cast<qint64>(kFailureGuard * 1000));
  while (!ranInside && !guard.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  EXPECT_TRUE(ranInside);
}

// Work that may run late waits for the next wake-up within its slack instead of one of its own.
TEST(QtMainLoop, ATimerWithSlackRunsWithTheWakeUpOfAnotherTimer) {
  QtMainLoop loop;
  using Clock = MainLoop::Clock;
  const Clock::time_point start = loop.now();
  std::vector<std::pair<std::string, Clock::time_point>> ran;
  const auto record = [&](const char* name) { ran.emplace_back(name, loop.now()); };
  Timer slack = loop.afterAbout(0.01, 5, [&] { record("slack"); });
  Timer exact = loop.after(0.1, [&] { record("exact"); });
  QDeadlineTimer guard(static_cast<qint64>(kFailureGuard * 1000));
  while (ran.size() < 2 && !guard.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].first, "slack") << "due first, so it runs first within the shared wake-up";
  EXPECT_GE(std::chrono::duration<double>(ran[0].second - start).count(), 0.1)
      << "it waited for the other timer's wake-up";
  EXPECT_EQ(ran[1].first, "exact");
}

// Times the main thread went to sleep and was woken up so far.
long wakeUpsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// A view that moves its next frame later, as a new snapshot makes it do, cancels the timer of
// the earlier time: the thread must sleep through that time instead of waking for nothing.
TEST(QtMainLoop, ATimerMovedLaterDoesNotWakeTheThreadAtItsOldTime) {
  QtMainLoop loop;
  constexpr int kMoves = 10;
  int moved = 0;
  Timer next;
  std::function<void()> move = [&] {
    ++moved;
    next = loop.after(0.01, [] {});
    if (moved < kMoves) {
      next = loop.after(0.03, move);  // the task above is cancelled
    }
  };
  next = loop.after(0, move);
  QCoreApplication::processEvents();
  const long before = wakeUpsOfThisThread();
  QDeadlineTimer guard(static_cast<qint64>(kFailureGuard * 1000));
  while (moved < kMoves && !guard.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  ASSERT_EQ(moved, kMoves);
  // One wake-up per move; the old times would add as many again.
  EXPECT_LE(wakeUpsOfThisThread() - before, kMoves + 2);
}

TEST(QtMainLoop, DropsPostsAndTimersAfterShutdown) {
  auto loop = std::make_unique<QtMainLoop>();
  std::atomic<int> ran{0};
  loop->post([&] { ++ran; });
  Timer pending = loop->after(0, [&] { ++ran; });
  loop->shutdown();
  std::thread other([&] { loop->post([&] { ++ran; }); });
  other.join();
  Timer late = loop->after(0, [&] { ++ran; });
  loop.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran.load(), 0);
}

}  // namespace
}  // namespace KivoApp
