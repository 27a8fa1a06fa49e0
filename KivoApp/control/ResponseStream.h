// The typed response side of a server-streaming call: sends messages of one type over an
// RpcCall, with the transport's completion, cancel notice and final status passed through.
//
//   stream->send(snapshot, [stream](bool sent) { if (sent) sendNext(); });
//   stream->finish(RpcStatus::ok());
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "KivoApp/control/RpcCall.h"

namespace KivoApp {

// All members may be called from any thread, as RpcCall's may.
template <class Message>
class ResponseStream {
 public:
  explicit ResponseStream(std::shared_ptr<RpcCall> call) : call_(std::move(call)) {}

  // Encodes and queues one message; `done` runs once with true when the transport took it, or
  // with false when the peer is gone or the call has ended. At most one send may be outstanding.
  void send(const Message& message, std::function<void(bool sent)> done) {
    call_->send(message.SerializeAsString(), std::move(done));
  }

  // Ends the call; only the first status counts.
  void finish(RpcStatus status) { call_->finish(std::move(status)); }

  // Runs `onCancelled` once when the peer cancels or vanishes before finish(), at once when
  // that already happened.
  void setCancelHandler(std::function<void()> onCancelled) {
    call_->setCancelHandler(std::move(onCancelled));
  }

 private:
  std::shared_ptr<RpcCall> call_;
};

}  // namespace KivoApp
