/*
 * Drives one connection through a cycle of reading a request, dispatching it, writing the reply
 * and starting again. Replies pass through a queue with one socket write in flight, and the end of
 * a response decides between the next request, draining and closing. While a call is open a small
 * read watches the peer; what it reads is kept in the buffer for the next request. Pending
 * asynchronous operations hold the session alive, and closed_ stops late completions from
 * continuing the cycle.
 */
#include "KivoApp/control/grpcweb/GrpcWebSession.h"

#include <algorithm>
#include <sstream>

#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "KivoApp/control/grpcweb/Base64.h"
#include "KivoApp/control/grpcweb/GrpcWebCall.h"
#include "KivoApp/control/grpcweb/GrpcWebFraming.h"
#include "KivoApp/control/server/ControlLimits.h"
#include "KivoApp/model/AsciiText.h"

namespace KivoApp {
namespace http = boost::beast::http;

namespace {

constexpr const char* kAllowedHeaders = "content-type, x-grpc-web, x-user-agent";
constexpr const char* kExposedHeaders = "grpc-status, grpc-message";
constexpr const char* kAllowedMethods = "POST, OPTIONS";
constexpr const char* kBinaryReplyType = "application/grpc-web+proto";
constexpr const char* kTextReplyType = "application/grpc-web-text+proto";
// The zero-size chunk that ends a chunked HTTP body.
constexpr const char* kLastChunk = "0\r\n\r\n";

// Room for the one request frame the message limit allows, raw and in base64.
constexpr std::size_t kBinaryBodyLimit =
    ControlLimits::kMaxMessageBytes + GrpcWebFraming::kFrameHeaderBytes;
constexpr std::size_t kTextBodyLimit = Base64::encodedLength(kBinaryBodyLimit);

enum class BodyKind { binary, text, unsupported };

// The media type of a gRPC-Web request: the part before any ';' parameter, ASCII case-folded.
BodyKind bodyKind(boost::beast::string_view header) {
  const std::string_view contentType(header.data(), header.size());
  // Without a ';' find() returns npos and substr() takes the whole value. Blanks left before a ';'
  // are trimmed below, so "application/grpc-web ; a=b" still matches.
  std::string type = asciiLowercase(contentType.substr(0, contentType.find(';')));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
    type.pop_back();
  }
  if (type == "application/grpc-web" || type == "application/grpc-web+proto") {
    return BodyKind::binary;
  }
  if (type == "application/grpc-web-text" || type == "application/grpc-web-text+proto") {
    return BodyKind::text;
  }
  return BodyKind::unsupported;
}

// The size is in hex: 26 bytes are sent after "1a\r\n". The payload must not be empty, since a
// zero size would end the body; frames have at least their 5-byte header.
std::string chunk(std::string_view payload) {
  std::ostringstream size;
  size << std::hex << payload.size();
  return size.str() + "\r\n" + std::string(payload) + "\r\n";
}

template <class Message>
std::string serialised(const Message& message) {
  std::ostringstream out;
  out << message;
  return out.str();
}

template <class Fields>
void allowAnyOrigin(Fields& fields) {
  fields.set(http::field::access_control_allow_origin, "*");
  // Browser scripts can read these headers of a cross-origin reply only when they are listed here.
  fields.set(http::field::access_control_expose_headers, kExposedHeaders);
}

}  // namespace

GrpcWebSession::GrpcWebSession(boost::asio::ip::tcp::socket socket,
                               std::shared_ptr<RpcHandler> handler,
                               std::chrono::steady_clock::duration idleTimeout,
                               std::chrono::steady_clock::duration writeDeadline)
    : socket_(std::move(socket)),
      idleTimer_(socket_.get_executor()),
      writeTimer_(socket_.get_executor()),
      handler_(std::move(handler)),
      idleTimeout_(idleTimeout),
      writeDeadline_(writeDeadline) {}

void GrpcWebSession::start() {
  readRequest();
}

// May be called repeatedly; the first call does the work. closed_ is set before the call is
// cancelled, so a cancel handler that comes back here finds the session already closed. Queued
// writes are not dropped here but by the completion of the write in flight.
void GrpcWebSession::close() {
  if (closed_) {
    return;
  }
  closed_ = true;
  idleTimer_.cancel();
  writeTimer_.cancel();
  boost::system::error_code ignored;
  socket_.close(ignored);
  // Moved to a local so that the session outlives this function even if this was the last
  // reference to it.
  auto self = std::move(selfWhileCalled_);
  if (auto call = std::move(call_)) {
    call->cancel();
  }
}

