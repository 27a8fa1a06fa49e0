#include "KivoApp/control/StateStreamPump.h"

#include <string>
#include <utility>

#include "KivoApp/control/KivoMapping.h"

namespace KivoApp {

void StateStreamPump::start(std::shared_ptr<PetController> controller, MainLoop& loop,
                            std::shared_ptr<SendExecutor> sends, Log& log, Responses responses) {
  log.info(kSubscribedLine);
  auto pump = std::make_shared<StateStreamPump>(loop, std::move(sends), log, std::move(responses));
  pump->responses_->setCancelHandler([pump] { pump->end(Ending::peerGone); });
  loop.post([pump, controller = std::move(controller)] { pump->subscribe(*controller); });
}

StateStreamPump::StateStreamPump(MainLoop& loop, std::weak_ptr<SendExecutor> sends, Log& log,
                                 Responses responses)
    : loop_(loop), sends_(std::move(sends)), log_(log), responses_(std::move(responses)) {}

void StateStreamPump::subscribe(PetController& controller) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) {
      return;  // the peer left before the subscription was made
    }
    subscription_ = controller.stateUpdates();
  }
  pumpLater();
}

void StateStreamPump::pumpLater() {
  if (const auto sends = sends_.lock()) {
    sends->post([self = shared_from_this()] { self->pump(); });
  }
}

void StateStreamPump::pump() {
  {
    std::lock_guard lock(mutex_);
    if (pumping_) {
      pumpAgain_ = true;
      return;
    }
    pumping_ = true;
  }
  for (;;) {
    const bool more = step();
    std::lock_guard lock(mutex_);
    if (!more && !pumpAgain_) {
      pumping_ = false;
      return;
    }
    pumpAgain_ = false;
  }
}

bool StateStreamPump::step() {
  std::shared_ptr<KivoApp::SnapshotStream> subscription;
  {
    std::lock_guard lock(mutex_);
    if (ended_ || !subscription_) {
      return false;
    }
    subscription = subscription_;
  }
  if (subscription->endReason() == KivoApp::SnapshotStream::EndReason::backlogLimit) {
    end(Ending::backlogLimit);
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    if (sending_) {
      return false;  // the completion pumps again
    }
  }
  std::optional<PetSnapshot> snapshot = subscription->tryPop();
  if (!snapshot) {
    // Runs at once when a snapshot arrived or the stream ended meanwhile, else inside the
    // broadcast on the main thread, which only hands the send over.
    subscription->notifyWhenReady([self = shared_from_this()] { self->pumpLater(); });
    return false;
  }
  std::uint64_t send = 0;
  bool watch = false;
  {
    std::lock_guard lock(mutex_);
    sending_ = true;
    send = ++sendsStarted_;
    watch = !sendWatched_;
    sendWatched_ = true;
  }
  if (watch && !sends_.expired()) {  // the loop outlives the service, which owns the executor
    loop_.post([self = shared_from_this(), send] { self->watchSend(send); });
  }
  responses_->send(KivoMapping::toProtoSnapshot(*snapshot),
                   [self = shared_from_this()](bool ok) { self->sent(ok); });
  return true;
}

void StateStreamPump::sent(bool ok) {
  {
    std::lock_guard lock(mutex_);
    sending_ = false;
  }
  if (!ok) {
    // The service never ends the call while a send is out, so the peer is gone; which of
    // the failed send and the cancel notice comes first is the transport's business.
    end(Ending::peerGone);
    return;
  }
  pump();
}

void StateStreamPump::watchSend(std::uint64_t send) {
  // The timer handle lives in the task it schedules, so it ends when the task has run; the task
  // holds the pump weakly, as the call's own holders decide how long it lives.
  auto timer = std::make_shared<Timer>();
  *timer = loop_.after(std::chrono::duration<double>(SnapshotStream::kMaxLagTime).count(),
                       [timer, weak = weak_from_this(), send] {
                         if (const auto self = weak.lock()) {
                           self->sendDue(send);
                         }
                       });
}

void StateStreamPump::sendDue(std::uint64_t send) {
  std::uint64_t inFlight = 0;
  {
    std::lock_guard lock(mutex_);
    if (ended_ || !sending_) {
      sendWatched_ = false;
      return;
    }
    inFlight = sendsStarted_;
  }
  if (inFlight == send) {
    end(Ending::backlogLimit);  // the reader has not taken this snapshot for the whole limit
  } else {
    watchSend(inFlight);
  }
}

void StateStreamPump::end(Ending ending) {
  std::shared_ptr<KivoApp::SnapshotStream> subscription;
  {
    std::lock_guard lock(mutex_);
    if (ended_) {
      return;
    }
    ended_ = true;
    subscription = std::move(subscription_);
  }
  if (ending == Ending::peerGone) {
    log_.info(kUnsubscribedLine);
  }
  if (subscription) {
    subscription->cancel();  // the controller drops the registration on its next turn
  }
  // Drops the cancel notice, which holds this pump; it may already have run.
  responses_->setCancelHandler([] {});
  switch (ending) {
    case Ending::peerGone:
      responses_->finish({RpcStatus::kCancelled, "cancelled"});
      break;
    case Ending::backlogLimit:
      responses_->finish({RpcStatus::kResourceExhausted, std::string(kBacklogMessage)});
      break;
  }
}

}  // namespace KivoApp
