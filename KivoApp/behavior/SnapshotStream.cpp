/*
 * Hands snapshots from a producer to a reader through a backlog guarded by one mutex. Every way of
 * ending, be it cancel(), destruction or a push that finds the reader too far behind, goes through
 * endLocked(), which empties the backlog, so a reader gets no leftovers afterwards. Callbacks are
 * moved out of the members under the lock and run after its release, so one that calls back into
 * the stream does not deadlock on the mutex.
 */
#include "KivoApp/behavior/SnapshotStream.h"

#include <utility>

namespace KivoApp {

SnapshotStream::SnapshotStream(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {}

SnapshotStream::~SnapshotStream() {
  std::function<void()> onEnd;
  {
    std::lock_guard lock(mutex_);
    if (!endReason_) {
      // The reader is gone, so its ready callback has no one left to wake.
      onEnd = endLocked(EndReason::cancelled).onEnd;
    }
  }
  if (onEnd) {
    onEnd();
  }
}

bool SnapshotStream::push(std::shared_ptr<const PetSnapshot> snapshot,
                          MainLoop::Clock::time_point now) {
  std::function<void()> ready;
  std::function<void()> onEnd;
  bool kept = false;
  {
    std::lock_guard lock(mutex_);
    if (endReason_) {
      return false;
    }
    // The check sees the backlog before this snapshot joins it, so an empty backlog accepts a push
    // however late it comes.
    if (lagsTooFarLocked(now)) {
      EndActions actions = endLocked(EndReason::backlogLimit);
      ready = std::move(actions.ready);
      onEnd = std::move(actions.onEnd);
    } else {
      backlog_.push_back({.snapshot = std::move(snapshot), .at = now});
      ready = std::exchange(ready_, nullptr);
      kept = true;
    }
  }
  arrived_.notify_all();
  if (ready) {
    ready();
  }
  if (onEnd) {
    onEnd();
  }
  return kept;
}

std::optional<PetSnapshot> SnapshotStream::tryPop() {
  std::shared_ptr<const PetSnapshot> front;
  {
    std::lock_guard lock(mutex_);
    if (backlog_.empty()) {
      return std::nullopt;
    }
    front = popLocked();
  }
  return *front;  // copied outside the lock: a bubble text may be long
}

std::optional<PetSnapshot> SnapshotStream::next() {
  std::shared_ptr<const PetSnapshot> front;
  {
    std::unique_lock lock(mutex_);
    // The predicate is tested again after a wake-up, so a spurious one, or another reader taking
    // the snapshot first, just goes back to waiting.
    arrived_.wait(lock, [this] { return !backlog_.empty() || endReason_; });
    if (backlog_.empty()) {
      return std::nullopt;
    }
    front = popLocked();
  }
  return *front;
}

void SnapshotStream::notifyWhenReady(std::function<void()> ready) {
  {
    std::lock_guard lock(mutex_);
    // Checking and arming under one lock leaves no gap in which a push or an end could go
    // unnoticed.
    if (backlog_.empty() && !endReason_) {
      ready_ = std::move(ready);
      return;
    }
  }
  if (ready) {
    ready();
  }
}

void SnapshotStream::cancel() {
  EndActions actions;
  {
    std::lock_guard lock(mutex_);
    if (endReason_) {
      return;
    }
    actions = endLocked(EndReason::cancelled);
  }
  arrived_.notify_all();
  if (actions.ready) {
    actions.ready();
  }
  if (actions.onEnd) {
    actions.onEnd();
  }
}

std::optional<SnapshotStream::EndReason> SnapshotStream::endReason() const {
  std::lock_guard lock(mutex_);
  return endReason_;
}

SnapshotStream::EndActions SnapshotStream::endLocked(EndReason reason) {
  endReason_ = reason;
  backlog_.clear();
  return {.ready = std::exchange(ready_, nullptr), .onEnd = std::exchange(onEnd_, nullptr)};
}

std::shared_ptr<const PetSnapshot> SnapshotStream::popLocked() {
  std::shared_ptr<const PetSnapshot> front = std::move(backlog_.front().snapshot);
  backlog_.pop_front();
  return front;
}

bool SnapshotStream::lagsTooFarLocked(MainLoop::Clock::time_point now) const {
  // With 10,000 waiting, the next push ends the stream; a front entry aged exactly 10 s still
  // passes, as the time test is strict.
  return backlog_.size() >= kMaxLagSnapshots ||
         (!backlog_.empty() && now - backlog_.front().at > kMaxLagTime);
}

}  // namespace KivoApp
