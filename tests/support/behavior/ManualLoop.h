// A MainLoop on virtual time for tests: nothing runs until the test advances the clock, and then
// everything due runs on the test's thread in a fixed order, so minutes of pet time take
// microseconds and every run is the same. afterAbout() is exact, as after(), unless the loop is
// made to wake as the application's loop does: only when some task's slack runs out, running
// then whatever is due.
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
  enum class Wakes {
    atEveryDueTime,  // each task runs at its due time
    whenSlackEnds,   // a task with slack waits for a wake-up within it; all then see its time
  };
  // Where virtual time starts: a fixed point well away from the clock's epoch.
  static constexpr Clock::duration kStartTime = std::chrono::hours(1000);
  // A task that runs this many times at one virtual instant is a busy loop: the advance
  // reports a test failure and stops instead of hanging.
  static constexpr std::size_t kBusyLoopLimit = 100000;

  explicit ManualLoop(Wakes wakes = Wakes::atEveryDueTime) : wakes_(wakes) {}

  // A post is due at the virtual time at which it was posted.
  void post(std::function<void()> task) override;
  [[nodiscard]] KivoApp::Timer after(double seconds, std::function<void()> task) override;
  [[nodiscard]] KivoApp::Timer afterAbout(double seconds, double slack,
                                          std::function<void()> task) override;
  Clock::time_point now() const override;

  // Runs everything that falls due within the next `seconds` (bounded like after()), including
  // what running tasks schedule inside that window; each task sees now() at its own due time
  // (with Wakes::whenSlackEnds: at the wake-up that ran it, and a task whose slack reaches past
  // the window waits), and now() ends at the end of the window.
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
  // The distinct virtual instants at which tasks ran so far: the wake-ups a real loop makes.
  std::size_t wakeUps() const;

 private:
  void runUntil(Clock::time_point end);
  // When the next task runs; none when nothing runs by `end`. `awake`: the loop has woken at
  // now_ and is still running tasks. The caller holds mutex_.
  std::optional<Clock::time_point> nextWakeLocked(Clock::time_point end, bool awake);

  mutable std::mutex mutex_;
  mutable KivoApp::TaskQueue queue_;  // nextDue() drops cancelled entries
  const Wakes wakes_;
  Clock::time_point now_{kStartTime};
  std::size_t tasksRun_ = 0;
  std::size_t wakeUps_ = 0;
  std::optional<Clock::time_point> lastWake_;
};

}  // namespace KivoTest
