// The gRPC-Web body format: length-prefixed frames (flag byte, 4-byte big-endian length, bytes),
// data frames for messages and one trailer frame carrying grpc-status and grpc-message.
//
//   auto request = GrpcWebFraming::takeRequestMessage(body);   // message bytes or a status
//   std::string reply = GrpcWebFraming::dataFrame(bytes) + GrpcWebFraming::trailerFrame(status);
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "KivoApp/control/RpcCall.h"

namespace KivoApp::GrpcWebFraming {

inline constexpr std::size_t kFrameHeaderBytes = 5;
inline constexpr unsigned char kCompressedFlag = 0x01;
inline constexpr unsigned char kTrailerFlag = 0x80;

// The request message of a unary or server-streaming call: the first frame of `body`. The
// frame's length is checked against the message limit (status 8) and against the bytes present
// (status 13) before anything is copied; a compressed or trailer frame, or a body without a
// frame, ends with status 13.
std::variant<std::string, RpcStatus> takeRequestMessage(std::string_view body);

// One data frame holding `message`.
std::string dataFrame(std::string_view message);

// The trailer frame for `status`: "grpc-status:N\r\n" and, when there is a message,
// "grpc-message:" with the text percent-encoded as gRPC requires.
std::string trailerFrame(const RpcStatus& status);

// Bytes outside printable ASCII (0x20-0x7E) and '%' as %XX with upper-case hex digits.
std::string percentEncode(std::string_view text);

}  // namespace KivoApp::GrpcWebFraming
