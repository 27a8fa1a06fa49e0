#include "KivoApp/control/server/ConnectionSniffer.h"

#include <array>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

#include "KivoApp/control/server/ConnectionClassifier.h"

namespace KivoApp {
namespace {

// True once the peer has shut its side down or the connection failed: bytes that a peek still
// shows are then all there will ever be.
bool peerGone(int fd) {
  pollfd watched{.fd = fd, .events = POLLRDHUP, .revents = 0};
  return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Makes the socket count as readable only once at least `bytes` are waiting (or the peer closed).
// Asio re-arms the poller for every wait, and a socket with bytes still waiting would report
// readable at once each time.
void wakeFrom(int fd, int bytes) {
  ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}

}  // namespace

ConnectionSniffer::ConnectionSniffer(boost::asio::ip::tcp::socket socket,
                                     std::chrono::steady_clock::duration idleTimeout,
                                     Decided decided)
    : socket_(std::move(socket)),
      deadline_(socket_.get_executor(), idleTimeout),
      decided_(std::move(decided)) {}

void ConnectionSniffer::start() {
  deadline_.async_wait([self = shared_from_this()](boost::system::error_code error) {
    if (!error) {
      boost::system::error_code ignored;
      self->socket_.close(ignored);  // no whole preface, nor anything else, within the timeout
    }
  });
  waitForBytes();
}

void ConnectionSniffer::cancel() {
  deadline_.cancel();
  boost::system::error_code ignored;
  socket_.close(ignored);
}

void ConnectionSniffer::waitForBytes() {
  socket_.async_wait(boost::asio::ip::tcp::socket::wait_read,
                     [self = shared_from_this()](boost::system::error_code error) {
                       if (!error) {
                         self->peek();
                       }
                     });
}

void ConnectionSniffer::peek() {
  std::array<char, kHttp2Preface.size()> bytes{};
  const ssize_t count = ::recv(socket_.native_handle(), bytes.data(), bytes.size(), MSG_PEEK);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    waitForBytes();
    return;
  }
  if (count <= 0) {
    cancel();  // the peer closed or the socket failed: the connection just ends
    return;
  }
  const ConnectionKind kind = classifyConnection({bytes.data(), static_cast<std::size_t>(count)});
  if (kind != ConnectionKind::needMore) {
    deadline_.cancel();
    wakeFrom(socket_.native_handle(), 1);
    decided_(std::move(socket_), kind == ConnectionKind::http2 ? Protocol::http2 : Protocol::http1);
    return;
  }
  // Part of the preface. A peek never shows the peer's close, so ask the socket for it.
  if (peerGone(socket_.native_handle())) {
    cancel();
    return;
  }
  wakeFrom(socket_.native_handle(), static_cast<int>(count) + 1);
  waitForBytes();
}

}  // namespace KivoApp
