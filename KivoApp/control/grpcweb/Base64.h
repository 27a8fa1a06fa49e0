// Base64 (standard alphabet, padded) for the application/grpc-web-text body and replies. A text
// body may be several padded pieces one after another, as streaming clients send it.
//
//   std::string wire = Base64::encode(frame);
//   Result<std::string> frame = Base64::decode(wire);  // a Failure when not base64
#pragma once

#include <string>
#include <string_view>

#include "KivoApp/model/Result.h"

namespace KivoApp::Base64 {

std::string encode(std::string_view bytes);

// The decoded bytes, or a Failure naming the fault: a length that is not a multiple of 4, a
// character outside the alphabet, or padding anywhere but the end of a 4-character group.
Result<std::string> decode(std::string_view text);

// Length of encode() of `byteCount` bytes.
constexpr std::size_t encodedLength(std::size_t byteCount) {
  return (byteCount + 2) / 3 * 4;
}

}  // namespace KivoApp::Base64
