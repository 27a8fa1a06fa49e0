/*
 * Runs one state stream by hand on a completion queue, since reads issued one at a time let the
 * client stop reading for the stall. The call is started, left alone, drained until a read fails
 * or time runs out, then finished for its status.
 */
#include "tests/e2e/StallingStream.h"

#include <memory>
#include <thread>

#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>

namespace KivoTest {

namespace {

// Bounds how late a stop request is noticed during the stall.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

// Waits for the one operation in flight on `queue`; false when it failed or `limit` passed.
bool complete(grpc::CompletionQueue& queue, std::chrono::milliseconds limit) {
  void* tag = nullptr;
  bool ok = false;
  const auto status = queue.AsyncNext(&tag, &ok, std::chrono::system_clock::now() + limit);
  return status == grpc::CompletionQueue::GOT_EVENT && ok;
}

}  // namespace

std::optional<StallingStream::Outcome> StallingStream::runOnce(kivo::Kivo::Stub& stub,
                                                               std::chrono::milliseconds stall,
                                                               const std::atomic<bool>& stopping) {
  grpc::CompletionQueue queue;
  grpc::ClientContext context;
  auto reader = stub.PrepareAsyncStreamState(&context, kivo::StreamStateRequest(), &queue);
  int tag = 0;
  reader->StartCall(&tag);
  bool started = complete(queue, kDrainLimit);

  const auto resume = std::chrono::steady_clock::now() + stall;
  while (started && !stopping && std::chrono::steady_clock::now() < resume) {
    std::this_thread::sleep_for(kStopPoll);
  }
  // Read once, so that the cancel here and the absent result at the end agree even if the flag
  // changes during the drain.
  const bool stopped = stopping.load();
  if (stopped) {
    context.TryCancel();
  }

  Outcome outcome;
  const auto drainEnd = std::chrono::steady_clock::now() + kDrainLimit;
  kivo::Snapshot snapshot;
  bool ended = !started;
  while (!ended) {
    reader->Read(&snapshot, &tag);
    // Measured against one fixed end, so steady snapshots cannot prolong the drain: after 20 s, 40
    // s are left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        drainEnd - std::chrono::steady_clock::now());
    void* done = nullptr;
    bool ok = false;
    if (queue.AsyncNext(&done, &ok, std::chrono::system_clock::now() + left) !=
        grpc::CompletionQueue::GOT_EVENT) {
      // Still open after the drain: the pet never ended it. Cancel, so Finish reports that.
      context.TryCancel();
      break;
    }
    // A failed read means the stream is over and brought no snapshot.
    ended = !ok;
    outcome.received += ok ? 1 : 0;
  }
  reader->Finish(&outcome.status, &tag);
  complete(queue, kDrainLimit);
  queue.Shutdown();
  void* ignored = nullptr;
  bool ok = false;
  // After a timed-out drain the cancelled read may take the wait above, leaving Finish to complete
  // here. Emptying the queue ensures nothing still writes to these locals.
  while (queue.Next(&ignored, &ok)) {
  }
  if (stopped) {
    return std::nullopt;
  }
  return outcome;
}

}  // namespace KivoTest
