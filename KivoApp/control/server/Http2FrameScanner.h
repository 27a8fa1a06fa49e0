// Finds the 9-byte HTTP/2 frame headers (length, type, flags, stream id) in one direction of a
// connection's byte stream, however the bytes are split into chunks; payloads are skipped, never
// read. The front door's HTTP/2 relay counts frames with it.
//
//   Http2FrameScanner scanner(Http2Frame::kClientPrefaceBytes);
//   scanner.scan(chunk, [&](const Http2Frame::Header& header) { guard.fromClient(header, now); });
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "KivoApp/control/server/Http2Frame.h"

namespace KivoApp {

class Http2FrameScanner {
 public:
  // `leadingBytes` come before the first frame (the client preface) and are skipped.
  explicit Http2FrameScanner(std::size_t leadingBytes = 0) : skip_(leadingBytes) {}

  // Calls `onFrame(const Http2Frame::Header&)` for every frame header completed by `bytes`, in
  // order, as soon as its ninth byte is seen (before its payload).
  template <class OnFrame>
  void scan(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
    while (!bytes.empty()) {
      if (collected_ == 0 && skip_ > 0) {
        const std::size_t skipped = std::min(skip_, bytes.size());
        skip_ -= skipped;
        bytes = bytes.subspan(skipped);
        continue;
      }
      const std::size_t taken = std::min(Http2Frame::kHeaderBytes - collected_, bytes.size());
      std::copy_n(bytes.begin(), taken, header_.begin() + static_cast<std::ptrdiff_t>(collected_));
      collected_ += taken;
      bytes = bytes.subspan(taken);
      if (collected_ == Http2Frame::kHeaderBytes) {
        collected_ = 0;
        const Http2Frame::Header header = Http2Frame::decodeHeader(header_);
        skip_ = header.length;
        onFrame(header);
      }
    }
  }

  // True when the bytes so far end exactly where a frame ends (or before the first one).
  bool atFrameBoundary() const { return collected_ == 0 && skip_ == 0; }

  // How many more bytes at least until the next frame boundary; 0 at one.
  std::size_t bytesToBoundary() const {
    return collected_ > 0 ? Http2Frame::kHeaderBytes - collected_ : skip_;
  }

 private:
  std::size_t skip_;
  std::size_t collected_ = 0;
  std::array<std::uint8_t, Http2Frame::kHeaderBytes> header_{};
};

}  // namespace KivoApp
