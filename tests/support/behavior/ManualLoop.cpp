/*
 * Keeps tasks in one queue and moves now_ only from runUntil(), which advance() and runPending()
 * both use. Each round asks nextWakeLocked() for the next instant, takes one task due by then,
 * moves the clock there and runs it. The mutex guards the queue, clock and counters, and is
 * released around each task so that tasks can schedule more.
 */
#include "tests/support/behavior/ManualLoop.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

namespace KivoTest {

void ManualLoop::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push(now_, std::move(task));
}

KivoApp::Timer ManualLoop::after(double seconds, std::function<void()> task) {
  return afterAbout(seconds, 0, std::move(task));
}

KivoApp::Timer ManualLoop::afterAbout(double seconds, double slack, std::function<void()> task) {
  // The queue entry and the returned Timer share this flag, which lets the Timer cancel a task
  // that is already queued.
  auto cancelled = std::make_shared<bool>(false);
  std::lock_guard lock(mutex_);
  const Clock::duration kept = wakes_ == Wakes::whenSlackEnds ? delayFor(slack) : Clock::duration{};
  queue_.push(now_ + delayFor(seconds), std::move(task), cancelled, kept);
  return KivoApp::Timer(std::move(cancelled));
}

KivoApp::MainLoop::Clock::time_point ManualLoop::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualLoop::advance(double seconds) {
  runUntil(now() + delayFor(seconds));
}

void ManualLoop::runPending() {
  runUntil(now());
}

std::size_t ManualLoop::pendingTimers() const {
  std::lock_guard lock(mutex_);
  return queue_.liveTimers();
}

std::optional<KivoApp::MainLoop::Clock::time_point> ManualLoop::nextDue() const {
  std::lock_guard lock(mutex_);
  return queue_.nextDue();
}

std::size_t ManualLoop::tasksRun() const {
  std::lock_guard lock(mutex_);
  return tasksRun_;
}

std::size_t ManualLoop::wakeUps() const {
  std::lock_guard lock(mutex_);
  return wakeUps_;
}

std::optional<KivoApp::MainLoop::Clock::time_point> ManualLoop::nextWakeLocked(
    Clock::time_point end, bool awake) {
  const std::optional<Clock::time_point> due = queue_.nextDue();
  if (!due || *due > end) {
    return std::nullopt;
  }
  // Awake, the loop runs whatever is due, as the application's loop runs a wake-up's tasks.
  if (wakes_ == Wakes::atEveryDueTime || (awake && *due <= now_)) {
    return std::max(*due, now_);
  }
  // The earliest deadline decides. With A due at 1 with slack 2 and B due at 2 with none, the loop
  // wakes at 2 and runs both. With A alone, a window ending at 2 runs nothing, since its deadline
  // is 3.
  const Clock::time_point wake = std::max(*queue_.nextDeadline(), now_);
  return wake <= end ? std::optional(wake) : std::nullopt;
}

void ManualLoop::runUntil(Clock::time_point end) {
  std::size_t runsAtThisInstant = 0;
  for (bool awake = false;; awake = true) {
    std::unique_lock lock(mutex_);
    const std::optional<Clock::time_point> wake = nextWakeLocked(end, awake);
    auto due = wake ? queue_.takeDue(*wake) : std::nullopt;
    if (!due) {
      // The clock never goes back, even if a task advanced the loop past this end itself.
      now_ = std::max(now_, end);
      return;
    }
    // Counts tasks in a row without time moving; a later wake starts again at 1.
    runsAtThisInstant = *wake > now_ ? 1 : runsAtThisInstant + 1;
    now_ = std::max(now_, *wake);
    // Several tasks at one instant make one wake-up, even across separate calls.
    if (lastWake_ != now_) {
      lastWake_ = now_;
      ++wakeUps_;
    }
    if (runsAtThisInstant > kBusyLoopLimit) {
      now_ = std::max(now_, end);
      lock.unlock();
      ADD_FAILURE() << "busy loop: more than " << kBusyLoopLimit
                    << " tasks ran at one virtual instant";
      return;
    }
    ++tasksRun_;
    // The mutex is not recursive, so a task calling post() or now() under it would deadlock.
    lock.unlock();
    due->task();
  }
}

}  // namespace KivoTest
