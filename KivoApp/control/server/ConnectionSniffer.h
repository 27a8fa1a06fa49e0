// Decides what an accepted connection of the control port speaks by peeking at its first bytes
// (nothing is consumed): the HTTP/2 client preface means gRPC, anything else HTTP/1.1. A
// connection that sends nothing, or only part of the preface, within the idle timeout is closed;
// one whose peer closes before that is closed at once.
//
//   std::make_shared<ConnectionSniffer>(std::move(socket), timeout, [](auto socket, auto kind) {
//     ...
//   })->start();
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace KivoApp {

// Runs on the event-loop thread that owns the socket.
class ConnectionSniffer final : public std::enable_shared_from_this<ConnectionSniffer> {
 public:
  enum class Protocol { http2, http1 };
  using Decided = std::function<void(boost::asio::ip::tcp::socket, Protocol)>;

  ConnectionSniffer(boost::asio::ip::tcp::socket socket,
                    std::chrono::steady_clock::duration idleTimeout, Decided decided);

  void start();

  // Closes the connection undecided; nothing more happens with it.
  void cancel();

  // Always true: a connection being sniffed has sent no complete request.
  bool idle() const { return true; }

 private:
  // Waits until more bytes than the last peek saw (or the peer's close) arrive, so a connection
  // holding part of the preface costs nothing until it sends again.
  void waitForBytes();
  void peek();

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer deadline_;
  Decided decided_;
};

}  // namespace KivoApp
