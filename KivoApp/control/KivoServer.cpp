#include "KivoApp/control/KivoServer.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <malloc.h>
#include <pthread.h>

#include "KivoApp/control/grpcweb/GrpcWebSession.h"
#include "KivoApp/control/server/ConnectionRoster.h"
#include "KivoApp/control/server/ConnectionSniffer.h"
#include "KivoApp/control/server/GrpcBackend.h"
#include "KivoApp/control/server/Http2Relay.h"
#include "KivoApp/control/server/ListenAddress.h"
#include "KivoApp/control/server/OpenCalls.h"

namespace KivoApp {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr const char* kListeningLine = "grpc server listening on ";
constexpr const char* kStoppedLine = "grpc server stopped: ";
// Pause before accepting again after an accept failure that closing an idle connection of ours
// does not mend.
constexpr std::chrono::milliseconds kAcceptRetryPause{50};
// While a flood of connections ends, how often the front door looks whether it has.
constexpr std::chrono::seconds kFloodCheckInterval{1};

// Hands the heap's free pages back to the system, from every arena: the threads that served a
// flood or grpc++ keep what they freed otherwise.
void returnFreeMemory() {
  ::malloc_trim(0);
}

}  // namespace

// Everything the event-loop thread works on. Members marked "loop" are touched only there.
struct KivoServer::Engine : std::enable_shared_from_this<Engine> {
  Engine(std::shared_ptr<RpcHandler> handler, std::string host, std::int64_t port, Log& log,
         Settings settings)
      : handler(std::move(handler)),
        host(std::move(host)),
        port(port),
        log(log),
        settings(settings),
        connections(settings.maxConnections.value_or(ConnectionRoster::capForDescriptorLimit())) {}

  void begin();
  void onResolved(const boost::system::error_code& error,
                  const tcp::resolver::results_type& results);
  void accept();
  void onAccepted(tcp::socket socket);
  void watchFlood();
  void dispatch(tcp::socket socket, ConnectionSniffer::Protocol protocol);
  void serveHttp2(tcp::socket socket);
  bool startGrpc();
  void watchGrpcQuiet();
  void retireGrpc();
  void fail(const std::string& description);
  void closeAll();
  void shutDown();
  void reportStarted(std::optional<int> bound);

  const std::shared_ptr<RpcHandler> handler;
  const std::string host;
  const std::int64_t port;
  Log& log;
  const Settings settings;

  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  tcp::resolver resolver{io};          // loop
  tcp::acceptor acceptor{io};          // loop
  asio::steady_timer acceptPause{io};  // loop
  std::unique_ptr<GrpcBackend> grpc;   // loop, then the stopper
  bool grpcFailed = false;             // loop
  asio::steady_timer grpcQuiet{io};    // loop
  std::thread grpcRetirer;             // loop, then the stopper
  ConnectionRoster connections;        // loop
  asio::steady_timer floodCheck{io};   // loop
  std::size_t floodPeak = 0;           // loop; 0: no flood under way
  bool stopping = false;               // loop
  std::thread thread;
  std::promise<void> loopDone;
  std::future<void> loopFinished = loopDone.get_future();

  mutable std::mutex mutex;
  mutable std::condition_variable startedChanged;
  bool started = false;          // mutex
  std::optional<int> boundPort;  // mutex
};

void KivoServer::Engine::begin() {
  if (stopping) {
    return;
  }
  const auto checkedPort = ListenAddress::checkedPort(port);
  if (!checkedPort) {
    fail(checkedPort.error());
    return;
  }
  if (host.empty()) {
    fail("cannot resolve host '': the host name is empty");
    return;
  }
  resolver.async_resolve(host, std::to_string(checkedPort.value()), tcp::resolver::numeric_service,
                         [self = shared_from_this()](const boost::system::error_code& error,
                                                     const tcp::resolver::results_type& results) {
                           self->onResolved(error, results);
                         });
}

void KivoServer::Engine::onResolved(const boost::system::error_code& error,
                                    const tcp::resolver::results_type& results) {
  if (stopping) {
    return;  // stop() came first: bind nothing
  }
  if (error || results.empty()) {
    fail("cannot resolve host '" + host +
         "': " + (error ? error.message() : std::string("no address")));
    return;
  }
  const tcp::endpoint endpoint = results.begin()->endpoint();
  const std::string address = ListenAddress::format(endpoint.address().to_string(), port);
  boost::system::error_code bindError;
  acceptor.open(endpoint.protocol(), bindError);
  if (!bindError) {
    acceptor.set_option(tcp::acceptor::reuse_address(true), bindError);
  }
  if (!bindError) {
    acceptor.bind(endpoint, bindError);
  }
  if (!bindError) {
    acceptor.listen(asio::socket_base::max_listen_connections, bindError);
  }
  if (bindError) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    fail("cannot bind " + address + ": " + bindError.message());
    return;
  }
  const int bound = acceptor.local_endpoint().port();
  log.info(kListeningLine + ListenAddress::format(host, bound));
  reportStarted(bound);
  accept();
}

