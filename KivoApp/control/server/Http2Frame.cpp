/*
 * Packs and unpacks big-endian HTTP/2 frame fields for the relay: a received nine-byte header
 * becomes a Header, and a GOAWAY is built whole in a fixed array. Both helpers take the field's
 * width from the span they get.
 */
#include "KivoApp/control/server/Http2Frame.h"

namespace KivoApp::Http2Frame {
namespace {

constexpr std::uint32_t kStreamIdMask = 0x7fffffff;

std::uint32_t bigEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (const std::uint8_t byte : bytes) {
    value = (value << 8) | byte;
  }
  return value;
}

void putBigEndian(std::uint32_t value, std::span<std::uint8_t> bytes) {
  // Fills from the last byte backwards, so a three-byte span gets the low 24 bits: 8 becomes 00 00
  // 08.
  for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
    *byte = static_cast<std::uint8_t>(value & 0xff);
    value >>= 8;
  }
}

}  // namespace

Header decodeHeader(std::span<const std::uint8_t, kHeaderBytes> bytes) {
  return Header{.length = bigEndian(bytes.first(3)),
                .type = bytes[3],
                .flags = bytes[4],
                .streamId = bigEndian(bytes.subspan(5, 4)) & kStreamIdMask};
}

std::array<std::uint8_t, kGoawayBytes> goaway(std::uint32_t lastStreamId, std::uint32_t errorCode) {
  // Zero-filled, which already sets the flags and stream id.
  std::array<std::uint8_t, kGoawayBytes> frame{};
  const std::span<std::uint8_t> bytes(frame);
  putBigEndian(kGoawayBytes - kHeaderBytes, bytes.first(3));
  bytes[3] = kGoaway;
  putBigEndian(lastStreamId & kStreamIdMask, bytes.subspan(kHeaderBytes, 4));
  putBigEndian(errorCode, bytes.subspan(kHeaderBytes + 4, 4));
  return frame;
}

}  // namespace KivoApp::Http2Frame
