// Raw HTTP/2 bytes for tests and benchmarks that play a client grpc++ would not be: the preface,
// frames of any type, a request's header block (HPACK literals, no table) and a look for the
// server's GOAWAY in what came back.
//
//   client.write(Http2Wire::preface());
//   client.write(Http2Wire::frame(Http2Wire::kHeaders, Http2Wire::kEndHeaders, 1, block));
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KivoApp/control/server/ControlLimits.h"
#include "KivoApp/control/server/Http2Frame.h"

namespace KivoTest::Http2Wire {

using KivoApp::Http2Frame::kContinuation;
using KivoApp::Http2Frame::kData;
using KivoApp::Http2Frame::kEndHeaders;
using KivoApp::Http2Frame::kEndStream;
using KivoApp::Http2Frame::kEnhanceYourCalm;
using KivoApp::Http2Frame::kGoaway;
using KivoApp::Http2Frame::kHeaders;
using KivoApp::Http2Frame::kNoError;
using KivoApp::Http2Frame::kRstStream;
inline constexpr std::size_t kFrameHeaderBytes = KivoApp::Http2Frame::kHeaderBytes;
// What grpc++ sends and the relay never needs to look at.
inline constexpr std::uint8_t kSettings = 0x4;
inline constexpr std::uint8_t kPing = 0x6;
inline constexpr std::uint8_t kAck = 0x1;
inline constexpr std::uint32_t kCancel = 0x8;
inline constexpr auto kMaxFrameBytes =
    static_cast<std::size_t>(KivoApp::ControlLimits::kMaxFrameBytes);

// The client preface followed by an empty SETTINGS frame.
std::string preface();

std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload);

// RST_STREAM for `stream` with `errorCode`.
std::string reset(std::uint32_t stream, std::uint32_t errorCode);

// The header block of a gRPC request for `path` (POST, http, content-type application/grpc).
std::string requestHeaders(std::string_view path);

// The start of a header field whose value announces `valueBytes`, of which none follow: what
// CONTINUATION frames of filler would then carry on.
std::string openHeaderField(std::uint32_t valueBytes);

// The error code of the first GOAWAY among the frames in `received` (server to client, no
// preface); empty when there is none.
std::optional<std::uint32_t> goawayCode(std::string_view received);

}  // namespace KivoTest::Http2Wire
