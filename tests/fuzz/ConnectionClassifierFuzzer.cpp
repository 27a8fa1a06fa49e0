// libFuzzer target for the front door's decision: for any first bytes, the HTTP/2 preface and
// only the preface gives http2, a true prefix of it waits for more, and a decision once made
// stays the same however many more bytes follow.
//
//   scripts/fuzz 60
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KivoApp/control/server/ConnectionClassifier.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using KivoApp::ConnectionKind;
  using KivoApp::kHttp2Preface;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ConnectionKind kind = KivoApp::classifyConnection(bytes);
  const bool startsWithPreface = bytes.substr(0, kHttp2Preface.size()) == kHttp2Preface;
  const bool prefixOfPreface = kHttp2Preface.substr(0, bytes.size()) == bytes;
  const ConnectionKind expected = startsWithPreface ? ConnectionKind::http2
                                  : prefixOfPreface ? ConnectionKind::needMore
                                                    : ConnectionKind::http1;
  if (kind != expected) {
    __builtin_trap();
  }
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const ConnectionKind earlier = KivoApp::classifyConnection(bytes.substr(0, length));
    if (earlier != ConnectionKind::needMore && earlier != kind) {
      __builtin_trap();
    }
  }
  return 0;
}
