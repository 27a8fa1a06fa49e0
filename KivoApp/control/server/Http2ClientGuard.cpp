/*
 * Follows one client connection through its frame headers alone and says when it must close.
 * Client frames open streams and complete their requests; a reset from either side or the server's
 * END_STREAM removes them. While no complete request is open, the idle clock runs from idleSince_.
 * Frames move deadline(), so it has to be read again after them. The first verdict other than keep
 * is final.
 */
#include "KivoApp/control/server/Http2ClientGuard.h"

#include <algorithm>

namespace KivoApp {

Http2ClientGuard::Http2ClientGuard(Limits limits, Clock::time_point now)
    : limits_(limits), idleSince_(now) {}

Http2ClientGuard::Verdict Http2ClientGuard::fromClient(const Http2Frame::Header& header,
                                                       Clock::time_point now) {
  if (verdict_ != Verdict::keep) {
    return verdict_;
  }
  bool abuse = headerBlockTooLarge(header, now);
  switch (header.type) {
    case Http2Frame::kHeaders:
      // The call stands left of || so that the stream is recorded even when abuse is already true.
      abuse = !openOrComplete(header) || abuse;
      break;
    case Http2Frame::kData:
      if (header.has(Http2Frame::kEndStream)) {
        completeRequest(header.streamId);
      }
      break;
    case Http2Frame::kRstStream:
      abuse = resetTooSoon(now) || abuse;
      endStream(header.streamId, now);
      break;
    default:
      break;
  }
  if (abuse) {
    verdict_ = Verdict::calm;
  }
  return verdict_;
}

void Http2ClientGuard::fromServer(const Http2Frame::Header& header, Clock::time_point now) {
  const bool ends = header.type == Http2Frame::kRstStream ||
                    ((header.type == Http2Frame::kHeaders || header.type == Http2Frame::kData) &&
                     header.has(Http2Frame::kEndStream));
  if (ends) {
    endStream(header.streamId, now);
  }
}

std::optional<Http2ClientGuard::Clock::time_point> Http2ClientGuard::deadline() const {
  std::optional<Clock::time_point> next = headerBlockDeadline_;
  // A stream whose request is incomplete does not stop the idle clock, so half a request cannot
  // hold the connection open.
  if (completeRequests_ == 0) {
    const Clock::time_point idleEnd = idleSince_ + limits_.idleTimeout;
    next = next ? std::min(*next, idleEnd) : idleEnd;
  }
  return next;
}

Http2ClientGuard::Verdict Http2ClientGuard::atDeadline(Clock::time_point now) {
  if (verdict_ == Verdict::keep) {
    if (headerBlockDeadline_ && now >= *headerBlockDeadline_) {
      verdict_ = Verdict::calm;
    } else if (completeRequests_ == 0 && now - idleSince_ >= limits_.idleTimeout) {
      verdict_ = Verdict::idle;
    }
  }
  return verdict_;
}

// True for the reset that is more than kMaxStreamResets within kStreamResetWindow.
bool Http2ClientGuard::resetTooSoon(Clock::time_point now) {
  // Once the ring is full, nextReset_ is its oldest entry; a reset closer to it than the window is
  // one too many.
  if (resetCount_ == recentResets_.size() &&
      now - recentResets_[nextReset_] < ControlLimits::kStreamResetWindow) {
    return true;
  }
  recentResets_[nextReset_] = now;
  nextReset_ = (nextReset_ + 1) % recentResets_.size();
  resetCount_ = std::min(resetCount_ + 1, recentResets_.size());
  return false;
}

// HEADERS without END_HEADERS opens a block that CONTINUATION frames extend; any other frame
// ends it (grpc++ refuses a block so interrupted).
bool Http2ClientGuard::headerBlockTooLarge(const Http2Frame::Header& header,
                                           Clock::time_point now) {
  if (header.type == Http2Frame::kHeaders) {
    headerBlockBytes_ = 0;
    // Set by HEADERS alone: CONTINUATION frames add bytes but no time.
    headerBlockDeadline_ = now + limits_.headerBlockTimeout;
  } else if (header.type != Http2Frame::kContinuation || !headerBlockDeadline_) {
    headerBlockDeadline_.reset();
    return false;
  }
  headerBlockBytes_ += header.length;
  if (header.has(Http2Frame::kEndHeaders)) {
    headerBlockDeadline_.reset();
  }
  // The limit is 2 * 8192 = 16384 bytes: HEADERS of 16384 pass, and a CONTINUATION with one byte
  // more fails.
  return headerBlockBytes_ > ControlLimits::kMaxHeaderBlockBytes;
}

// HEADERS on a new stream opens it, later ones (trailers) may complete its request. False when
// the client has more streams open than it may.
bool Http2ClientGuard::openOrComplete(const Http2Frame::Header& header) {
  // HTTP/2 clients number their streams upwards, so an id no higher than the last belongs to a
  // known or ended stream and opens nothing.
  if (header.streamId > lastClientStream_) {
    if (streams_.size() >= ControlLimits::kMaxOpenStreams) {
      return false;
    }
    lastClientStream_ = header.streamId;
    streams_.push_back(Stream{header.streamId, false});
  }
  if (header.has(Http2Frame::kEndStream)) {
    completeRequest(header.streamId);
  }
  return true;
}

void Http2ClientGuard::completeRequest(std::uint32_t id) {
  const auto stream = std::find_if(streams_.begin(), streams_.end(),
                                   [id](const Stream& open) { return open.id == id; });
  // Counting a stream once keeps completeRequests_ equal to the number of streams flagged
  // complete, which endStream relies on.
  if (stream != streams_.end() && !stream->requestComplete) {
    stream->requestComplete = true;
    ++completeRequests_;
  }
}

void Http2ClientGuard::endStream(std::uint32_t id, Clock::time_point now) {
  const auto stream = std::find_if(streams_.begin(), streams_.end(),
                                   [id](const Stream& open) { return open.id == id; });
  if (stream == streams_.end()) {
    return;
  }
  // Only the end of the last complete request restarts the idle clock: two ending at 5 s and 9 s
  // leave idleSince_ at 9 s.
  if (stream->requestComplete && --completeRequests_ == 0) {
    idleSince_ = now;
  }
  streams_.erase(stream);
}

}  // namespace KivoApp
