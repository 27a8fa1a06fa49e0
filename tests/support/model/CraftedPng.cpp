/*
 * Builds and repairs PNG files at the level of chunks, each a length, a type, data and a CRC.
 * craftedPngHeader() assembles a file from appendChunk(), while withChunkCrcsRepaired() walks an
 * existing one and overwrites its checksums in place.
 */
#include "tests/support/model/CraftedPng.h"

#include <string_view>

namespace KivoTest {
namespace {

constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
// The bit-reversed form, which goes with the right shifts in crc32().
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr char kColourTypeRgba = 6;

// The CRC-32 of PNG chunks (ISO 3309), bit by bit: tests need only a few short chunks.
uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) != 0 ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFFu));
  }
}

uint32_t readBigEndian(std::string_view bytes) {
  uint32_t value = 0;
  for (const char c : bytes.substr(0, 4)) {
    value = (value << 8) | static_cast<uint8_t>(c);
  }
  return value;
}

void appendChunk(std::string& out, std::string_view type, std::string_view data) {
  appendBigEndian(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so those two are joined first.
  std::string typed(type);
  typed += data;
  out += typed;
  appendBigEndian(out, crc32(typed));
}

}  // namespace

std::string craftedPngHeader(uint32_t width, uint32_t height) {
  std::string header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  // With two 4-byte sizes before them, these five bytes complete the 13 bytes of an IHDR.
  header +=
      std::string{8, kColourTypeRgba, 0, 0, 0};  // depth, colour, compression, filter, interlace
  std::string png(kSignature);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IEND", "");
  return png;
}

std::string withChunkCrcsRepaired(std::string png) {
  constexpr std::size_t kLengthAndType = 8;
  constexpr std::size_t kCrcBytes = 4;
  std::size_t at = kSignature.size();
  // Twelve bytes are the smallest chunk, one without data. Input shorter than that after the
  // signature comes back unchanged.
  while (at + kLengthAndType + kCrcBytes <= png.size()) {
    const std::size_t length = readBigEndian(std::string_view(png).substr(at));
    // The loop condition keeps this subtraction from going below zero, and a huge corrupted length
    // cannot overflow it.
    if (length > png.size() - at - kLengthAndType - kCrcBytes) {
      break;
    }
    const std::size_t crcAt = at + kLengthAndType + length;
    std::string crc;
    // For an IHDR at 8 with length 13, the CRC covers the 17 bytes from 12 on, is stored at 29,
    // and the next chunk starts at 33.
    appendBigEndian(crc, crc32(std::string_view(png).substr(at + 4, 4 + length)));
    png.replace(crcAt, kCrcBytes, crc);
    at = crcAt + kCrcBytes;
  }
  return png;
}

}  // namespace KivoTest
