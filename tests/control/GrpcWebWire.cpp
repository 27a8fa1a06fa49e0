/*
 * Turns strings into gRPC-Web requests over HTTP/1.1 and takes replies apart in two passes: first
 * the HTTP chunks are joined into one body, then that body is cut into gRPC frames. The output of
 * `frame` is meant as the body of `request`. No state is shared, and a reply that stops before its
 * zero-size chunk yields at most the head, with no messages.
 */
#include "tests/control/GrpcWebWire.h"

#include "KivoApp/control/grpcweb/Base64.h"
#include "KivoApp/model/AsciiText.h"

namespace KivoTest::GrpcWebWire {

std::string request(std::string_view path, std::string_view body, std::string_view contentType,
                    std::string_view extraHeaders) {
  // `extraHeaders` must end its own lines with CRLF: the "\r\n" after it is the blank line that
  // closes the head.
  return "POST " + std::string(path) +
         " HTTP/1.1\r\nHost: localhost\r\nContent-Type: " + std::string(contentType) +
         "\r\nX-Grpc-Web: 1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extraHeaders) + "\r\n" + std::string(body);
}

std::string frame(std::string_view message, unsigned char flag,
                  std::optional<std::uint32_t> declaredLength) {
  const std::uint32_t length = declaredLength.value_or(static_cast<std::uint32_t>(message.size()));
  std::string out(1, static_cast<char>(flag));
  // Most significant byte first, so a length of 300 goes out as 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((length >> shift) & 0xFF);
  }
  return out + std::string(message);
}

Reply parseReply(const std::string& raw, bool text) {
  Reply reply;
  const std::size_t headEnd = raw.find("\r\n\r\n");
  if (headEnd == std::string::npos) {
    return reply;
  }
  reply.head = KivoApp::asciiLowercase(raw.substr(0, headEnd));
  std::string body;
  std::size_t at = headEnd + 4;
  while (true) {
    const std::size_t lineEnd = raw.find("\r\n", at);
    if (lineEnd == std::string::npos) {
      return reply;
    }
    const std::size_t size = std::stoul(raw.substr(at, lineEnd - at), nullptr, 16);
    if (size == 0) {
      break;
    }
    std::string piece = raw.substr(lineEnd + 2, size);
    // In text mode a chunk is decoded on its own, so its base64 must be complete within that
    // chunk.
    if (!text) {
      body += piece;
    } else if (auto decoded = KivoApp::Base64::decode(piece)) {
      body += decoded.value();
    } else {
      body += "<bad base64>";
    }
    // Skips the data and its CRLF: for "5\r\nhello\r\n" at 0, lineEnd is 1 and the next size line
    // starts at 10.
    at = lineEnd + 2 + size + 2;
  }
  std::size_t offset = 0;
  while (offset + 5 <= body.size()) {
    std::uint32_t length = 0;
    for (int i = 1; i <= 4; ++i) {
      length = (length << 8) | static_cast<unsigned char>(body[offset + i]);
    }
    std::string payload = body.substr(offset + 5, length);
    // The top bit of the flag marks the trailer frame, and only that frame makes the reply
    // complete.
    if ((static_cast<unsigned char>(body[offset]) & 0x80) != 0) {
      reply.trailers = payload;
      reply.complete = true;
    } else {
      reply.messages.push_back(payload);
    }
    offset += 5 + length;
  }
  return reply;
}

}  // namespace KivoTest::GrpcWebWire
