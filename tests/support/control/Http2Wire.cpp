/*
 * Writes the client's side of HTTP/2 byte by byte and reads just enough of the server's side to
 * find a GOAWAY. frame() puts the length, type, flags and stream in front of a payload, and
 * preface() and reset() build on it. requestHeaders() and openHeaderField() return bare header
 * blocks, which the caller still has to wrap in frames.
 */
#include "tests/support/control/Http2Wire.h"

namespace KivoTest::Http2Wire {
namespace {

constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
// HPACK: ":method: POST" and ":scheme: http" from the static table.
constexpr char kMethodPost = '\x83';
constexpr char kSchemeHttp = '\x86';
// HPACK literals without indexing, the name from the static table (4-bit prefix).
constexpr char kPathName = '\x04';
// The first byte fills the 4-bit prefix with 15 and the second adds the remaining 16, which gives
// 31.
constexpr std::string_view kContentTypeName = "\x0f\x10";  // index 31
// Name index 0 says that the name itself follows as a string, before the value.
constexpr char kNewName = '\x00';
constexpr std::uint32_t kSevenBitPrefix = 0x7f;
constexpr std::uint32_t kContinuationBit = 0x80;

// Writes the lowest `bytes` bytes, highest first. With 3 bytes the shifts are 16, 8 and 0, so a
// value must fit in 24 bits.
void putBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xff));
  }
}

// An HPACK integer with a 7-bit prefix (a string length, not Huffman coded).
void putLength(std::string& out, std::uint32_t length) {
  if (length < kSevenBitPrefix) {
    out.push_back(static_cast<char>(length));
    return;
  }
  // A full prefix means that more bytes follow, seven bits each, lowest first. A length of 300
  // leaves 173 and becomes 7f ad 01; exactly 127 becomes 7f 00.
  out.push_back(static_cast<char>(kSevenBitPrefix));
  length -= kSevenBitPrefix;
  while (length >= kContinuationBit) {
    out.push_back(static_cast<char>((length & kSevenBitPrefix) | kContinuationBit));
    length >>= 7;
  }
  out.push_back(static_cast<char>(length));
}

void putString(std::string& out, std::string_view text) {
  putLength(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

std::uint32_t bigEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (const char byte : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended over the higher bits.
    value = (value << 8) | static_cast<std::uint8_t>(byte);
  }
  return value;
}

}  // namespace

std::string preface() {
  return std::string(kPreface) + frame(kSettings, 0, 0, "");
}

std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload) {
  std::string out;
  putBigEndian(out, static_cast<std::uint32_t>(payload.size()), 3);
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(flags));
  putBigEndian(out, stream, 4);
  out.append(payload);
  return out;
}

std::string reset(std::uint32_t stream, std::uint32_t errorCode) {
  std::string code;
  putBigEndian(code, errorCode, 4);
  return frame(kRstStream, 0, stream, code);
}

std::string requestHeaders(std::string_view path) {
  std::string block{kMethodPost, kSchemeHttp, kPathName};
  putString(block, path);
  block.append(kContentTypeName);
  putString(block, "application/grpc");
  block.push_back(kNewName);
  putString(block, "te");
  putString(block, "trailers");
  return block;
}

std::string openHeaderField(std::uint32_t valueBytes) {
  // The braces make a one-byte string that holds the zero byte.
  std::string block{kNewName};
  putString(block, "x-filler");
  putLength(block, valueBytes);
  return block;
}

std::optional<std::uint32_t> goawayCode(std::string_view received) {
  while (received.size() >= kFrameHeaderBytes) {
    const std::uint32_t length = bigEndian(received.substr(0, 3));
    // A frame that has not arrived in full ends the search, so the caller can read more and ask
    // again.
    if (received.size() < kFrameHeaderBytes + length) {
      return std::nullopt;
    }
    if (static_cast<std::uint8_t>(received[3]) == kGoaway &&
        length >= KivoApp::Http2Frame::kGoawayBytes - kFrameHeaderBytes) {
      // The payload starts with the 4-byte last stream id; the error code is the four bytes after
      // it.
      return bigEndian(received.substr(kFrameHeaderBytes + 4, 4));
    }
    received.remove_prefix(kFrameHeaderBytes + length);
  }
  return std::nullopt;
}

}  // namespace KivoTest::Http2Wire
