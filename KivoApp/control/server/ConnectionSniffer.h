// Decides what an accepted connection of the control port speaks by peeking at its first bytes
// (nothing is consumed): the HTTP/2 client preface means gRPC, anything else HTTP/1.1. A
// connection that sends nothing, or only part of the preface, within the idle timeout is closed.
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

  // While the bytes so far are a true prefix of the preface, peek again after this pause.
  static constexpr std::chrono::milliseconds kPartialPrefacePause{2};

  ConnectionSniffer(boost::asio::ip::tcp::socket socket,
                    std::chrono::steady_clock::duration idleTimeout, Decided decided);

  void start();

  // Closes the connection undecided; nothing more happens with it.
  void cancel();

 private:
  void waitForBytes();
  void peek();

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer pause_;
  const std::chrono::steady_clock::time_point deadline_;
  Decided decided_;
};

}  // namespace KivoApp
