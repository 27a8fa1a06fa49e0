// The transport-neutral shape of one control call. The gRPC (HTTP/2) and gRPC-Web (HTTP/1.1)
// adapters turn each incoming call into an RpcCall and hand it, with the decoded-from-frame
// request bytes, to one RpcHandler (the control service's routing), which answers through it.
//
//   void handle(std::shared_ptr<RpcCall> call, std::string request) override {
//     call->send(reply.SerializeAsString(), [call](bool) { call->finish(RpcStatus::ok()); });
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace KivoApp {

// A gRPC status: code 0 is OK; the message travels in grpc-message.
struct RpcStatus {
  int code = 0;
  std::string message;

  static RpcStatus ok() { return {}; }

  static constexpr int kCancelled = 1;
  static constexpr int kResourceExhausted = 8;
  static constexpr int kUnimplemented = 12;
  static constexpr int kInternal = 13;
  static constexpr int kUnavailable = 14;
};

// One call in progress. All members may be called from any thread.
class RpcCall {
 public:
  virtual ~RpcCall() = default;

  // The request path exactly as the client sent it, e.g. "/kivo.Kivo/GetState".
  virtual const std::string& method() const = 0;

  // Queues one reply message (serialised protobuf, unframed). `sent` runs once the transport
  // has taken it (flow control: a slow reader delays it) with true, or with false when the
  // peer is gone or the call has ended. At most one send may be outstanding.
  virtual void send(std::string message, std::function<void(bool sent)> done) = 0;

  // Ends the call with `status`; later sends fail. Only the first finish counts.
  virtual void finish(RpcStatus status) = 0;

  // The whole answer of a unary call: one message, then OK, handed to the peer together where
  // the transport can. Ignored once the call has ended.
  virtual void reply(std::string message) = 0;

  // Runs `onCancelled` once when the peer cancels, disconnects or the server shuts down
  // before finish(); at once if that already happened. Replaces an earlier callback.
  virtual void setCancelHandler(std::function<void()> onCancelled) = 0;
};

// Receives every call of the control port. Called on the transport's thread; must not block.
class RpcHandler {
 public:
  virtual ~RpcHandler() = default;
  virtual void handle(std::shared_ptr<RpcCall> call, std::string request) = 0;
};

}  // namespace KivoApp