void KivoServer::Engine::accept() {
  acceptor.async_accept(
      [self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
        if (self->stopping || error == asio::error::operation_aborted) {
          return;
        }
        if (error == asio::error::no_descriptors && self->connections.closeOldestIdle()) {
          self->accept();  // the descriptor just freed takes the waiting connection
          return;
        }
        if (error) {
          self->acceptPause.expires_after(kAcceptRetryPause);
          self->acceptPause.async_wait([self](const boost::system::error_code& waitError) {
            if (!waitError && !self->stopping) {
              self->accept();
            }
          });
          return;
        }
        self->onAccepted(std::move(socket));
        self->accept();
      });
}

// At the cap the oldest connections without a request in hand make room for the new one; when
// every connection has one, the new one is closed.
void KivoServer::Engine::onAccepted(tcp::socket socket) {
  if (!connections.makeRoom()) {
    return;
  }
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  auto sniffer = std::make_shared<ConnectionSniffer>(
      std::move(socket), settings.idleTimeout,
      [self = shared_from_this()](tcp::socket sniffed, ConnectionSniffer::Protocol protocol) {
        self->dispatch(std::move(sniffed), protocol);
      });
  connections.add(sniffer, &ConnectionSniffer::cancel);
  sniffer->start();
  if (floodPeak == 0 && connections.open() >= ControlLimits::kFloodConnections) {
    floodPeak = ControlLimits::kFloodConnections;
    watchFlood();
  }
}

// Looks once a second, only after many connections were open at once, until most of them
// have ended; then hands the memory they used back.
void KivoServer::Engine::watchFlood() {
  floodCheck.expires_after(kFloodCheckInterval);
  floodCheck.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (error || self->stopping) {
      return;
    }
    const std::size_t open = self->connections.open();
    self->floodPeak = std::max(self->floodPeak, open);
    if (open > self->floodPeak / ControlLimits::kFloodShrink) {
      self->watchFlood();
      return;
    }
    self->floodPeak = 0;
    returnFreeMemory();
  });
}

void KivoServer::Engine::dispatch(tcp::socket socket, ConnectionSniffer::Protocol protocol) {
  if (stopping) {
    return;
  }
  if (protocol == ConnectionSniffer::Protocol::http2) {
    serveHttp2(std::move(socket));
    return;
  }
  auto session = std::make_shared<GrpcWebSession>(std::move(socket), handler, settings.idleTimeout,
                                                  settings.writeDeadline);
  connections.add(session, &GrpcWebSession::close);
  session->start();
}

void KivoServer::Engine::serveHttp2(tcp::socket socket) {
  const bool starting = !grpc;
  if (!startGrpc()) {
    return;  // the socket closes here
  }
  // grpc++ gets the connection through a relay that bounds what the client may do first.
  auto relay = Http2Relay::open(
      std::move(socket),
      {.idleTimeout = settings.idleTimeout, .headerBlockTimeout = settings.headerBlockTimeout});
  if (!relay) {
    return;  // out of descriptors: the socket closes here
  }
  grpc->adopt(relay.value()->releaseGrpcEnd());
  connections.add(relay.value(), &Http2Relay::close);
  relay.value()->start();
  // The quiet time of a new backend runs from its first connection: building it may take
  // longer than the whole limit.
  if (starting) {
    watchGrpcQuiet();
  }
}

// grpc++ starts with an HTTP/2 connection when it is not running, so that a pet nobody calls
// over gRPC keeps none of its threads and timers. Should it refuse to start, that is logged once
// and every later HTTP/2 connection is closed; gRPC-Web is not affected.
bool KivoServer::Engine::startGrpc() {
  if (grpc || grpcFailed) {
    return grpc != nullptr;
  }
  auto backend = GrpcBackend::start(handler);
  if (!backend) {
    grpcFailed = true;
    log.error(kStoppedLine + backend.error());
    return false;
  }
  grpc = std::move(backend).value();
  return true;
}

