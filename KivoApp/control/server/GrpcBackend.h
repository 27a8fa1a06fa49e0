// The grpc++ half of the control port: a server without listening ports whose generic callback
// service turns every HTTP/2 call into an RpcCall for the one RpcHandler. The front door hands
// it the sockets whose first bytes are the HTTP/2 preface.
// Linking it also sizes grpc++'s own thread pools for a desktop pet (ControlLimits::kGrpcCores).
//
//   auto backend = GrpcBackend::start(handler);
//   if (backend) backend.value()->adopt(fd);
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "KivoApp/control/RpcCall.h"
#include "KivoApp/control/server/OpenCalls.h"
#include "KivoApp/model/Result.h"

namespace grpc {
class Server;
class CallbackGenericService;
}  // namespace grpc

namespace KivoApp {

class GrpcBackend {
 public:
  // Builds and starts the server with the control port's settings (message, stream, frame and
  // keepalive limits, no compression); a Failure when grpc++ refuses to start.
  static Result<std::unique_ptr<GrpcBackend>> start(std::shared_ptr<RpcHandler> handler);

  ~GrpcBackend();
  GrpcBackend(const GrpcBackend&) = delete;
  GrpcBackend& operator=(const GrpcBackend&) = delete;

  // Serves the connected socket `fd` (ownership passes to grpc++). Not after shutdown().
  // Starts the quiet time again: the connection's first call is on its way.
  void adopt(int fd);

  // Since when no call has been open (from the start, or the latest adopt()); empty while one
  // is. May be called from any thread.
  std::optional<OpenCalls::Clock::time_point> quietSince() const;

  // Lets open calls run for up to `grace`, then cancels them (their cancel handlers run) and
  // waits until every call has ended. Blocks; call once, off the event-loop thread.
  void shutdown(std::chrono::steady_clock::duration grace);

 private:
  GrpcBackend(std::shared_ptr<OpenCalls> calls,
              std::unique_ptr<grpc::CallbackGenericService> service,
              std::unique_ptr<grpc::Server> server);

  const std::shared_ptr<OpenCalls> calls_;
  std::unique_ptr<grpc::CallbackGenericService> service_;
  std::unique_ptr<grpc::Server> server_;
};

}  // namespace KivoApp
