#include "KivoApp/control/SendThreads.h"

#include <algorithm>
#include <utility>

#include <pthread.h>
#include <sched.h>

namespace KivoApp {

std::size_t SendThreads::defaultCount() {
  constexpr std::size_t kMostThreads = 2;
  // The cores this process may run on, which can be fewer than the machine has.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const std::size_t available = ::sched_getaffinity(0, sizeof cores, &cores) == 0
                                    ? static_cast<std::size_t>(CPU_COUNT(&cores))
                                    : std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(available, 1, kMostThreads);
}

SendThreads::SendThreads(std::size_t count)
    : queue_(std::make_shared<Queue>()), limit_(std::max<std::size_t>(count, 1)) {}

SendThreads::~SendThreads() {
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopped = true;
    std::swap(dropped, queue_->tasks);
    std::swap(threads, queue_->threads);
  }
  queue_->ready.notify_all();
  // Released outside the lock (they may post) and before the joins (a running task may wait
  // for one of them).
  dropped.clear();
  for (std::thread& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void SendThreads::post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->stopped) {
      return;
    }
    queue_->tasks.push_back(std::move(task));
    // An idle thread is woken only when there is a task for it; else a new one starts while
    // there may be more, else busy threads take the task on their next turn.
    wake = queue_->idle >= queue_->tasks.size();
    if (!wake && queue_->threads.size() < limit_) {
      queue_->threads.emplace_back([queue = queue_] { run(queue); });
    }
  }
  if (wake) {
    queue_->ready.notify_one();
  }
}

void SendThreads::run(const std::shared_ptr<Queue>& queue) {
  ::pthread_setname_np(::pthread_self(), "kivo-send");
  std::unique_lock lock(queue->mutex);
  for (;;) {
    ++queue->idle;
    queue->ready.wait(lock, [&] { return queue->stopped || !queue->tasks.empty(); });
    --queue->idle;
    if (queue->stopped) {
      return;
    }
    std::function<void()> task = std::move(queue->tasks.front());
    queue->tasks.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // release the task's captures outside the lock
    lock.lock();
  }
}

}  // namespace KivoApp
