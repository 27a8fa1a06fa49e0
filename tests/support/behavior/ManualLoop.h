// A MainLoop on virtual time for tests: nothing runs until the test advances the clock, and then
// everything due runs on the test's thread in a fixed order, so minutes of pet time take
// microseconds and every run is the same.
//
//   ManualLoop loop;
//   KivoApp::Timer t = loop.after(2.0, [&] { fired = true; });
//   loop.advance(2.0);  // fired; loop.now() is 2 s later
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/TaskQueue.h"

namespace KivoTest {

// Tasks run in due-time order, ties (posts included) in the order they were scheduled. post()
// may come from any thread; everything else belongs to the test's thread.
class ManualLoop final : public KivoApp::MainLoop {
 public:
  // Where virtual time starts: a fixed point well away from the clock's epoch.
  static constexpr Clock::duration kStartTime = std::chrono::hours(1000);
  // A task that runs this many times at one virtual instant is a busy loop: the advance
  // reports a test failure and stops instead of hanging.
  static constexpr std::size_t kBusyLoopLimit = 100000;

  // A post is due at the virtual time at which it was posted.
  void post(std::function<void()> task) override;
  [[nodiscard]] KivoApp::Timer after(double seconds, std::function<void()> task) override;
  Clock::time_point now() const override;

  // Runs everything that falls due within the next `seconds` (bounded like after()), including
  // what running tasks schedule inside that window; each task sees now() at its own due time,
  // and now() ends at the end of the window.
  void advance(double seconds);

  // Runs what is due without moving the clock: posts and zero-delay timers, and whatever they
  // schedule at this instant.
  void runPending();

  // Timers neither fired nor cancelled.
  std::size_t pendingTimers() const;
  // When the next task is due; none when nothing waits.
  std::optional<Clock::time_point> nextDue() const;
  // Tasks run so far.
  std::size_t tasksRun() const;

 private:
  void runUntil(Clock::time_point end);

  mutable std::mutex mutex_;
  mutable KivoApp::TaskQueue queue_;  // nextDue() drops cancelled entries
  Clock::time_point now_{kStartTime};
  std::size_t tasksRun_ = 0;
};

}  // namespace KivoTest
