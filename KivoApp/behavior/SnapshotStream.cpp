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

std::size_t SnapshotStream::byteSize(const PetSnapshot& snapshot) {
  return sizeof(PetSnapshot) + snapshot.appearance.size() + snapshot.bubbleText.size() +
         snapshot.activeAnimation.size() + (snapshot.task ? snapshot.task->name.size() : 0);
}

bool SnapshotStream::push(std::shared_ptr<const PetSnapshot> snapshot) {
  const std::size_t bytes = byteSize(*snapshot);
  std::function<void()> ready;
  std::function<void()> onEnd;
  bool kept = false;
  {
    std::lock_guard lock(mutex_);
    if (endReason_) {
      return false;
    }
    if (backlog_.size() + 1 > kMaxBacklogSnapshots || backlogBytes_ + bytes > kMaxBacklogBytes) {
      EndActions actions = endLocked(EndReason::backlogLimit);
      ready = std::move(actions.ready);
      onEnd = std::move(actions.onEnd);
    } else {
      backlog_.push_back(std::move(snapshot));
      backlogBytes_ += bytes;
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
    front = std::move(backlog_.front());
    backlog_.pop_front();
    backlogBytes_ -= byteSize(*front);
  }
  return *front;  // copied outside the lock: a bubble text may be long
}

std::optional<PetSnapshot> SnapshotStream::next() {
  std::shared_ptr<const PetSnapshot> front;
  {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !backlog_.empty() || endReason_; });
    if (backlog_.empty()) {
      return std::nullopt;
    }
    front = std::move(backlog_.front());
    backlog_.pop_front();
    backlogBytes_ -= byteSize(*front);
  }
  return *front;
}

void SnapshotStream::notifyWhenReady(std::function<void()> ready) {
  {
    std::lock_guard lock(mutex_);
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
  backlogBytes_ = 0;
  return {.ready = std::exchange(ready_, nullptr), .onEnd = std::exchange(onEnd_, nullptr)};
}

}  // namespace KivoApp
