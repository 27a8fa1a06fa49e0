// One HTTP/2 call of the control port as an RpcCall: a grpc++ generic callback reactor reads the
// single request message, hands it to the RpcHandler and carries its replies and status back.
//
//   grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* c) override {
//     return GrpcCall::createReactor(c, handler_);
//   }
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <grpcpp/generic/async_generic_service.h>

#include "KivoApp/control/RpcCall.h"
#include "KivoApp/control/server/OpenCalls.h"

namespace KivoApp {

class GrpcCallReactor;

class GrpcCall final : public RpcCall {
 public:
  // A reactor that owns itself (grpc++ deletes nothing; it ends in OnDone) and the call, and
  // counts in `calls` until it is gone.
  static grpc::ServerGenericBidiReactor* createReactor(grpc::GenericCallbackServerContext* context,
                                                       std::shared_ptr<RpcHandler> handler,
                                                       std::shared_ptr<OpenCalls> calls);

  GrpcCall(GrpcCallReactor* reactor, std::string method);

  const std::string& method() const override { return method_; }
  void send(std::string message, std::function<void(bool sent)> done) override;
  void finish(RpcStatus status) override;
  void reply(std::string message) override;  // one write-and-finish batch
  void setCancelHandler(std::function<void()> onCancelled) override;

  // Reactor events (grpc++ threads).
  void writeDone(bool ok);
  void cancelled();
  void reactorDone();

 private:
  const std::string method_;
  std::mutex mutex_;
  // Valid until finish() has handed the status to grpc++; grpc++ keeps the reactor alive
  // until then, so calls into it happen under mutex_ and only before finished_.
  GrpcCallReactor* reactor_;
  bool finished_ = false;
  bool cancelled_ = false;
  std::function<void(bool)> pendingSend_;
  std::function<void()> onCancelled_;
};

}  // namespace KivoApp
