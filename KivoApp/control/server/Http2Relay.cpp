#include "KivoApp/control/server/Http2Relay.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>

#include <boost/asio/write.hpp>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KivoApp {

namespace asio = boost::asio;
using Clock = Http2ClientGuard::Clock;
using Verdict = Http2ClientGuard::Verdict;

namespace {

constexpr const char* kNoPairLine = "no loopback connection for grpc++: ";
// Connections the private listener queues: another local program that raced to its port would
// have to fill them all within microseconds to delay the relay's own connect.
constexpr int kPairBacklog = 16;
// How long the relay's connect may take at most (a blocking connect honours SO_SNDTIMEO); on the
// loopback it completes within the call unless the queue above is full.
constexpr timeval kPairConnectTimeout{.tv_sec = 0, .tv_usec = 100'000};

// A private connected loopback TCP pair: the relay's end and grpc++'s. A listener on an
// ephemeral port of 127.0.0.1 takes the relay's connection and is closed at once; an accepted
// connection that does not come from the relay's own socket (another local program that raced to
// the port) is closed, so only the relay reaches grpc++. TCP rather than a Unix socket pair:
// grpc++ learns from TCP_INQ that it has read everything, which saves it a read per chunk.
Result<std::pair<asio::ip::tcp::socket, asio::ip::tcp::socket>> loopbackPair(
    const asio::any_io_executor& executor) {
  using asio::ip::tcp;
  boost::system::error_code error;
  tcp::acceptor listener(executor);
  tcp::socket relaySide(executor);
  tcp::socket grpcSide(executor);
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  listener.open(loopback.protocol(), error);
  if (!error) {
    listener.set_option(tcp::acceptor::reuse_address(true), error);  // past ports in TIME_WAIT
  }
  if (!error) {
    listener.bind(loopback, error);
  }
  if (!error) {
    listener.listen(kPairBacklog, error);
  }
  if (!error) {
    relaySide.open(loopback.protocol(), error);
  }
  // The relay's close resets the connection rather than leaving it in TIME_WAIT: nothing is
  // relayed after it, and a client that reconnects in a loop must not use up the ports.
  if (!error) {
    relaySide.set_option(asio::socket_base::linger(true, 0), error);
  }
  if (!error && ::setsockopt(relaySide.native_handle(), SOL_SOCKET, SO_SNDTIMEO,
                             &kPairConnectTimeout, sizeof kPairConnectTimeout) != 0) {
    error.assign(errno, boost::system::system_category());
  }
  const tcp::endpoint listening = error ? tcp::endpoint() : listener.local_endpoint(error);
  if (!error && ::connect(relaySide.native_handle(), listening.data(), listening.size()) != 0) {
    error.assign(errno, boost::system::system_category());  // EINPROGRESS once timed out
  }
  if (!error) {
    listener.non_blocking(true, error);
  }
  const tcp::endpoint relayEnd = error ? tcp::endpoint() : relaySide.local_endpoint(error);
  while (!error) {
    listener.accept(grpcSide, error);
    tcp::endpoint peer;
    if (!error) {
      peer = grpcSide.remote_endpoint(error);
    }
    if (!error && peer == relayEnd) {
      break;
    }
    boost::system::error_code ignored;
    grpcSide.close(ignored);
  }
  boost::system::error_code ignored;
  listener.close(ignored);
  for (tcp::socket* end : {&relaySide, &grpcSide}) {
    end->set_option(tcp::no_delay(true), ignored);
    if (!error && ::fcntl(end->native_handle(), F_SETFD, FD_CLOEXEC) != 0) {
      error.assign(errno, boost::system::system_category());
    }
  }
  if (!error) {
    grpcSide.non_blocking(true, error);  // grpc++ reads and writes its end without blocking
  }
  if (error) {
    return Failure{kNoPairLine + error.message()};
  }
  return std::pair(std::move(relaySide), std::move(grpcSide));
}

}  // namespace

Result<std::shared_ptr<Http2Relay>> Http2Relay::open(asio::ip::tcp::socket client,
                                                     Http2ClientGuard::Limits limits) {
  auto pair = loopbackPair(client.get_executor());
  if (!pair) {
    return pair.failure();
  }
  auto [relaySide, grpcSide] = std::move(pair).value();
  return std::make_shared<Http2Relay>(std::move(client), std::move(relaySide), grpcSide.release(),
                                      limits);
}

Http2Relay::Http2Relay(asio::ip::tcp::socket client, asio::ip::tcp::socket grpcSide, int grpcEnd,
                       Http2ClientGuard::Limits limits)
    : client_(std::move(client)),
      grpc_(std::move(grpcSide)),
      grpcEnd_(grpcEnd),
      guard_(limits, Clock::now()),
      timer_(client_.get_executor()) {}

Http2Relay::~Http2Relay() {
  if (grpcEnd_ >= 0) {
    ::close(grpcEnd_);
  }
}

int Http2Relay::releaseGrpcEnd() {
  return std::exchange(grpcEnd_, -1);
}

void Http2Relay::start() {
  boost::system::error_code ignored;
  client_.non_blocking(true, ignored);  // for send(): a write that would block returns at once
  grpc_.non_blocking(true, ignored);
  watchDeadline();
  readClient();
  readGrpc();
}

// Writes what the socket takes at once and the rest asynchronously, then calls `done(error)`:
// inline when the socket took everything, so that a chunk that fits costs one send and no
// completion posted to the loop (each posted one costs the loop another poll of its sockets).
template <class Socket, class Done>
void Http2Relay::send(Socket& socket, asio::const_buffer bytes, Done done) {
  boost::system::error_code error;
  const std::size_t written = socket.write_some(bytes, error);
  if (error != asio::error::would_block && (error || written == bytes.size())) {
    done(error);
    return;
  }
  asio::async_write(socket, bytes + written,
                    [self = shared_from_this(), done](boost::system::error_code error,
                                                      std::size_t) { done(error); });
}

// Once the client is refused, its bytes are read and dropped until it closes or has sent
// kGoawayLingerBytes more, so that closing does not reset the connection under the GOAWAY.
void Http2Relay::readClient() {
  client_.async_read_some(
      asio::buffer(up_.bytes),
      [self = shared_from_this()](boost::system::error_code error, std::size_t count) {
        if (self->closed_) {
          return;
        }
        if (error) {
          self->close();
          return;
        }
        self->fromClient(count);
      });
}

void Http2Relay::fromClient(std::size_t count) {
  if (refused_) {
    dropped_ += count;
    if (dropped_ > ControlLimits::kGoawayLingerBytes) {
      close();
    } else {
      readClient();
    }
    return;
  }
  const Clock::time_point now = Clock::now();
  const std::uint32_t lastStream = guard_.lastClientStream();
  Verdict verdict = Verdict::keep;
  up_.scanner.scan(
      std::span<const std::uint8_t>(up_.bytes.data(), count),
      [&](const Http2Frame::Header& header) { verdict = guard_.fromClient(header, now); });
  if (verdict != Verdict::keep) {
    refuse(verdict, lastStream);  // the chunk that broke the rule never reaches grpc++
    readClient();
    return;
  }
  watchDeadline();
  send(grpc_, asio::buffer(up_.bytes.data(), count), [this](boost::system::error_code error) {
    if (closed_ || (error && !refused_)) {
      return;  // grpc++ closed its end: the read from it ends the relay
    }
    readClient();
  });
}

// While the client is refused, reads only up to the end of the frame under way, so that the
// GOAWAY goes out at a frame boundary.
void Http2Relay::readGrpc() {
  const std::size_t limit =
      refused_ ? std::min(down_.scanner.bytesToBoundary(), down_.bytes.size()) : down_.bytes.size();
  grpc_.async_read_some(
      asio::buffer(down_.bytes.data(), limit),
      [self = shared_from_this()](boost::system::error_code error, std::size_t count) {
        if (self->closed_ || self->goawaySent_) {
          return;
        }
        if (error) {
          self->close();  // grpc++ closed its end, after its own GOAWAY
          return;
        }
        self->fromGrpc(count);
      });
}

void Http2Relay::fromGrpc(std::size_t count) {
  if (refused_) {
    count = std::min(count, down_.scanner.bytesToBoundary());
    if (count == 0) {
      sendGoaway();
      return;
    }
  }
  const Clock::time_point now = Clock::now();
  down_.scanner.scan(std::span<const std::uint8_t>(down_.bytes.data(), count),
                     [&](const Http2Frame::Header& header) { guard_.fromServer(header, now); });
  watchDeadline();
  writeToClient(asio::buffer(down_.bytes.data(), count), &Http2Relay::nextFromGrpc);
}

void Http2Relay::writeToClient(asio::const_buffer bytes, void (Http2Relay::*then)()) {
  writingToClient_ = true;
  send(client_, bytes, [this, then](boost::system::error_code error) {
    writingToClient_ = false;
    if (closed_) {
      return;
    }
    if (error) {
      close();
      return;
    }
    (this->*then)();
  });
}

// One timer for the guard's deadlines, armed only when the next one is earlier than the armed
// one: a deadline that moved later finds the guard still keeping and arms again.
void Http2Relay::watchDeadline() {
  const std::optional<Clock::time_point> next = guard_.deadline();
  if (refused_ || !next || (timerAt_ && *timerAt_ <= *next)) {
    return;
  }
  timerAt_ = next;
  timer_.expires_at(*next);
  timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
    if (error || self->closed_ || self->refused_) {
      return;
    }
    self->timerAt_.reset();
    const Verdict verdict = self->guard_.atDeadline(Clock::now());
    if (verdict == Verdict::keep) {
      self->watchDeadline();
    } else {
      self->refuse(verdict, self->guard_.lastClientStream());
    }
  });
}

