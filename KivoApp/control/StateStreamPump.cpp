#include "KivoApp/control/StateStreamPump.h"

#include <string>
#include <utility>

#include "KivoApp/control/KivoMapping.h"

namespace KivoApp {

void StateStreamPump::start(std::shared_ptr<PetController> controller, MainLoop& loop,
                            std::shared_ptr<SendExecutor> sends, Log& log, Responses responses) {
  log.info(kSubscribedLine);
  auto pump = std::make_shared<StateStreamPump>(std::move(sends), log, std::move(responses));
  pump->responses_->setCancelHandler([pump] { pump->end(Ending::peerGone); });
  loop.post([pump, controller = std::move(controller)] { pump->subscribe(*controller); });
}

StateStreamPump::StateStreamPump(std::weak_ptr<SendExecutor> sends, Log& log, Responses responses)
    : sends_(std::move(sends)), log_(log), responses_(std::move(responses)) {}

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
  {
    std::lock_guard lock(mutex_);
    sending_ = true;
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