// Re-arming aborts the earlier wait, whose handler then gets an error and does nothing. The
// handler holds the session until the wait ends.
void GrpcWebSession::armIdleTimer() {
  idleTimer_.expires_after(idleTimeout_);
  idleTimer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
    // A wait that completed just before the timer was re-armed must not close the connection.
    if (!error && self->idleTimer_.expiry() <= boost::asio::steady_timer::clock_type::now()) {
      self->close();
    }
  });
}

// A peer that stops reading must not keep the connection and the bytes still to be written.
void GrpcWebSession::armWriteTimer() {
  writeTimer_.expires_after(writeDeadline_);
  writeTimer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
    // writing_ is tested too, because the wait may complete just as the write does.
    if (!error && self->writing_ &&
        self->writeTimer_.expiry() <= boost::asio::steady_timer::clock_type::now()) {
      self->close();
    }
  });
}

void GrpcWebSession::readRequest() {
  armIdleTimer();
  // A parser handles a single message, so each request gets a new one. buffer_ is kept, as it may
  // already hold the start of a pipelined request.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(ControlLimits::kMaxHeaderBytes));
  // The content type is not known yet, so the larger limit applies until onHeader() sets the right
  // one.
  parser_->body_limit(kTextBodyLimit);
  if (peerFinished_) {
    onHeader(parseBuffered(false));
    return;
  }
  http::async_read_header(socket_, buffer_, *parser_,
                          [self = shared_from_this()](boost::system::error_code error,
                                                      std::size_t) { self->onHeader(error); });
}

// The socket reads nothing more once it has reported the end (an edge-triggered reactor would
// not even complete the read), so what the peer sent last is parsed from the buffer alone.
boost::system::error_code GrpcWebSession::parseBuffered(bool wholeMessage) {
  boost::system::error_code error;
  while (!(wholeMessage ? parser_->is_done() : parser_->is_header_done())) {
    const std::size_t used = parser_->put(buffer_.data(), error);
    buffer_.consume(used);
    // The buffer has run dry. With no byte of a request seen this is a clean end of stream;
    // otherwise the message was cut short. Testing for zero bytes used also keeps the loop from
    // spinning without progress.
    if (error == http::error::need_more || (!error && used == 0)) {
      if (!parser_->got_some()) {
        return http::error::end_of_stream;
      }
      parser_->put_eof(error);
      return error ? error : http::error::partial_message;
    }
    if (error) {
      return error;
    }
  }
  return error;
}

void GrpcWebSession::onHeader(boost::system::error_code error) {
  if (closed_) {
    return;
  }
  // The parser can report this with the header already, when the announced length exceeds the
  // limit.
  if (error == http::error::body_limit) {
    replyTooLarge();
    return;
  }
  if (error == http::error::header_limit) {
    idleTimer_.cancel();
    respondWithHead(static_cast<unsigned>(http::status::request_header_fields_too_large), false);
    return;
  }
  // Includes the peer closing between two requests, which needs no answer.
  if (error) {
    close();
    return;
  }
  const bool text = bodyKind(parser_->get()[http::field::content_type]) == BodyKind::text;
  const std::size_t limit = text ? kTextBodyLimit : kBinaryBodyLimit;
  // A binary body may announce a length between the two limits, which the parser let through. A
  // chunked body announces none, counts as 0 here and is held to the limit while it is read.
  if (parser_->content_length().value_or(0) > limit) {
    replyTooLarge();
    return;
  }
  parser_->body_limit(limit);
  if (peerFinished_) {
    onBody(parseBuffered(true));
    return;
  }
  http::async_read(socket_, buffer_, *parser_,
                   [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                     self->onBody(error);
                   });
}

void GrpcWebSession::onBody(boost::system::error_code error) {
  if (closed_) {
    return;
  }
  if (error == http::error::body_limit) {
    replyTooLarge();
    return;
  }
  if (error) {
    close();
    return;
  }
  // The request is whole, so the time the handler takes is not counted as idle.
  idleTimer_.cancel();
  dispatch(parser_->release());
}

void GrpcWebSession::replyTooLarge() {
  // The rest of the body stays unread, so the connection cannot carry another request.
  idleTimer_.cancel();
  keepAlive_ = false;
  // dispatch() has not run for this request, so textMode_ may still describe the previous one.
  textMode_ = bodyKind(parser_->get()[http::field::content_type]) == BodyKind::text;
  beginReply();
  writeStatus({RpcStatus::kResourceExhausted, "Received message larger than max (" +
                                                  std::to_string(ControlLimits::kMaxMessageBytes) +
                                                  " bytes)"});
}

