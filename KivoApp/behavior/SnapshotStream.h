// One state stream of the pet: the controller fills it on the main thread with every broadcast
// snapshot, and a reader on any thread drains it, blocking or asynchronously, until it ends.
//
//   auto stream = controller->stateUpdates();
//   while (auto snapshot = stream->next()) show(*snapshot);  // the current snapshot comes first
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/model/PetSnapshot.h"

namespace KivoApp {

// Thread-safe: push() on the producer's thread, every other call on any thread. Snapshots are
// kept in order until read. The reader lags by the snapshots it has not taken yet: one that lags
// by more than kMaxLagSnapshots, or whose oldest untaken snapshot has waited longer than
// kMaxLagTime, loses the backlog and sees the stream end with EndReason::backlogLimit; it may
// subscribe again. A burst of any size that the reader takes in time ends nothing. Destroying
// the stream ends it (cancelled).
class SnapshotStream {
 public:
  enum class EndReason {
    cancelled,     // the reader ended it (cancel() or release)
    backlogLimit,  // the reader fell too far behind
  };

  // How far, and for how long, a reader may lag. The producer shares one immutable snapshot
  // between all its streams, so together the lagging readers pin at most the snapshots of one
  // kMaxLagTime, and each at most kMaxLagSnapshots of them.
  static constexpr std::size_t kMaxLagSnapshots = 10'000;
  static constexpr std::chrono::seconds kMaxLagTime{10};

  // `onEnd` runs once, on the thread that ends the stream (outside the stream's lock).
  explicit SnapshotStream(std::function<void()> onEnd);
  ~SnapshotStream();
  SnapshotStream(const SnapshotStream&) = delete;
  SnapshotStream& operator=(const SnapshotStream&) = delete;

  // Producer side: appends `snapshot`, published at `now` (MainLoop::now()), and wakes the
  // reader. Returns false, keeping nothing, once the stream has ended; ends it (backlogLimit)
  // instead when the reader would lag past a limit.
  bool push(std::shared_ptr<const PetSnapshot> snapshot, MainLoop::Clock::time_point now);

  // The oldest unread snapshot, else absent (nothing waiting, or ended: see endReason()).
  std::optional<PetSnapshot> tryPop();

  // Blocks until a snapshot waits and returns it; absent once the stream has ended.
  std::optional<PetSnapshot> next();

  // For readers that must not block: calls `ready` once, as soon as a snapshot waits or the
  // stream has ended, before returning when that is already so, else on the thread that pushes
  // (the main thread, inside a broadcast: keep it short, e.g. post to the reader's own thread)
  // or ends. Replaces a `ready` armed earlier that has not run. Not called from the destructor.
  void notifyWhenReady(std::function<void()> ready);

  // Ends the stream from the reader's side and discards the backlog; no-op once ended.
  void cancel();

  // Absent while the stream is open.
  std::optional<EndReason> endReason() const;

 private:
  // Marks the stream ended (the lock held) and hands back what must run outside the lock.
  struct EndActions {
    std::function<void()> ready;
    std::function<void()> onEnd;
  };
  EndActions endLocked(EndReason reason);
  // Takes the oldest untaken snapshot (the lock held); the backlog must not be empty.
  std::shared_ptr<const PetSnapshot> popLocked();
  bool lagsTooFarLocked(MainLoop::Clock::time_point now) const;

  struct Pushed {
    std::shared_ptr<const PetSnapshot> snapshot;
    MainLoop::Clock::time_point at;
  };

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Pushed> backlog_;
  std::optional<EndReason> endReason_;
  std::function<void()> ready_;
  std::function<void()> onEnd_;
};

}  // namespace KivoApp
