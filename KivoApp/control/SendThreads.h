// The send executor of the control service: a few threads of its own, "kivo-send", that take
// posted tasks from one queue and sleep while there are none. A thread starts only when a task
// finds none free, so a pet without readers has none. A send spends most of its time in the
// transport's locks and system calls, so several run side by side even on few cores.
//
//   auto sends = std::make_shared<SendThreads>(SendThreads::defaultCount());
//   sends->post([] { ... });  // runs on one of the send threads
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "KivoApp/control/SendExecutor.h"

namespace KivoApp {

class SendThreads final : public SendExecutor {
 public:
  // One per core this process may use, at most two: a desktop pet has a reader or two, and more
  // threads only take the main thread's core during a broadcast.
  static std::size_t defaultCount();

  // At most `count` threads (at least one), started as tasks need them.
  explicit SendThreads(std::size_t count);
  // Tasks not yet started are dropped and the threads end; they are joined, except the one
  // this runs on (a task released the last owner), which then ends on its own.
  ~SendThreads() override;
  SendThreads(const SendThreads&) = delete;
  SendThreads& operator=(const SendThreads&) = delete;

  void post(std::function<void()> task) override;

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    std::size_t idle = 0;  // threads waiting for a task
    bool stopped = false;
    std::vector<std::thread> threads;
  };
  static void run(const std::shared_ptr<Queue>& queue);

  // Shared with the threads, which may outlive this object by the end of one task.
  const std::shared_ptr<Queue> queue_;
  const std::size_t limit_;
};

}  // namespace KivoApp