// Looks again when the backend could first have been quiet for the whole limit: one wake-up per
// limit, none while nothing changes.
void KivoServer::Engine::watchGrpcQuiet() {
  const std::optional<OpenCalls::Clock::time_point> since = grpc->quietSince();
  const OpenCalls::Clock::time_point now = OpenCalls::Clock::now();
  if (since && now - *since >= settings.grpcQuietTimeout) {
    retireGrpc();
    return;
  }
  grpcQuiet.expires_at(since.value_or(now) + settings.grpcQuietTimeout);
  grpcQuiet.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (!error && !self->stopping && self->grpc) {
      self->watchGrpcQuiet();
    }
  });
}

// Stopping grpc++ blocks (GOAWAY to every connection, the grace for a call that raced the
// decision, joining its threads), so it runs on a thread of its own; an HTTP/2 connection that
// arrives meanwhile starts a new backend.
void KivoServer::Engine::retireGrpc() {
  if (grpcRetirer.joinable()) {
    grpcRetirer.join();  // waits only when the quiet limit is shorter than a shutdown
  }
  grpcRetirer = std::thread([backend = std::move(grpc)]() mutable {
    ::pthread_setname_np(::pthread_self(), "kivo-grpc-quiet");
    backend->shutdown(ControlLimits::kShutdownGrace);
    backend.reset();
    returnFreeMemory();
  });
}

void KivoServer::Engine::fail(const std::string& description) {
  log.error(kStoppedLine + description);
  reportStarted(std::nullopt);
}

void KivoServer::Engine::reportStarted(std::optional<int> bound) {
  std::lock_guard lock(mutex);
  started = true;
  boundPort = bound;
  startedChanged.notify_all();
}

void KivoServer::Engine::closeAll() {
  stopping = true;
  boost::system::error_code ignored;
  resolver.cancel();
  acceptor.close(ignored);
  acceptPause.cancel();
  grpcQuiet.cancel();
  floodCheck.cancel();
  connections.closeAll();
}

void KivoServer::Engine::shutDown() {
  std::promise<void> closed;
  asio::post(io, [this, &closed] {
    closeAll();
    closed.set_value();
  });
  closed.get_future().wait();
  if (grpc) {
    grpc->shutdown(ControlLimits::kShutdownGrace);
  }
  if (grpcRetirer.joinable()) {
    grpcRetirer.join();
  }
  // Every operation was cancelled above, so the loop runs out of work by itself; one that
  // still lingers after the grace is dropped with the loop.
  work.reset();
  if (loopFinished.wait_for(ControlLimits::kShutdownGrace) == std::future_status::timeout) {
    io.stop();
  }
  thread.join();
  grpc.reset();
}

KivoServer::KivoServer(std::shared_ptr<RpcHandler> handler, std::string host, std::int64_t port,
                       Log& log, Settings settings)
    : handler_(std::move(handler)),
      host_(std::move(host)),
      port_(port),
      log_(log),
      settings_(settings) {}

KivoServer::~KivoServer() {
  stop();
  if (stopper_.joinable()) {
    stopper_.join();
  }
}

void KivoServer::start() {
  if (engine_) {
    return;
  }
  engine_ = std::make_shared<Engine>(handler_, host_, port_, log_, settings_);
  engine_->thread = std::thread([engine = engine_.get()] {
    ::pthread_setname_np(::pthread_self(), "kivo-front-door");
    engine->io.run();
    engine->loopDone.set_value();
  });
  asio::post(engine_->io, [engine = engine_] { engine->begin(); });
}

void KivoServer::stop() {
  if (!engine_ || stopper_.joinable()) {
    return;
  }
  {
    std::lock_guard lock(engine_->mutex);
    engine_->boundPort.reset();
  }
  stopper_ = std::thread([engine = engine_] {
    ::pthread_setname_np(::pthread_self(), "kivo-stopper");
    engine->shutDown();
  });
}

std::optional<int> KivoServer::boundPort() const {
  if (!engine_) {
    return std::nullopt;
  }
  std::lock_guard lock(engine_->mutex);
  return engine_->boundPort;
}

std::optional<int> KivoServer::waitUntilStarted(std::chrono::milliseconds timeout) const {
  if (!engine_) {
    return std::nullopt;
  }
  std::unique_lock lock(engine_->mutex);
  engine_->startedChanged.wait_for(lock, timeout, [this] { return engine_->started; });
  return engine_->boundPort;
}

}  // namespace KivoApp
