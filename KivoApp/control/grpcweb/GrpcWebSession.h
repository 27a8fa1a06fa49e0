// One HTTP/1.1 connection of the control port speaking gRPC-Web: reads requests with Beast,
// answers CORS preflights, turns each POST into a GrpcWebCall for the RpcHandler and writes its
// replies as chunks (trailers in a trailer frame). Lives on the event-loop thread.
//
//   auto session = std::make_shared<GrpcWebSession>(std::move(socket), handler, idleTimeout,
//                                                    writeDeadline);
//   session->start();
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "KivoApp/control/RpcCall.h"
#include "KivoApp/control/server/ControlLimits.h"

namespace KivoApp {

class GrpcWebCall;

// All members run on the event-loop thread that owns the socket.
class GrpcWebSession final : public std::enable_shared_from_this<GrpcWebSession> {
 public:
  // Bytes read ahead while a reply is being written, to notice a peer that went away.
  static constexpr std::size_t kWatchBytes = 4096;
  // Most bytes read from the socket and not yet taken by the parser: a head at its limit and one
  // socket read past it. A chunk-size line or a trailer section that never ends within it closes
  // the connection (the parser itself bounds neither).
  static constexpr std::size_t kMostBufferedBytes = ControlLimits::kMaxHeaderBytes + 64 * 1024;
  // After a reply that ends the connection, at most this much more input is read and dropped.
  static constexpr std::size_t kMostDrainedBytes = 16 * 1024 * 1024;

  GrpcWebSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<RpcHandler> handler,
                 std::chrono::steady_clock::duration idleTimeout,
                 std::chrono::steady_clock::duration writeDeadline);

  // Starts reading the first request. Each request must arrive whole within the idle timeout.
  // Requests may follow each other without waiting (pipelined): each complete one is answered,
  // in order. A peer that has finished sending still gets the answers to its complete requests;
  // then the connection closes. A write that has not completed within the write deadline closes
  // the connection, dropping what was still to be written.
  void start();

  // Closes the connection; an open call is cancelled (its cancel handler runs).
  void close();

  // True while no request is in hand: waiting for one or for the rest of one, nothing to write.
  bool idle() const { return !call_ && !replyStarted_ && outgoing_.empty(); }

  // For the session's GrpcWebCall: one reply message; `done` runs once it is written.
  void writeMessage(std::string message, std::function<void(bool)> done);
  // For the session's GrpcWebCall: the trailer frame, then the end of the response.
  void writeStatus(RpcStatus status);

 private:
  struct Outgoing {
    std::string bytes;
    std::function<void(bool)> done;
    bool endsResponse = false;
  };

  void readRequest();
  void onHeader(boost::system::error_code error);
  void onBody(boost::system::error_code error);
  // Parses up to the end of the header, or of the message, from buffer_ alone.
  boost::system::error_code parseBuffered(bool wholeMessage);
  void replyTooLarge();
  void dispatch(boost::beast::http::request<boost::beast::http::string_body> request);
  void respondWithHead(unsigned status, bool allowReuse);
  void beginReply();
  void enqueue(Outgoing outgoing);
  void writeNext();
  void afterResponse();
  void watchPeer();
  void onWatched(boost::system::error_code error, std::size_t bytes);
  void armIdleTimer();
  void armWriteTimer();

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer idleTimer_;
  boost::asio::steady_timer writeTimer_;
  const std::shared_ptr<RpcHandler> handler_;
  const std::chrono::steady_clock::duration idleTimeout_;
  const std::chrono::steady_clock::duration writeDeadline_;
  boost::beast::flat_buffer buffer_{kMostBufferedBytes};
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::shared_ptr<GrpcWebCall> call_;
  // Keeps the session alive while a call is open after the peer finished sending.
  std::shared_ptr<GrpcWebSession> selfWhileCalled_;
  std::deque<Outgoing> outgoing_;
  bool textMode_ = false;
  bool keepAlive_ = true;
  bool replyStarted_ = false;
  bool writing_ = false;
  bool watching_ = false;
  bool awaitingRequest_ = false;
  bool peerFinished_ = false;  // the peer's end of the stream was read
  bool draining_ = false;
  std::size_t drained_ = 0;
  bool closed_ = false;
};

}  // namespace KivoApp
