/*
 * Builds and reads the length-prefixed frames that carry messages and the final status. Incoming
 * bodies are checked step by step and end either as a copied message or as a status ready to send
 * back. Outgoing messages and trailers share one frame builder and differ in the flag byte.
 */
#include "KivoApp/control/grpcweb/GrpcWebFraming.h"

#include <cstdint>

#include "KivoApp/control/server/ControlLimits.h"

namespace KivoApp::GrpcWebFraming {
namespace {

constexpr unsigned char kDataFlag = 0x00;
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr char kFirstPrintable = 0x20;
constexpr char kLastPrintable = 0x7E;

std::string frame(unsigned char flag, std::string_view payload) {
  // The length goes out high byte first: a 258-byte payload has the length bytes 00 00 01 02.
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string out;
  out.reserve(kFrameHeaderBytes + payload.size());
  out += static_cast<char>(flag);
  out += static_cast<char>((length >> 24) & 0xFF);
  out += static_cast<char>((length >> 16) & 0xFF);
  out += static_cast<char>((length >> 8) & 0xFF);
  out += static_cast<char>(length & 0xFF);
  out += payload;
  return out;
}

RpcStatus internal(std::string message) {
  return {RpcStatus::kInternal, std::move(message)};
}

}  // namespace

std::variant<std::string, RpcStatus> takeRequestMessage(std::string_view body) {
  if (body.size() < kFrameHeaderBytes) {
    return internal(body.empty() ? "request has no message" : "request frame is truncated");
  }
  const auto flag = static_cast<unsigned char>(body[0]);
  std::uint64_t length = 0;
  for (std::size_t i = 1; i < kFrameHeaderBytes; ++i) {
    length = (length << 8) | static_cast<unsigned char>(body[i]);
  }
  if ((flag & kTrailerFlag) != 0) {
    return internal("request carries a trailer frame");
  }
  if ((flag & kCompressedFlag) != 0) {
    return internal("compressed messages are not accepted (compression is off)");
  }
  // Tested before the truncation check, so an oversized announcement gets the resource status even
  // when few of its bytes are present.
  if (length > ControlLimits::kMaxMessageBytes) {
    return RpcStatus{RpcStatus::kResourceExhausted,
                     "Received message larger than max (" + std::to_string(length) + " vs. " +
                         std::to_string(ControlLimits::kMaxMessageBytes) + ")"};
  }
  // The subtraction cannot wrap, because the body was found to hold at least a whole header. Bytes
  // after the first frame are ignored.
  if (length > body.size() - kFrameHeaderBytes) {
    return internal("request frame is truncated");
  }
  return std::string(body.substr(kFrameHeaderBytes, static_cast<std::size_t>(length)));
}

std::string dataFrame(std::string_view message) {
  return frame(kDataFlag, message);
}

// With code 0 and no message the block is "grpc-status:0\r\n", 15 bytes, so the frame starts with
// 80 00 00 00 0F.
std::string trailerFrame(const RpcStatus& status) {
  std::string block = "grpc-status:" + std::to_string(status.code) + "\r\n";
  if (!status.message.empty()) {
    block += "grpc-message:" + percentEncode(status.message) + "\r\n";
  }
  return frame(kTrailerFlag, block);
}

std::string percentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second. "50%" followed by a newline becomes "50%25%0A".
    if (c >= kFirstPrintable && c <= kLastPrintable && c != '%') {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
  }
  return out;
}

}  // namespace KivoApp::GrpcWebFraming
