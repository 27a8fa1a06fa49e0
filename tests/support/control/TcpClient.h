// A blocking TCP client over plain sockets for tests that speak a protocol byte by byte (raw
// HTTP/1.1, garbage, half requests). Every read waits at most a given time, never sleeps.
//
//   TcpClient client(port);
//   client.write("OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n");
//   std::string reply = client.readUntil("\r\n\r\n");
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace KivoTest {

class TcpClient {
 public:
  static constexpr std::chrono::seconds kReadLimit{20};

  // Connects to 127.0.0.1:`port`; connected() tells whether that worked.
  explicit TcpClient(int port, int receiveBufferBytes = 0);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool write(std::string_view bytes);

  // Everything received from offset `from` on, once `marker` is in it, the peer closed or
  // `limit` passed.
  std::string readUntil(std::string_view marker, std::chrono::milliseconds limit = kReadLimit,
                        std::size_t from = 0);

  // True once at least `count` bytes have arrived in all, within `limit`.
  bool readAtLeast(std::size_t count, std::chrono::milliseconds limit = kReadLimit);

  // True when the peer closes the connection (or resets it) within `limit`; data read on the
  // way is kept in received().
  bool waitForClose(std::chrono::milliseconds limit = kReadLimit);

  const std::string& received() const { return received_; }
  // Half-closes: the peer reads the end of the stream, while its replies still arrive here.
  void shutdownWrite();
  void close();

 private:
  // One poll-and-read step; false when the peer closed or the wait ran out.
  bool readSome(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  bool peerClosed_ = false;
  std::string received_;
};

}  // namespace KivoTest
