// Carries one HTTP/2 connection of the control port between the client's socket and grpc++,
// which serves the other end of a private loopback TCP connection. The client's frame headers go
// through an Http2ClientGuard on the way; a verdict against the client ends the connection with a
// GOAWAY of the relay's own. Everything else passes unchanged, byte for byte, in both directions,
// and at most ControlLimits::kRelayBufferBytes per direction wait to be written.
//
//   auto relay = Http2Relay::open(std::move(socket), limits);
//   if (relay) { backend.adopt(relay.value()->releaseGrpcEnd()); relay.value()->start(); }
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "KivoApp/control/server/ControlLimits.h"
#include "KivoApp/control/server/Http2ClientGuard.h"
#include "KivoApp/control/server/Http2FrameScanner.h"
#include "KivoApp/model/Result.h"

namespace KivoApp {

// Runs on the event-loop thread that owns the client's socket.
class Http2Relay final : public std::enable_shared_from_this<Http2Relay> {
 public:
  // Makes grpc++'s loopback connection; a Failure when the system refuses one (out of
  // descriptors).
  static Result<std::shared_ptr<Http2Relay>> open(boost::asio::ip::tcp::socket client,
                                                  Http2ClientGuard::Limits limits);

  Http2Relay(boost::asio::ip::tcp::socket client, boost::asio::ip::tcp::socket grpcSide,
             int grpcEnd, Http2ClientGuard::Limits limits);
  ~Http2Relay();
  Http2Relay(const Http2Relay&) = delete;
  Http2Relay& operator=(const Http2Relay&) = delete;

  // The non-blocking descriptor grpc++ serves; the caller owns it. Once, before start().
  int releaseGrpcEnd();

  // Relays until either side closes or the guard refuses the client.
  void start();

  // No call open: no stream whose request is complete and whose reply has not ended.
  bool idle() const { return !guard_.callOpen(); }

  // Closes both sides at once; nothing more happens with the connection.
  void close();

 private:
  struct Direction {
    explicit Direction(std::size_t leadingBytes) : scanner(leadingBytes) {}
    Http2FrameScanner scanner;
    std::array<std::uint8_t, ControlLimits::kRelayBufferBytes> bytes{};
  };

  void readClient();
  void fromClient(std::size_t count);
  void readGrpc();
  void fromGrpc(std::size_t count);
  void watchDeadline();
  void refuse(Http2ClientGuard::Verdict verdict, std::uint32_t lastStream);
  void nextFromGrpc();
  void writeToClient(boost::asio::const_buffer bytes, void (Http2Relay::*then)());
  template <class Socket, class Done>
  void send(Socket& socket, boost::asio::const_buffer bytes, Done done);
  void sendGoaway();
  void endTowardsClient();

  boost::asio::ip::tcp::socket client_;
  boost::asio::ip::tcp::socket grpc_;
  int grpcEnd_;
  Http2ClientGuard guard_;
  boost::asio::steady_timer timer_;
  std::optional<Http2ClientGuard::Clock::time_point> timerAt_;
  Direction up_{Http2Frame::kClientPrefaceBytes};
  Direction down_{0};
  bool writingToClient_ = false;
  bool refused_ = false;
  bool goawaySent_ = false;
  bool closed_ = false;
  std::size_t dropped_ = 0;  // client bytes read since it was refused
  std::array<std::uint8_t, Http2Frame::kGoawayBytes> goaway_{};
};

}  // namespace KivoApp
