#include "KivoApp/control/KivoServer.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fcntl.h>
#include <pthread.h>

#include "KivoApp/control/grpcweb/GrpcWebSession.h"
#include "KivoApp/control/server/ConnectionSniffer.h"
#include "KivoApp/control/server/GrpcBackend.h"
#include "KivoApp/control/server/ListenAddress.h"
#include "KivoApp/control/server/OpenCalls.h"

namespace KivoApp {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr const char* kListeningLine = "grpc server listening on ";
constexpr const char* kStoppedLine = "grpc server stopped: ";
// Pause before accepting again after an accept failure such as running out of descriptors.
constexpr std::chrono::milliseconds kAcceptRetryPause{50};

// Remembers `item` so that stop() can close it; forgets the ones that ended by themselves.
template <class T>
void track(std::vector<std::weak_ptr<T>>& items, const std::shared_ptr<T>& item) {
  std::erase_if(items, [](const std::weak_ptr<T>& weak) { return weak.expired(); });
  items.push_back(item);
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
        settings(settings) {}

  void begin();
  void onResolved(const boost::system::error_code& error,
                  const tcp::resolver::results_type& results);
  void accept();
  void dispatch(tcp::socket socket, ConnectionSniffer::Protocol protocol);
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
  tcp::resolver resolver{io};                              // loop
  tcp::acceptor acceptor{io};                              // loop
  asio::steady_timer acceptPause{io};                      // loop
  std::unique_ptr<GrpcBackend> grpc;                       // loop, then the stopper
  bool grpcFailed = false;                                 // loop
  asio::steady_timer grpcQuiet{io};                        // loop
  std::thread grpcRetirer;                                 // loop, then the stopper
  std::vector<std::weak_ptr<GrpcWebSession>> webSessions;  // loop
  std::vector<std::weak_ptr<ConnectionSniffer>> sniffers;  // loop
  bool stopping = false;                                   // loop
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
        if (error) {
          self->acceptPause.expires_after(kAcceptRetryPause);
          self->acceptPause.async_wait([self](const boost::system::error_code& waitError) {
            if (!waitError && !self->stopping) {
              self->accept();
            }
          });
          return;
        }
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto sniffer = std::make_shared<ConnectionSniffer>(
            std::move(socket), self->settings.idleTimeout,
            [self](tcp::socket sniffed, ConnectionSniffer::Protocol protocol) {
              self->dispatch(std::move(sniffed), protocol);
            });
        track(self->sniffers, sniffer);
        sniffer->start();
        self->accept();
      });
}

void KivoServer::Engine::dispatch(tcp::socket socket, ConnectionSniffer::Protocol protocol) {
  if (stopping) {
    return;
  }
  if (protocol == ConnectionSniffer::Protocol::http2) {
    if (!startGrpc()) {
      return;  // the socket closes here
    }
    const int fd = socket.release();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    grpc->adopt(fd);
    return;
  }
  auto session = std::make_shared<GrpcWebSession>(std::move(socket), handler, settings.idleTimeout,
                                                  settings.writeDeadline);
  track(webSessions, session);
  session->start();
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
  watchGrpcQuiet();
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
  for (const auto& weak : webSessions) {
    if (const auto session = weak.lock()) {
      session->close();
    }
  }
  webSessions.clear();
  for (const auto& weak : sniffers) {
    if (const auto sniffer = weak.lock()) {
      sniffer->cancel();
    }
  }
  sniffers.clear();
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
