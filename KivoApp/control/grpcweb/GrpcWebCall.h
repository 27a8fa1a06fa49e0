// One gRPC-Web call as an RpcCall. Every member may be called from any thread; the work is
// posted to the event-loop thread, where the session that owns the connection writes it.
//
//   auto call = std::make_shared<GrpcWebCall>(executor, session, "/kivo.Kivo/Ping");
//   handler->handle(call, requestBytes);
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "KivoApp/control/RpcCall.h"

namespace KivoApp {

class GrpcWebSession;

class GrpcWebCall final : public RpcCall, public std::enable_shared_from_this<GrpcWebCall> {
 public:
  GrpcWebCall(boost::asio::any_io_executor executor, std::weak_ptr<GrpcWebSession> session,
              std::string method);

  const std::string& method() const override { return method_; }
  void send(std::string message, std::function<void(bool sent)> done) override;
  void finish(RpcStatus status) override;
  void reply(std::string message) override;
  void setCancelHandler(std::function<void()> onCancelled) override;

  // Event-loop thread: the connection went away before finish(); runs the cancel handler.
  void cancel();

 private:
  const boost::asio::any_io_executor executor_;
  const std::weak_ptr<GrpcWebSession> session_;
  const std::string method_;
  // Event-loop thread only.
  bool finished_ = false;
  bool cancelled_ = false;
  std::function<void()> onCancelled_;
};

}  // namespace KivoApp
