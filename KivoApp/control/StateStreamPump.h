// Carries one StreamState call: subscribes to the controller's state updates on the main
// thread and moves each snapshot to the call's response stream, one send at a time, until the
// peer goes away (cancel notice or failed send) or the reader lags past the stream's limits,
// which also counts a snapshot whose send the transport has not completed for
// SnapshotStream::kMaxLagTime (looked at once per that time, so at most twice as long), even
// when no newer snapshot comes. A new snapshot is sent from the send executor, never from the
// main thread.
//
//   StateStreamPump::start(controller, loop, sends, log, responseStream);  // keeps itself alive
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "KivoAPI/kivo.pb.h"
#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/SnapshotStream.h"
#include "KivoApp/control/ResponseStream.h"
#include "KivoApp/control/SendExecutor.h"
#include "KivoApp/model/Log.h"

namespace KivoApp {

// Thread-safe: driven by the main thread (subscription, new snapshots), the send executor and
// the transport's threads (send completions, cancel). Owned by the callbacks it has armed; it is
// released once the call has ended and the last of them has run.
class StateStreamPump : public std::enable_shared_from_this<StateStreamPump> {
 public:
  using Responses = std::shared_ptr<ResponseStream<kivo::Snapshot>>;

  static constexpr std::string_view kSubscribedLine = "streamState client subscribed";
  static constexpr std::string_view kUnsubscribedLine = "streamState client unsubscribed";
  // Ends a state stream whose reader fell too far behind (status 8); the client resubscribes.
  static constexpr std::string_view kBacklogMessage =
      "state stream reader fell too far behind; subscribe again";

  // Logs kSubscribedLine, arms the cancel notice at once and subscribes with a task posted to
  // `loop`.
  static void start(std::shared_ptr<PetController> controller, MainLoop& loop,
                    std::shared_ptr<SendExecutor> sends, Log& log, Responses responses);

  StateStreamPump(MainLoop& loop, std::weak_ptr<SendExecutor> sends, Log& log, Responses responses);

 private:
  enum class Ending { peerGone, backlogLimit };

  void subscribe(PetController& controller);
  // Runs pump() on the send executor; nothing once the executor is gone (the service is).
  void pumpLater();
  // Sends the next snapshot when none is in flight, or waits for one; ends the call when the
  // subscription ended. Overlapping calls (re-entrant, or from another thread) are folded into
  // the running one, so completions that arrive at once neither recurse nor send twice.
  void pump();
  // One step of pump(); false when there is nothing more to do now.
  bool step();
  void sent(bool ok);
  // Main thread: looks at the send numbered `send` after kMaxLagTime; ends the call when it is
  // still in flight, else watches the send then in flight, if any.
  void watchSend(std::uint64_t send);
  void sendDue(std::uint64_t send);
  void end(Ending ending);

  MainLoop& loop_;
  // Weak: the tasks the executor keeps hold this pump.
  const std::weak_ptr<SendExecutor> sends_;
  Log& log_;
  Responses responses_;
  std::mutex mutex_;
  std::shared_ptr<KivoApp::SnapshotStream> subscription_;
  bool sending_ = false;
  std::uint64_t sendsStarted_ = 0;
  bool sendWatched_ = false;
  bool ended_ = false;
  bool pumping_ = false;
  bool pumpAgain_ = false;
};

}  // namespace KivoApp