void Http2Relay::refuse(Verdict verdict, std::uint32_t lastStream) {
  refused_ = true;
  goaway_ = Http2Frame::goaway(
      lastStream, verdict == Verdict::idle ? Http2Frame::kNoError : Http2Frame::kEnhanceYourCalm);
  timerAt_.reset();
  timer_.expires_after(ControlLimits::kGoawayLinger);
  timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
    if (!error) {
      self->close();
    }
  });
  if (!writingToClient_ && down_.scanner.atFrameBoundary()) {
    sendGoaway();
  }
}

void Http2Relay::nextFromGrpc() {
  if (refused_ && down_.scanner.atFrameBoundary()) {
    sendGoaway();
  } else {
    readGrpc();
  }
}

// grpc++ loses its end at once (it cancels the connection's calls); the client gets the GOAWAY
// and the end of the stream, and its last bytes are read until it closes or the linger ends.
void Http2Relay::sendGoaway() {
  goawaySent_ = true;
  boost::system::error_code ignored;
  grpc_.close(ignored);
  writeToClient(asio::buffer(goaway_), &Http2Relay::endTowardsClient);
}

void Http2Relay::endTowardsClient() {
  boost::system::error_code ignored;
  client_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

void Http2Relay::close() {
  if (closed_) {
    return;
  }
  closed_ = true;
  boost::system::error_code ignored;
  timer_.cancel();
  client_.close(ignored);
  grpc_.close(ignored);
}

}  // namespace KivoApp
