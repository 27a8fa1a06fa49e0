// The application's MainLoop, on Qt's GUI thread: posts from any thread are queued to it,
// timers share one precise QTimer armed to the earliest time a task must run (its due time,
// plus its slack), and now() is the steady clock. Tasks also run inside nested event loops (menus,
// modal dialogs).
//
//   QApplication app(argc, argv);
//   QtMainLoop loop;
//   Timer t = loop.after(0.5, [] { ... });
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/TaskQueue.h"

class QObject;
class QTimer;

namespace KivoApp {

// Create, use after() and destroy on the GUI thread, with the QCoreApplication alive. Tasks run
// in due-time order, ties (posts included) in scheduling order, as on every MainLoop.
class QtMainLoop final : public MainLoop {
 public:
  QtMainLoop();
  // Drops every task not yet run; posts from other threads are dropped from then on.
  ~QtMainLoop() override;
  QtMainLoop(const QtMainLoop&) = delete;
  QtMainLoop& operator=(const QtMainLoop&) = delete;

  void post(std::function<void()> task) override;
  [[nodiscard]] Timer after(double seconds, std::function<void()> task) override;
  // Waits for the latest time that keeps every task within its slack, and then runs whatever
  // is due: a task with slack rides along with the wake-up of another task in its window.
  [[nodiscard]] Timer afterAbout(double seconds, double slack, std::function<void()> task) override;
  Clock::time_point now() const override;

  // Drops every queued task and refuses later posts and timers (they never run). Idempotent.
  void shutdown();

 private:
  // Runs what is due, then arms the timer to the next due task.
  void runDue();
  // Asks the GUI thread to run runDue() soon; the caller holds mutex_.
  void wakeLocked();
  void armTimer();

  std::mutex mutex_;
  TaskQueue queue_;
  bool stopped_ = false;
  bool wakePending_ = false;
  std::unique_ptr<QObject> context_;  // receives the queued wake-ups
  std::unique_ptr<QTimer> timer_;
  Clock::time_point armedFor_{};  // the time the active timer was started for
};

}  // namespace KivoApp
