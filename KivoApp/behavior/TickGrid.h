// Times a whole number of periods after a start, on the main loop's clock: the autonomous loop's
// ticks, the cat view's frame ticks and the cursor poll's times. An owner that skips ticks in which
// nothing can change still runs the others at exactly the times an unbroken chain of timers would.
//
//   TickGrid ticks(TickGrid::periodOf(1 / 30.0));
//   ticks.start(loop.now());
//   timer = ticks.schedule(loop, ticks.firstFrom(loop.now()), [](int64_t index) { ... });
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <utility>

#include "KivoApp/behavior/MainLoop.h"

namespace KivoApp {

class TickGrid {
 public:
  using Instant = MainLoop::Clock::time_point;
  using Duration = MainLoop::Clock::duration;

  // The period of `seconds` (positive and finite) on the loop's clock, as after() measures it.
  static constexpr Duration periodOf(double seconds) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
  }

  explicit constexpr TickGrid(Duration period) : period_(period) {}

  // Tick 0 falls at `at`.
  void start(Instant at) { start_ = at; }
  Instant time(int64_t index) const { return start_ + period_ * index; }
  // The index of the first tick at or after `at` (0 for a time before the start).
  int64_t firstFrom(Instant at) const;
  // Runs `task` with `index` at time(index) exactly (at once for a time already past), or up to
  // `slack` seconds later when the loop wakes then anyway (MainLoop::afterAbout). The task is
  // wrapped once, into the loop's own callback, so scheduling a tick allocates no more than the
  // loop does.
  template <typename Task>
  requires std::invocable<const Task&, int64_t>
  [[nodiscard]] Timer schedule(MainLoop& loop, int64_t index, Task task, double slack = 0) const {
    return loop.afterAbout(secondsUntil(loop, index), slack,
                           [task = std::move(task), index] { task(index); });
  }

 private:
  // The delay for after() that lands on time(index); 0 for a time already past.
  double secondsUntil(const MainLoop& loop, int64_t index) const;

  Duration period_;
  Instant start_{};
};

}  // namespace KivoApp
