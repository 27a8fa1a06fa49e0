/*
 * Compares the bytes seen so far with an equally long start of the preface: "PRI" needs more,
 * "POST" is http1 at once.
 */
#include "KivoApp/control/server/ConnectionClassifier.h"

namespace KivoApp {

ConnectionKind classifyConnection(std::string_view firstBytes) {
  const std::string_view seen = firstBytes.substr(0, kHttp2Preface.size());
  if (seen != kHttp2Preface.substr(0, seen.size())) {
    return ConnectionKind::http1;
  }
  return seen.size() == kHttp2Preface.size() ? ConnectionKind::http2 : ConnectionKind::needMore;
}

}  // namespace KivoApp
