// The due-ordered task queue behind the MainLoop implementations: tasks run in due-time order,
// ties in the order they were added, and a task whose Timer was cancelled is dropped unrun.
//
//   queue.push(loop.now() + MainLoop::delayFor(0.5), task, cancelledFlag);
//   while (auto due = queue.takeDue(end)) due->task();
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "KivoApp/behavior/MainLoop.h"

namespace KivoApp {

// Not thread-safe: the owning loop serialises every call (with a mutex where posts come from
// other threads). Cancelled flags are read by whoever calls nextDue() or takeDue().
class TaskQueue {
 public:
  using Clock = MainLoop::Clock;

  struct DueTask {
    Clock::time_point due;
    std::function<void()> task;
  };

  // Adds `task`, due at `due`. A `cancelled` flag (a Timer's) that is set before the task is
  // taken drops it; without a flag the task cannot be cancelled (a post). A task may also wait
  // `slack` past its due time (see nextDeadline()).
  void push(Clock::time_point due, std::function<void()> task,
            std::shared_ptr<bool> cancelled = nullptr,
            Clock::duration slack = Clock::duration::zero());

  // The due time of the earliest task that is still live, else absent.
  std::optional<Clock::time_point> nextDue();

  // The latest time a loop may wake to keep every live task within its slack: the earliest
  // due time plus slack among them; absent when nothing waits.
  std::optional<Clock::time_point> nextDeadline();

  // Removes and returns the earliest live task due at or before `limit`, else absent.
  std::optional<DueTask> takeDue(Clock::time_point limit);

  // Timers (tasks added with a flag) that are neither cancelled nor taken.
  std::size_t liveTimers() const;

 private:
  // Cancelled timers stay queued until they come to the front, or until the queue has grown
  // past this many entries since the last sweep; then they are swept out at once.
  static constexpr std::size_t kFirstSweepSize = 256;

  struct Entry {
    std::function<void()> task;
    std::shared_ptr<bool> cancelled;
    Clock::duration slack;

    bool isCancelled() const { return cancelled && *cancelled; }
  };
  using Key = std::pair<Clock::time_point, uint64_t>;

  void dropCancelledFront();
  void sweepWhenLarge();

  std::map<Key, Entry> entries_;
  uint64_t nextSequence_ = 0;
  std::size_t sweepSize_ = kFirstSweepSize;
};

}  // namespace KivoApp
