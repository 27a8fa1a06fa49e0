// One state stream of the pet: the controller fills it on the main thread with every broadcast
// snapshot, and a reader on any thread drains it, blocking or asynchronously, until it ends.
//
//   auto stream = controller->stateUpdates();
//   while (auto snapshot = stream->next()) show(*snapshot);  // the current snapshot comes first
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "KivoApp/model/PetSnapshot.h"

namespace KivoApp {

// Thread-safe: push() on the producer's thread, every other call on any thread. Snapshots are
// kept in order until read, but a reader that falls so far behind that the backlog passes
// kMaxBacklogSnapshots or kMaxBacklogBytes loses the backlog and sees the stream end with
// EndReason::backlogLimit; it may subscribe again. Destroying the stream ends it (cancelled).
class SnapshotStream {
 public:
  enum class EndReason {
    cancelled,     // the reader ended it (cancel() or release)
    backlogLimit,  // the reader fell too far behind
  };

  // The most snapshots, and the most snapshot bytes (see byteSize), a stream keeps unread.
  static constexpr std::size_t kMaxBacklogSnapshots = 10'000;
  static constexpr std::size_t kMaxBacklogBytes = std::size_t{64} << 20;

  // `onEnd` runs once, on the thread that ends the stream (outside the stream's lock).
  explicit SnapshotStream(std::function<void()> onEnd);
  ~SnapshotStream();
  SnapshotStream(const SnapshotStream&) = delete;
  SnapshotStream& operator=(const SnapshotStream&) = delete;

  // Producer side: appends `snapshot` and wakes the reader. Returns false, keeping nothing, once
  // the stream has ended; ends it (backlogLimit) when the backlog would pass a limit.
  bool push(std::shared_ptr<const PetSnapshot> snapshot);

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

  // What a snapshot counts against kMaxBacklogBytes: the record and the bytes of its texts.
  static std::size_t byteSize(const PetSnapshot& snapshot);

 private:
  // Marks the stream ended (the lock held) and hands back what must run outside the lock.
  struct EndActions {
    std::function<void()> ready;
    std::function<void()> onEnd;
  };
  EndActions endLocked(EndReason reason);

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::shared_ptr<const PetSnapshot>> backlog_;
  std::size_t backlogBytes_ = 0;
  std::optional<EndReason> endReason_;
  std::function<void()> ready_;
  std::function<void()> onEnd_;
};

}  // namespace KivoApp
