// A MainLoop on a thread of its own, on the real steady clock: the main thread of headless
// servers and of tests that need real threads. Stopping (or destroying) it joins the thread.
//
//   ThreadedLoop loop;
//   loop.runSync([&] { timer = loop.after(1.0, [] { ... }); });
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/TaskQueue.h"

namespace KivoApp {

// The loop's own thread is its main thread: after() and the Timers it returns belong there
// (call them from tasks or through runSync). post(), runSync() and stop() work from any thread.
class ThreadedLoop final : public MainLoop {
 public:
  ThreadedLoop();
  // Stops and joins.
  ~ThreadedLoop() override;
  ThreadedLoop(const ThreadedLoop&) = delete;
  ThreadedLoop& operator=(const ThreadedLoop&) = delete;

  // After stop() the task is dropped unrun.
  void post(std::function<void()> task) override;
  [[nodiscard]] Timer after(double seconds, std::function<void()> task) override;
  Clock::time_point now() const override;

  // Runs `task` on the loop's thread and waits until it has run; runs it directly when called
  // on that thread. False when the loop stopped before the task could run.
  bool runSync(std::function<void()> task);

  // Lets the running task finish, drops every other one and joins the thread. Idempotent;
  // must not be called from the loop's own thread.
  void stop();

  bool isLoopThread() const { return std::this_thread::get_id() == loopThread_; }

 private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  TaskQueue queue_;
  bool stopping_ = false;
  std::thread::id loopThread_;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace KivoApp
