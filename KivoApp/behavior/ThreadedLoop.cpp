#include "KivoApp/behavior/ThreadedLoop.h"

#include <future>
#include <memory>
#include <utility>

#include <pthread.h>

namespace KivoApp {
namespace {

// Tells the waiting runSync() whether its task ran: false when the task is destroyed unrun.
class RunSignal {
 public:
  ~RunSignal() {
    if (!settled_) {
      promise_.set_value(false);
    }
  }
  std::future<bool> future() { return promise_.get_future(); }
  void ran() {
    settled_ = true;
    promise_.set_value(true);
  }

 private:
  std::promise<bool> promise_;
  bool settled_ = false;
};

}  // namespace

ThreadedLoop::ThreadedLoop() : thread_([this] { run(); }) {
  loopThread_ = thread_.get_id();
}

ThreadedLoop::~ThreadedLoop() {
  stop();
}

void ThreadedLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    queue_.push(Clock::now(), std::move(task));
  }
  // After the unlock, so the woken thread does not wait for the lock at once.
  wake_.notify_one();
}

Timer ThreadedLoop::after(double seconds, std::function<void()> task) {
  auto cancelled = std::make_shared<bool>(false);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return Timer(std::move(cancelled));
    }
    queue_.push(Clock::now() + delayFor(seconds), std::move(task), cancelled);
  }
  wake_.notify_one();
  return Timer(std::move(cancelled));
}

MainLoop::Clock::time_point ThreadedLoop::now() const {
  return Clock::now();
}

bool ThreadedLoop::runSync(std::function<void()> task) {
  if (isLoopThread()) {
    task();
    return true;
  }
  auto signal = std::make_shared<RunSignal>();
  auto result = signal->future();
  post([signal, task = std::move(task)]() mutable {
    task();
    signal->ran();
  });
  signal.reset();  // the queued copy is now the only owner
  return result.get();
}

void ThreadedLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) {
    thread_.join();
  }
  TaskQueue dropped;
  {
    std::lock_guard lock(mutex_);
    std::swap(dropped, queue_);
  }
  // The dropped tasks' captures are destroyed here, outside the lock: they may post.
}

void ThreadedLoop::run() {
  ::pthread_setname_np(::pthread_self(), "kivo-loop");
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (auto due = queue_.takeDue(Clock::now())) {
      lock.unlock();
      due->task();
      due.reset();  // release the task's captures outside the lock
      lock.lock();
    } else if (auto next = queue_.nextDue()) {
      wake_.wait_until(lock, *next);
    } else {
      wake_.wait(lock);
    }
  }
}

}  // namespace KivoApp
