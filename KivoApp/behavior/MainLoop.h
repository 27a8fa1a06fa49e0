// The main-thread task facility: all pet state lives on one thread, reached through post(),
// cancellable timers and a monotonic clock. The application runs it on Qt's event loop, tests
// on a virtual-time ManualLoop, headless servers on a ThreadedLoop.
//
//   Timer settle = loop.after(0.5, [weak] { if (auto self = weak.lock()) self->settle(); });
//   settle.cancel();  // the callback never runs
#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace KivoApp {

class Timer;

class MainLoop {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~MainLoop() = default;

  // Runs `task` on the main thread soon, after tasks posted before it. Callable from any thread.
  virtual void post(std::function<void()> task) = 0;

  // Runs `task` on the main thread once `seconds` have passed. Main thread only. A negative or
  // NaN delay counts as 0; an infinite or huge one is clamped to kLongestDelay. Destroying or
  // cancelling the returned Timer before it fires means `task` never runs.
  [[nodiscard]] virtual Timer after(double seconds, std::function<void()> task) = 0;

  // As after(), for work that may as well run up to `slack` seconds late (bounded like a
  // delay): a loop that wakes for another task within that window runs it then, saving a
  // wake-up of its own. Without such a loop it runs exactly as after() runs it.
  [[nodiscard]] virtual Timer afterAbout(double seconds, double slack, std::function<void()> task);

  // Monotonic time; every wait and deadline of the pet is measured on it.
  virtual Clock::time_point now() const = 0;

  // Seconds on now()'s clock, for arithmetic with behaviour-file durations.
  double nowSeconds() const {
    return std::chrono::duration<double>(now().time_since_epoch()).count();
  }

  // About 31 years: longer delays behave as "never" without overflowing a clock.
  static constexpr double kLongestDelay = 1e9;

  // The delay after() waits for `seconds`: negative or NaN gives 0, anything beyond
  // kLongestDelay (infinity included) gives kLongestDelay. Shared by every implementation.
  static Clock::duration delayFor(double seconds) {
    if (std::isnan(seconds) || seconds <= 0) {
      return Clock::duration::zero();
    }
    const double bounded = seconds < kLongestDelay ? seconds : kLongestDelay;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
  }
};

// Handle of one scheduled callback. Move-only; cancels on destruction. Main thread only.
class Timer {
 public:
  Timer() = default;
  explicit Timer(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      cancel();
      cancelled_ = std::move(other.cancelled_);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  // The callback will not run (a no-op when it already ran or was cancelled).
  void cancel() {
    if (cancelled_) {
      *cancelled_ = true;
      cancelled_.reset();
    }
  }

  // True from scheduling until cancel(); the loop does not clear it when the callback runs.
  bool scheduled() const { return cancelled_ && !*cancelled_; }

 private:
  std::shared_ptr<bool> cancelled_;  // shared with the loop's queue entry
};

inline Timer MainLoop::afterAbout(double seconds, double /*slack*/, std::function<void()> task) {
  return after(seconds, std::move(task));
}

}  // namespace KivoApp
