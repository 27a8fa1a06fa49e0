// What the first bytes of a control-port connection say it speaks: the HTTP/2 client preface
// means gRPC, anything that departs from the preface HTTP/1.1, and a true prefix of the preface
// (none at all included) is not decided yet.
//
//   if (classifyConnection(peeked) == ConnectionKind::needMore) waitForMore();
#pragma once

#include <string_view>

namespace KivoApp {

inline constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

enum class ConnectionKind { http2, http1, needMore };

// Looks only at the first kHttp2Preface.size() bytes of `firstBytes`.
ConnectionKind classifyConnection(std::string_view firstBytes);

}  // namespace KivoApp
