// The HTTP/2 frame header and the few frame types, flags and error codes the front door's relay
// looks at; it writes one frame of its own, GOAWAY.
//
//   const Http2Frame::Header header = Http2Frame::decodeHeader(nineBytes);
//   if (header.type == Http2Frame::kRstStream) ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace KivoApp::Http2Frame {

inline constexpr std::size_t kHeaderBytes = 9;
// "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", which comes before the client's first frame.
inline constexpr std::size_t kClientPrefaceBytes = 24;

inline constexpr std::uint8_t kData = 0x0;
inline constexpr std::uint8_t kHeaders = 0x1;
inline constexpr std::uint8_t kRstStream = 0x3;
inline constexpr std::uint8_t kGoaway = 0x7;
inline constexpr std::uint8_t kContinuation = 0x9;

inline constexpr std::uint8_t kEndStream = 0x1;   // on DATA and HEADERS
inline constexpr std::uint8_t kEndHeaders = 0x4;  // on HEADERS and CONTINUATION

inline constexpr std::uint32_t kNoError = 0x0;
inline constexpr std::uint32_t kEnhanceYourCalm = 0xb;

struct Header {
  std::uint32_t length = 0;  // of the payload, 24 bits
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint32_t streamId = 0;  // 31 bits, the reserved bit dropped

  bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
};

Header decodeHeader(std::span<const std::uint8_t, kHeaderBytes> bytes);

inline constexpr std::size_t kGoawayBytes = kHeaderBytes + 8;

// A GOAWAY frame (stream 0, no debug data) naming `lastStreamId` and `errorCode`.
std::array<std::uint8_t, kGoawayBytes> goaway(std::uint32_t lastStreamId, std::uint32_t errorCode);

}  // namespace KivoApp::Http2Frame
