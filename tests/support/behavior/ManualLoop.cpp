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
  auto cancelled = std::make_shared<bool>(false);
  std::lock_guard lock(mutex_);
  queue_.push(now_ + delayFor(seconds), std::move(task), cancelled);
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

void ManualLoop::runUntil(Clock::time_point end) {
  std::size_t runsAtThisInstant = 0;
  for (;;) {
    std::unique_lock lock(mutex_);
    auto due = queue_.takeDue(end);
    if (!due) {
      now_ = std::max(now_, end);
      return;
    }
    runsAtThisInstant = due->due > now_ ? 1 : runsAtThisInstant + 1;
    if (due->due > now_) {
      now_ = due->due;
    }
    if (runsAtThisInstant > kBusyLoopLimit) {
      now_ = std::max(now_, end);
      lock.unlock();
      ADD_FAILURE() << "busy loop: more than " << kBusyLoopLimit
                    << " tasks ran at one virtual instant";
      return;
    }
    ++tasksRun_;
    lock.unlock();
    due->task();
  }
}

}  // namespace KivoTest
