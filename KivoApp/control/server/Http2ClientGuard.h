// What a client may do on one HTTP/2 connection of the control port before grpc++ sees its
// frames: a bounded rate of stream resets, header blocks that stay small and complete quickly,
// and no connection kept without a call. It sees frame headers only (Http2FrameScanner) and the
// time; the relay acts on its verdicts.
//
//   Http2ClientGuard guard({.idleTimeout = 30s, .headerBlockTimeout = 2s}, Clock::now());
//   if (guard.fromClient(header, Clock::now()) != Http2ClientGuard::Verdict::keep) ...goaway
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "KivoApp/control/server/ControlLimits.h"
#include "KivoApp/control/server/Http2Frame.h"

namespace KivoApp {

class Http2ClientGuard {
 public:
  using Clock = std::chrono::steady_clock;

  // keep: relay on. calm: the client abuses the connection (GOAWAY ENHANCE_YOUR_CALM). idle: no
  // call has been open for the idle timeout (GOAWAY NO_ERROR). Once not keep, it stays so.
  enum class Verdict { keep, calm, idle };

  struct Limits {
    Clock::duration idleTimeout;
    Clock::duration headerBlockTimeout;
  };

  Http2ClientGuard(Limits limits, Clock::time_point now);

  // A frame the client sent, seen before its payload is passed on.
  Verdict fromClient(const Http2Frame::Header& header, Clock::time_point now);

  // A frame the server sent; only the ends of streams count.
  void fromServer(const Http2Frame::Header& header, Clock::time_point now);

  // The next time atDeadline() may give another verdict; empty while nothing can expire.
  std::optional<Clock::time_point> deadline() const;
  Verdict atDeadline(Clock::time_point now);

  // Whether a stream has a complete request that the server has not ended.
  bool callOpen() const { return completeRequests_ > 0; }

  // The highest stream id the client opened, for a GOAWAY.
  std::uint32_t lastClientStream() const { return lastClientStream_; }

 private:
  // A stream the client opened that the server has not ended.
  struct Stream {
    std::uint32_t id;
    bool requestComplete;  // the client sent END_STREAM
  };

  bool resetTooSoon(Clock::time_point now);
  bool headerBlockTooLarge(const Http2Frame::Header& header, Clock::time_point now);
  bool openOrComplete(const Http2Frame::Header& header);
  void completeRequest(std::uint32_t id);
  void endStream(std::uint32_t id, Clock::time_point now);

  const Limits limits_;
  Verdict verdict_ = Verdict::keep;
  std::vector<Stream> streams_;
  std::size_t completeRequests_ = 0;
  Clock::time_point idleSince_;  // meaningful while completeRequests_ is 0
  std::uint32_t lastClientStream_ = 0;
  std::optional<Clock::time_point> headerBlockDeadline_;  // set while a header block is open
  std::size_t headerBlockBytes_ = 0;
  std::array<Clock::time_point, ControlLimits::kMaxStreamResets> recentResets_{};  // oldest at
  std::size_t nextReset_ = 0;                                                      // this index
  std::size_t resetCount_ = 0;
};

}  // namespace KivoApp
