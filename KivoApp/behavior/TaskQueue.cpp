/*
 * Keeps tasks in a map keyed by due time and sequence number, so the first entry is the next to
 * run. Cancelling only sets a shared flag; flagged entries are erased once they reach the front,
 * or in a sweep made by push().
 */
#include "KivoApp/behavior/TaskQueue.h"

#include <algorithm>

namespace KivoApp {

void TaskQueue::push(Clock::time_point due, std::function<void()> task,
                     std::shared_ptr<bool> cancelled, Clock::duration slack) {
  sweepWhenLarge();
  // Negative slack is raised to zero; otherwise an entry behind the one where nextDeadline() stops
  // could have an earlier deadline.
  entries_.emplace(Key{due, nextSequence_++},
                   Entry{std::move(task), std::move(cancelled), std::max(slack, slack.zero())});
}

std::optional<TaskQueue::Clock::time_point> TaskQueue::nextDue() {
  dropCancelledFront();
  if (entries_.empty()) {
    return std::nullopt;
  }
  return entries_.begin()->first.first;
}

std::optional<TaskQueue::Clock::time_point> TaskQueue::nextDeadline() {
  dropCancelledFront();
  std::optional<Clock::time_point> deadline;
  // Entries are in due order: once one without slack is reached, none after it can be
  // earlier, so the scan passes only the (few) tasks with slack due before it.
  for (const auto& [key, entry] : entries_) {
    if (entry.isCancelled()) {
      continue;
    }
    // Due 10 with slack 5 gives 15; a following entry due 12 without slack lowers the deadline to
    // 12 and ends the scan.
    const Clock::time_point latest = key.first + entry.slack;
    if (!deadline || latest < *deadline) {
      deadline = latest;
    }
    if (entry.slack == entry.slack.zero()) {
      break;
    }
  }
  return deadline;
}

std::optional<TaskQueue::DueTask> TaskQueue::takeDue(Clock::time_point limit) {
  dropCancelledFront();
  if (entries_.empty() || entries_.begin()->first.first > limit) {
    return std::nullopt;
  }
  auto node = entries_.extract(entries_.begin());
  return DueTask{node.key().first, std::move(node.mapped().task)};
}

std::size_t TaskQueue::liveTimers() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(),
                    [](const auto& e) { return e.second.cancelled && !*e.second.cancelled; }));
}

void TaskQueue::dropCancelledFront() {
  while (!entries_.empty() && entries_.begin()->second.isCancelled()) {
    entries_.erase(entries_.begin());
  }
}

void TaskQueue::sweepWhenLarge() {
  if (entries_.size() < sweepSize_) {
    return;
  }
  std::erase_if(entries_, [](const auto& e) { return e.second.isCancelled(); });
  // With 300 entries left, the next sweep waits for 600, so a queue of live tasks is not rescanned
  // on every push.
  sweepSize_ = std::max(kFirstSweepSize, 2 * entries_.size());
}

}  // namespace KivoApp