void GrpcWebSession::dispatch(http::request<http::string_body> request) {
  keepAlive_ = request.keep_alive();
  if (request.method() == http::verb::options) {
    respondWithHead(static_cast<unsigned>(http::status::no_content), true);
    return;
  }
  if (request.method() != http::verb::post) {
    respondWithHead(static_cast<unsigned>(http::status::method_not_allowed), true);
    return;
  }
  const BodyKind kind = bodyKind(request[http::field::content_type]);
  if (kind == BodyKind::unsupported) {
    respondWithHead(static_cast<unsigned>(http::status::unsupported_media_type), true);
    return;
  }
  textMode_ = kind == BodyKind::text;
  // The 200 head is queued before the body is examined; from here on failures travel as a status
  // in the trailer frame. textMode_ must be set first, as it selects the reply's content type.
  beginReply();
  std::string body = std::move(request.body());
  if (textMode_) {
    auto decoded = Base64::decode(body);
    if (!decoded) {
      // The peer gets one fixed status whatever the fault in its text.
      writeStatus({RpcStatus::kInternal, "request body is not valid base64"});
      return;
    }
    body = std::move(decoded).value();
  }
  auto message = GrpcWebFraming::takeRequestMessage(body);
  if (auto* status = std::get_if<RpcStatus>(&message)) {
    writeStatus(std::move(*status));
    return;
  }
  // The session owns the call while the call refers back weakly, so the two do not keep each other
  // alive. call_ is set before the handler runs, so that close() can cancel it.
  call_ = std::make_shared<GrpcWebCall>(socket_.get_executor(), weak_from_this(),
                                        std::string(request.target()));
  if (peerFinished_) {
    selfWhileCalled_ = shared_from_this();  // no read holds the session until the answer
  } else {
    watchPeer();
  }
  handler_->handle(call_, std::move(std::get<std::string>(message)));
}

void GrpcWebSession::respondWithHead(unsigned status, bool allowReuse) {
  // Reuse can only be withdrawn here: a request that asked to close is not kept open by
  // allowReuse.
  keepAlive_ = keepAlive_ && allowReuse;
  http::response<http::empty_body> response{static_cast<http::status>(status), 11};
  allowAnyOrigin(response);
  if (status == static_cast<unsigned>(http::status::no_content)) {
    response.set(http::field::access_control_allow_methods, kAllowedMethods);
    response.set(http::field::access_control_allow_headers, kAllowedHeaders);
  } else {
    // A 204 reply has no body by definition; other replies state a zero length so the peer does
    // not wait for one.
    response.content_length(0);
  }
  response.keep_alive(keepAlive_);
  enqueue({serialised(response), nullptr, true});
}

void GrpcWebSession::beginReply() {
  http::response<http::empty_body> response{http::status::ok, 11};
  response.set(http::field::content_type, textMode_ ? kTextReplyType : kBinaryReplyType);
  allowAnyOrigin(response);
  response.keep_alive(keepAlive_);
  response.chunked(true);
  replyStarted_ = true;
  // Only the head is serialised; writeMessage() and writeStatus() add the chunks by hand.
  enqueue({serialised(response.base()), nullptr, false});
}

void GrpcWebSession::writeMessage(std::string message, std::function<void(bool)> done) {
  if (closed_ || !replyStarted_) {
    done(false);
    return;
  }
  std::string frame = GrpcWebFraming::dataFrame(message);
  // In text mode each frame is encoded separately, so padding can occur inside the body. A 2-byte
  // message makes a 7-byte frame, 12 characters ending in "==", sent as a chunk of size "c".
  enqueue({chunk(textMode_ ? Base64::encode(frame) : frame), std::move(done), false});
}

void GrpcWebSession::writeStatus(RpcStatus status) {
  // The call ends even when nothing can be written. The local below keeps the session alive until
  // this function returns.
  call_.reset();
  auto self = std::move(selfWhileCalled_);
  if (closed_ || !replyStarted_) {
    return;
  }
  // Cleared before queueing, so later messages or a second status for this response are refused.
  replyStarted_ = false;
  std::string frame = GrpcWebFraming::trailerFrame(status);
  enqueue({chunk(textMode_ ? Base64::encode(frame) : frame) + kLastChunk, nullptr, true});
}

// Starts a write only when none is running, since overlapping writes could mix their bytes on the
// socket.
void GrpcWebSession::enqueue(Outgoing outgoing) {
  outgoing_.push_back(std::move(outgoing));
  if (!writing_) {
    writeNext();
  }
}

