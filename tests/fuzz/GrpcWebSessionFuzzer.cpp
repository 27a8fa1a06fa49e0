// libFuzzer target for the gRPC-Web session: a peer writes the input into one connection, cut
// into chunks by the input itself, then half-closes. Nothing may crash; every complete request
// gets exactly one well-formed answer, in order (held calls are finished as they come); and the
// session never takes more from the socket than one request in progress and its read-ahead.
//
// Input: chunks of one length byte and that many bytes (length 0-127); a set high bit repeats
// the chunk kRepeats times, so a short input can stream megabytes. The session runs only when
// the peer cannot write more and at an empty chunk, so bytes and the half-close may arrive
// together or apart.
//
//   scripts/fuzz 60
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "KivoApp/control/grpcweb/Base64.h"
#include "KivoApp/control/grpcweb/GrpcWebFraming.h"
#include "KivoApp/control/grpcweb/GrpcWebSession.h"
#include "KivoApp/control/server/ControlLimits.h"
#include "KivoApp/model/AsciiText.h"
#include "tests/support/control/FakeRpcHandler.h"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using KivoApp::GrpcWebSession;
using KivoApp::ControlLimits::kMaxHeaderBytes;

constexpr std::size_t kRepeats = 1024;
constexpr unsigned char kRepeatBit = 0x80;
constexpr std::size_t kBinaryBodyLimit =
    KivoApp::ControlLimits::kMaxMessageBytes + KivoApp::GrpcWebFraming::kFrameHeaderBytes;
constexpr std::size_t kTextBodyLimit = KivoApp::Base64::encodedLength(kBinaryBodyLimit);
// What the session may have taken beyond the bytes a parser has used.
constexpr std::size_t kMostTakenAhead = GrpcWebSession::kMostBufferedBytes;
// A head up to this long is within the limit however its bytes arrive.
constexpr std::size_t kHeadSurelyWithinLimit = kMaxHeaderBytes / 2;
// The socket pair's buffers, kept small so that a session that stops reading shows quickly.
constexpr int kSocketBufferBytes = 64 * 1024;

[[noreturn]] void fail(const char* finding) {
  std::fprintf(stderr, "finding: %s\n", finding);
  __builtin_trap();
}

bool isTextBody(boost::beast::string_view header) {
  const std::string_view contentType(header.data(), header.size());
  std::string type = KivoApp::asciiLowercase(contentType.substr(0, contentType.find(';')));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
    type.pop_back();
  }
  return type == "application/grpc-web-text" || type == "application/grpc-web-text+proto";
}

// The answers the session owes for `sent` read the way it reads them, and how far a parser has
// used the bytes: each complete request is answered, and so is a body over its limit; nothing
// follows an answer that ends the connection, a malformed request or the end. Past a head that
// is malformed or near its limit the count is a lower bound: whether the parser finds the fault
// or the limit first, and where the limit falls, depends on how the bytes arrived.
struct Owed {
  std::size_t answers = 0;
  bool exact = true;
  std::size_t readUpTo = 0;
  bool endsConnection = false;
};

Owed owedAnswers(std::string_view sent) {
  Owed owed;
  for (;;) {
    const std::size_t start = owed.readUpTo;
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser.body_limit(kTextBodyLimit);
    boost::system::error_code error;
    auto parse = [&](auto done) {
      while (!error && !done()) {
        const std::string_view rest = sent.substr(owed.readUpTo);
        const std::size_t used = parser.put(asio::buffer(rest.data(), rest.size()), error);
        owed.readUpTo += used;
        if (!error && used == 0) {
          error = http::error::need_more;
        }
      }
    };
    parse([&] { return parser.is_header_done(); });
    if (error == http::error::body_limit) {
      owed.answers += 1;  // a declared length over every limit
      owed.endsConnection = true;
      return owed;
    }
    const std::size_t head = parser.is_header_done() ? owed.readUpTo - start : sent.size() - start;
    const bool headNearLimit = head > kHeadSurelyWithinLimit;
    if ((error && error != http::error::need_more) || headNearLimit) {
      owed.exact = false;
      owed.endsConnection = true;
      return owed;
    }
    if (!error) {
      const bool text = isTextBody(parser.get()[http::field::content_type]);
      const std::size_t limit = text ? kTextBodyLimit : kBinaryBodyLimit;
      if (parser.content_length().value_or(0) > limit) {
        owed.answers += 1;
        owed.endsConnection = true;
        return owed;
      }
      parser.body_limit(limit);
      parse([&] { return parser.is_done(); });
    }
    if (error == http::error::body_limit) {
      owed.answers += 1;
      owed.endsConnection = true;
      return owed;
    }
    if (error) {
      return owed;
    }
    owed.answers += 1;
    if (!parser.get().keep_alive()) {
      owed.endsConnection = true;
      return owed;
    }
  }
}

