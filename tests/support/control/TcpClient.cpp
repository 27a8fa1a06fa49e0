/*
 * Every read goes through readSome(), which waits for data and appends one chunk to received_.
 * Nothing is taken out of received_, so offsets into it stay valid for the life of the client. The
 * waiting methods each fix one deadline at the start and repeat readSome() until their condition
 * holds or it returns false, so many small chunks cannot stretch the limit.
 */
#include "tests/support/control/TcpClient.h"

#include <array>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KivoTest {
namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
}  // namespace

TcpClient::TcpClient(int port, int receiveBufferBytes) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) {
    return;
  }
  // The size is set before connecting because TCP agrees on its window scaling during the
  // handshake. Zero keeps the system's default.
  if (receiveBufferBytes > 0) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // This resets fd_ to -1, which is how connected() reports the failure.
    close();
  }
}

TcpClient::~TcpClient() {
  close();
}

void TcpClient::shutdownWrite() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_WR);
  }
}

void TcpClient::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool TcpClient::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an error return instead of a SIGPIPE that would end the test program.
    const ssize_t written = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool TcpClient::readSome(std::chrono::steady_clock::time_point deadline) {
  if (fd_ < 0 || peerClosed_) {
    return false;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Less than a whole millisecond counts as expired. A negative time must not reach poll(), which
  // would then wait without limit.
  if (left.count() <= 0) {
    return false;
  }
  pollfd entry{fd_, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
    return false;
  }
  std::array<char, kReadChunk> chunk{};
  const ssize_t count = ::recv(fd_, chunk.data(), chunk.size(), 0);
  // Zero is the orderly end of the stream and a negative count an error such as a reset; both
  // count as closed.
  if (count <= 0) {
    peerClosed_ = true;
    return false;
  }
  received_.append(chunk.data(), static_cast<std::size_t>(count));
  return true;
}

std::string TcpClient::readUntil(std::string_view marker, std::chrono::milliseconds limit,
                                 std::size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Each round searches again from `from`, so a marker split over two chunks is still found.
  while ((received_.size() < from || received_.find(marker, from) == std::string::npos) &&
         readSome(deadline)) {
  }
  // substr() would throw for an offset beyond the end.
  return received_.size() < from ? std::string() : received_.substr(from);
}

bool TcpClient::readAtLeast(std::size_t count, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (received_.size() < count && readSome(deadline)) {
  }
  return received_.size() >= count;
}

bool TcpClient::waitForClose(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (readSome(deadline)) {
  }
  // readSome() returns false for a timeout as well, so only the flag tells a close apart.
  return peerClosed_;
}

}  // namespace KivoTest
