#include "KivoApp/control/server/ConnectionSniffer.h"

#include <array>
#include <cerrno>

#include <sys/socket.h>

#include "KivoApp/control/server/ConnectionClassifier.h"

namespace KivoApp {

ConnectionSniffer::ConnectionSniffer(boost::asio::ip::tcp::socket socket,
                                     std::chrono::steady_clock::duration idleTimeout,
                                     Decided decided)
    : socket_(std::move(socket)),
      pause_(socket_.get_executor()),
      deadline_(std::chrono::steady_clock::now() + idleTimeout),
      decided_(std::move(decided)) {}

void ConnectionSniffer::start() {
  pause_.expires_at(deadline_);
  pause_.async_wait([self = shared_from_this()](boost::system::error_code error) {
    if (!error) {
      boost::system::error_code ignored;
      self->socket_.close(ignored);  // silent for the whole idle timeout
    }
  });
  waitForBytes();
}

void ConnectionSniffer::cancel() {
  pause_.cancel();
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
    pause_.cancel();  // the peer closed or the socket failed: the connection just ends
    return;
  }
  const ConnectionKind kind = classifyConnection({bytes.data(), static_cast<std::size_t>(count)});
  if (kind == ConnectionKind::http1) {
    pause_.cancel();
    decided_(std::move(socket_), Protocol::http1);
    return;
  }
  if (kind == ConnectionKind::http2) {
    pause_.cancel();
    decided_(std::move(socket_), Protocol::http2);
    return;
  }
  // A prefix of the preface: the socket stays readable, so wait a moment instead of polling.
  if (std::chrono::steady_clock::now() + kPartialPrefacePause >= deadline_) {
    return;  // the deadline timer closes it
  }
  auto retry =
      std::make_shared<boost::asio::steady_timer>(socket_.get_executor(), kPartialPrefacePause);
  retry->async_wait([self = shared_from_this(), retry](boost::system::error_code error) {
    if (!error) {
      self->peek();
    }
  });
}

}  // namespace KivoApp
