#include "KivoApp/view/QtMainLoop.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <utility>

namespace KivoApp {

QtMainLoop::QtMainLoop()
    : context_(std::make_unique<QObject>()), timer_(std::make_unique<QTimer>()) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] { runDue(); });
}

QtMainLoop::~QtMainLoop() {
  shutdown();
}

void QtMainLoop::shutdown() {
  TaskQueue dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    std::swap(dropped, queue_);
  }
  timer_->stop();
  // The dropped tasks' captures are destroyed here, outside the lock: they may post.
}

void QtMainLoop::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    return;
  }
  queue_.push(Clock::now(), std::move(task));
  wakeLocked();
}

Timer QtMainLoop::after(double seconds, std::function<void()> task) {
  return afterAbout(seconds, 0, std::move(task));
}

Timer QtMainLoop::afterAbout(double seconds, double slack, std::function<void()> task) {
  auto cancelled = std::make_shared<bool>(false);
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      return Timer(std::move(cancelled));
    }
    queue_.push(Clock::now() + delayFor(seconds), std::move(task), cancelled, delayFor(slack));
  }
  armTimer();
  return Timer(std::move(cancelled));
}

MainLoop::Clock::time_point QtMainLoop::now() const {
  return Clock::now();
}

void QtMainLoop::wakeLocked() {
  if (wakePending_) {
    return;
  }
  wakePending_ = true;
  // Queued to the context's (the GUI) thread; dropped by Qt if the context is gone by then.
  QMetaObject::invokeMethod(
      context_.get(), [this] { runDue(); }, Qt::QueuedConnection);
}

void QtMainLoop::runDue() {
  {
    std::lock_guard lock(mutex_);
    wakePending_ = false;
  }
  // Only what is due now: tasks scheduled while running wait for the next turn of Qt's loop,
  // so a task that re-posts itself cannot starve input and painting.
  const Clock::time_point limit = Clock::now();
  for (;;) {
    std::optional<TaskQueue::DueTask> due;
    {
      std::lock_guard lock(mutex_);
      due = queue_.takeDue(limit);
    }
    if (!due) {
      break;
    }
    due->task();
  }
  armTimer();
}

void QtMainLoop::armTimer() {
  std::optional<Clock::time_point> next;
  {
    std::lock_guard lock(mutex_);
    next = queue_.nextDeadline();
  }
  if (!next) {
    timer_->stop();
    return;
  }
  // Armed anew whenever the time changes, later too: a timer left at the time of a task since
  // cancelled or moved on would wake the thread for nothing.
  if (timer_->isActive() && armedFor_ == *next) {
    return;
  }
  armedFor_ = *next;
  const auto wait = std::chrono::duration<double, std::milli>(*next - Clock::now()).count();
  // Whole milliseconds, rounded up, so the timer never fires before the task is due; bounded to
  // what QTimer takes (the task stays queued and the timer is armed again when it fires).
  constexpr double kLongestArm = 24.0 * 3600 * 1000;
  const int ms = wait <= 0 ? 0 : static_cast<int>(std::ceil(std::min(wait, kLongestArm)));
  timer_->start(ms);
}

}  // namespace KivoApp