void GrpcWebSession::writeNext() {
  writing_ = true;
  armWriteTimer();
  // The buffer points into the front element, which must stay in place until completion. Appending
  // to a deque does not move its elements.
  boost::asio::async_write(
      socket_, boost::asio::buffer(outgoing_.front().bytes),
      [self = shared_from_this()](boost::system::error_code error, std::size_t) {
        // The entry is taken out and writing_ cleared before its callback runs, so the callback
        // may queue and start another write.
        Outgoing written = std::move(self->outgoing_.front());
        self->outgoing_.pop_front();
        self->writing_ = false;
        self->writeTimer_.cancel();
        // Closing comes first, so the callback already sees a closed session.
        if (error) {
          self->close();
        }
        if (written.done) {
          written.done(!error);
        }
        // The callbacks of entries that will not be written still run, with false, so their
        // senders are not left waiting.
        if (self->closed_) {
          while (!self->outgoing_.empty()) {
            Outgoing dropped = std::move(self->outgoing_.front());
            self->outgoing_.pop_front();
            if (dropped.done) {
              dropped.done(false);
            }
          }
          return;
        }
        if (written.endsResponse) {
          self->afterResponse();
        }
        // The callback or afterResponse() may have started a write already, for instance by
        // answering a buffered request; a second must not begin.
        if (!self->outgoing_.empty() && !self->writing_) {
          self->writeNext();
        }
      });
}

void GrpcWebSession::afterResponse() {
  if (!keepAlive_ && peerFinished_) {
    close();  // nothing is left to drain
    return;
  }
  if (!keepAlive_) {
    // Read and drop what the peer still sends until it closes, so that closing with unread
    // bytes does not reset the connection and destroy the reply before the peer reads it.
    boost::system::error_code ignored;
    // Ends the sending side only: the peer sees the end of the reply while this side can still
    // read.
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    draining_ = true;
    buffer_.consume(buffer_.size());
    // Not re-armed during the drain, so the whole drain is bounded in time as well as in bytes.
    armIdleTimer();
    watchPeer();
    return;
  }
  if (watching_) {
    // The next request may already be buffered: stop the watch (the only operation left on the
    // socket) instead of waiting for bytes that may never come; its end reads the request.
    awaitingRequest_ = true;
    boost::system::error_code ignored;
    socket_.cancel(ignored);
    return;
  }
  readRequest();
}

void GrpcWebSession::watchPeer() {
  // One watch runs at a time. The room is capped because prepare() throws when asked to grow the
  // buffer past its maximum.
  const std::size_t room = std::min(kWatchBytes, buffer_.max_size() - buffer_.size());
  if (watching_ || room == 0) {
    return;
  }
  watching_ = true;
  socket_.async_read_some(
      buffer_.prepare(room),
      [self = shared_from_this()](boost::system::error_code error, std::size_t bytes) {
        self->watching_ = false;
        if (!self->closed_) {
          self->onWatched(error, bytes);
        }
      });
}

void GrpcWebSession::onWatched(boost::system::error_code error, std::size_t bytes) {
  namespace asio_error = boost::asio::error;
  // While draining, the end of the stream is what is waited for; it falls through to the error
  // branch and closes.
  if (error == asio_error::eof && !draining_) {
    peerFinished_ = true;
  }
  if (error == asio_error::operation_aborted || peerFinished_) {
    // Stopped by afterResponse(), or the peer sent all it will (a half-close): the request in
    // progress is still answered, and so are the complete ones buffered behind it.
    if (peerFinished_ && call_) {
      selfWhileCalled_ = shared_from_this();  // no read holds the session until the answer
    }
    if (awaitingRequest_) {
      awaitingRequest_ = false;
      readRequest();
    }
    return;
  }
  if (error) {
    close();
    return;
  }
  if (draining_) {
    // Drained bytes are counted but not committed, so the buffer does not grow.
    drained_ += bytes;
    if (drained_ > kMostDrainedBytes) {
      close();
    } else {
      watchPeer();
    }
    return;
  }
  // These bytes belong to a later request and stay in the buffer for its parser.
  buffer_.commit(bytes);
  // The watch had already completed when afterResponse() tried to cancel it, so the next request
  // is read from here.
  if (awaitingRequest_) {
    awaitingRequest_ = false;
    readRequest();
  } else if (buffer_.size() < ControlLimits::kMaxHeaderBytes) {
    watchPeer();
  }
}

}  // namespace KivoApp
