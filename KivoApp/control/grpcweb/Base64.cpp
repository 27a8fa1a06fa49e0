/*
 * Turns bytes into padded base64 text and back. Encoding packs three bytes into a 24-bit number
 * and cuts it into four 6-bit alphabet indexes; decoding maps characters back through a 256-entry
 * table built at compile time and reverses the shifts. Each group of four characters is decoded on
 * its own, so padding may end a group in the middle of the text and joined pieces still decode.
 */
#include "KivoApp/control/grpcweb/Base64.h"

#include <array>
#include <cstdint>

namespace KivoApp::Base64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both markers are negative, so they cannot be mistaken for a 6-bit value (0 to 63).
constexpr std::int8_t kNotBase64 = -1;
constexpr std::int8_t kPadding = -2;
constexpr std::size_t kGroupChars = 4;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  std::array<std::int8_t, 256> table{};
  table.fill(kNotBase64);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  table['='] = kPadding;
  return table;
}

constexpr auto kDecodeTable = makeDecodeTable();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve(encodedLength(bytes.size()));
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left. The single byte "M" (0x4D) gives v = 0x4D0000, indexes 19 and 16,
  // and so "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) {
      v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    }
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> decode(std::string_view text) {
  // Empty text passes this check, skips the loop and decodes to an empty string.
  if (text.size() % kGroupChars != 0) {
    return Failure{"length is not a multiple of 4"};
  }
  std::string out;
  out.reserve(text.size() / kGroupChars * 3);
  for (std::size_t group = 0; group < text.size(); group += kGroupChars) {
    std::array<std::int8_t, kGroupChars> values{};
    std::size_t padding = 0;
    for (std::size_t k = 0; k < kGroupChars; ++k) {
      values[k] = kDecodeTable[static_cast<unsigned char>(text[group + k])];
      if (values[k] == kNotBase64) {
        return Failure{"a character outside the base64 alphabet"};
      }
      if (values[k] == kPadding) {
        ++padding;
        // Padding contributes zero bits, and its count decides how many bytes are dropped: "TQ=="
        // has padding 2 and yields one byte.
        values[k] = 0;
      } else if (padding > 0) {
        return Failure{"a data character after padding"};
      }
    }
    if (padding > 2) {
      return Failure{"more than two padding characters in a group"};
    }
    const std::uint32_t v = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    out += static_cast<char>((v >> 16) & 0xFF);
    if (padding < 2) {
      out += static_cast<char>((v >> 8) & 0xFF);
    }
    if (padding < 1) {
      out += static_cast<char>(v & 0xFF);
    }
  }
  return out;
}

}  // namespace KivoApp::Base64