// Counts the well-formed answers in `received`; a malformed or unfinished one is a finding.
std::size_t countAnswers(std::string_view received) {
  std::size_t answers = 0;
  while (!received.empty()) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    parser.eager(true);
    boost::system::error_code error;
    const std::size_t used = parser.put(asio::buffer(received.data(), received.size()), error);
    if (error || !parser.is_done()) {
      fail("a malformed or unfinished answer");
    }
    received.remove_prefix(used);
    ++answers;
  }
  return answers;
}

class Peer {
 public:
  Peer() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
      fail("no socket pair");
    }
    for (int fd : fds) {
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    }
    fd_ = fds[0];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    asio::ip::tcp::socket socket(io_);
    socket.assign(asio::ip::tcp::v4(), fds[1]);
    serverFd_ = fds[1];
    session_ = std::make_shared<GrpcWebSession>(std::move(socket), handler_,
                                                KivoApp::ControlLimits::kIdleTimeout,
                                                KivoApp::ControlLimits::kWriteDeadline);
    session_->start();
  }

  ~Peer() {
    session_->close();
    io_.restart();
    io_.poll();
    ::close(fd_);
  }

  // Writes `bytes` as far as the session takes them; false once it takes no more.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t count = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (count > 0) {
        sent_.append(bytes.substr(0, static_cast<std::size_t>(count)));
        bytes.remove_prefix(static_cast<std::size_t>(count));
      } else if (errno != EAGAIN) {
        return false;
      } else {
        const bool moved = settle();
        checkTakenBytes();
        if (!moved) {
          return false;
        }
      }
    }
    return true;
  }

  void finishSending() {
    ::shutdown(fd_, SHUT_WR);
    settle();
  }

  // Runs the session until nothing moves; finishes the held calls meanwhile. True when
  // anything happened.
  bool settle() {
    bool moved = false;
    for (;;) {
      io_.restart();
      const bool ran = io_.poll() > 0;
      const bool read = receive();
      const bool finished = finishHeldCalls();
      if (!ran && !read && !finished) {
        return moved;
      }
      moved = true;
    }
  }

  // Checks that nothing more is held than one request in progress beyond the ones read.
  void checkTakenBytes() {
    int unread = 0;
    if (::ioctl(serverFd_, FIONREAD, &unread) != 0 || closedByServer_) {
      return;  // the session has closed its end
    }
    const std::size_t taken = sent_.size() - static_cast<std::size_t>(unread);
    if (taken <= readUpTo_ + kMostTakenAhead) {
      return;  // parsing more bytes never uses fewer, so this bound still holds
    }
    const Owed owed = owedAnswers(sent_);
    readUpTo_ = owed.readUpTo;
    if (!owed.endsConnection && taken > owed.readUpTo + kMostTakenAhead) {
      fail("the session took more bytes than it may hold");
    }
  }

  void checkAnswers() const {
    const std::size_t answers = countAnswers(received_);
    const Owed owed = owedAnswers(sent_);
    if (owed.exact ? answers != owed.answers : answers < owed.answers) {
      fail("not one answer per complete request");
    }
  }

 private:
  bool receive() {
    bool read = false;
    char bytes[16 * 1024];
    for (;;) {
      const ssize_t count = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
      if (count <= 0) {
        closedByServer_ = closedByServer_ || count == 0;
        return read;
      }
      received_.append(bytes, static_cast<std::size_t>(count));
      read = true;
    }
  }

  bool finishHeldCalls() {
    const auto methods = handler_->methods();
    const auto held = static_cast<std::size_t>(
        std::count(methods.begin(), methods.end(), KivoTest::FakeRpcHandler::kHold));
    bool finished = false;
    for (; heldFinished_ < held; ++heldFinished_) {
      handler_->waitForHeldCall(heldFinished_)->finish(KivoApp::RpcStatus::ok());
      finished = true;
    }
    return finished;
  }

  asio::io_context io_{1};
  std::shared_ptr<KivoTest::FakeRpcHandler> handler_ = std::make_shared<KivoTest::FakeRpcHandler>();
  std::shared_ptr<GrpcWebSession> session_;
  int fd_ = -1;
  int serverFd_ = -1;
  std::string sent_;
  std::string received_;
  std::size_t heldFinished_ = 0;
  std::size_t readUpTo_ = 0;  // owedAnswers(sent_).readUpTo when last computed
  bool closedByServer_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Peer peer;
  while (!input.empty()) {
    const auto head = static_cast<unsigned char>(input.front());
    input.remove_prefix(1);
    const std::string_view chunk = input.substr(0, head & ~kRepeatBit);
    input.remove_prefix(chunk.size());
    if (chunk.empty()) {
      peer.settle();
      peer.checkTakenBytes();
      peer.checkAnswers();  // also without the half-close, which would end a wait for bytes
      continue;
    }
    std::string bytes(chunk);
    if ((head & kRepeatBit) != 0) {
      for (std::size_t i = 1; i < kRepeats; ++i) {
        bytes += chunk;
      }
    }
    if (!peer.write(bytes)) {
      break;
    }
  }
  peer.finishSending();
  peer.checkAnswers();
  return 0;
}
