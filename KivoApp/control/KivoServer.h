// The local control endpoint: one TCP port that serves gRPC over HTTP/2 (through a grpc++
// server) and gRPC-Web over HTTP/1.1, every call going to one RpcHandler. One event-loop thread
// resolves, binds, accepts and tells the two protocols apart; the grpc++ server starts with an
// HTTP/2 connection and stops again, with its threads, once no gRPC call has been open for a while.
//
//   KivoServer server(service, "127.0.0.1", 50519, Log::shared());
//   server.start();  // logs "grpc server listening on 127.0.0.1:50519" once bound
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "KivoApp/control/RpcCall.h"
#include "KivoApp/control/server/ControlLimits.h"
#include "KivoApp/model/Log.h"

namespace KivoApp {

// start(), stop() and the destructor belong to one thread (the main thread in the application);
// boundPort() and waitUntilStarted() may be called from any thread.
class KivoServer {
 public:
  struct Settings {
    // A connection that sends nothing or part of a request for this long is closed; over HTTP/2,
    // one without an open call (GOAWAY first).
    std::chrono::steady_clock::duration idleTimeout = ControlLimits::kIdleTimeout;
    // A gRPC-Web reply write that has not completed for this long closes its connection.
    std::chrono::steady_clock::duration writeDeadline = ControlLimits::kWriteDeadline;
    // Once no gRPC call has been open for this long, the grpc++ server stops (its connections
    // get GOAWAY, so clients connect again for their next call); the next HTTP/2 connection
    // starts a new one.
    std::chrono::steady_clock::duration grpcQuietTimeout = ControlLimits::kGrpcQuietTimeout;
    // An HTTP/2 header block still open after this long closes its connection.
    std::chrono::steady_clock::duration headerBlockTimeout = ControlLimits::kHeaderBlockTimeout;
    // Most connections held open at once; empty: the cap that fits the descriptor limit at
    // start() (ConnectionRoster).
    std::optional<std::size_t> maxConnections = std::nullopt;
  };

  // Stores the arguments; nothing runs before start(). `port` is used unchanged: one outside
  // 0...65535 fails the bind, it is never narrowed.
  KivoServer(std::shared_ptr<RpcHandler> handler, std::string host, std::int64_t port, Log& log,
             Settings settings);
  KivoServer(std::shared_ptr<RpcHandler> handler, std::string host, std::int64_t port, Log& log)
      : KivoServer(std::move(handler), std::move(host), port, log, Settings{}) {}

  // Stops the server if that has not happened and waits until the shutdown has finished: every
  // open call ended, the event-loop thread joined.
  ~KivoServer();
  KivoServer(const KivoServer&) = delete;
  KivoServer& operator=(const KivoServer&) = delete;

  const std::string& host() const { return host_; }
  std::int64_t port() const { return port_; }

  // Returns at once; the event-loop thread resolves the host, binds the first address and
  // listens, then logs "grpc server listening on HOST:PORT" (the port actually bound), or logs
  // "grpc server stopped: " and a description when that fails. Call once.
  void start();

  // Returns at once. In the background: no new connections, every open call cancelled (open
  // grpc++ calls get kShutdownGrace first), a quiet stop of grpc++ still running waited for, the
  // event-loop thread joined. Nothing is logged.
  // A bind that completes after stop() is closed at once.
  void stop();

  // The port the server listens on; empty before the bind, after a failed one and after stop().
  std::optional<int> boundPort() const;

  // Blocks until the start task has bound (returns the port) or failed (empty), at most
  // `timeout`.
  std::optional<int> waitUntilStarted(std::chrono::milliseconds timeout) const;

 private:
  struct Engine;

  const std::shared_ptr<RpcHandler> handler_;
  const std::string host_;
  const std::int64_t port_;
  Log& log_;
  const Settings settings_;
  std::shared_ptr<Engine> engine_;
  std::thread stopper_;
};

}  // namespace KivoApp
