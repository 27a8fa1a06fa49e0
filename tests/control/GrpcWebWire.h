// Client side of gRPC-Web over raw HTTP/1.1 for the transport tests: builds request bytes and
// takes a chunked reply apart into its head, messages and trailer block.
//
//   client.write(GrpcWebWire::request(FakeRpcHandler::kEcho, GrpcWebWire::frame("hi")));
//   auto reply = GrpcWebWire::parseReply(client.readUntil(GrpcWebWire::kReplyEnd));
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KivoTest::GrpcWebWire {

inline constexpr std::string_view kReplyEnd = "\r\n0\r\n\r\n";
inline constexpr std::string_view kBinary = "application/grpc-web+proto";
inline constexpr std::string_view kText = "application/grpc-web-text";

// A POST of `body` to `path`.
std::string request(std::string_view path, std::string_view body,
                    std::string_view contentType = kBinary, std::string_view extraHeaders = "");

// One data frame (flag 0) around `message`; `flag` and `declaredLength` override the header.
std::string frame(std::string_view message, unsigned char flag = 0,
                  std::optional<std::uint32_t> declaredLength = std::nullopt);

struct Reply {
  std::string head;  // status line and header lines, lower-cased
  std::vector<std::string> messages;
  std::string trailers;  // the trailer frame's text
  bool complete = false;
};

// `raw` from the first byte of the reply; `text` decodes base64 bodies first.
Reply parseReply(const std::string& raw, bool text = false);

}  // namespace KivoTest::GrpcWebWire
