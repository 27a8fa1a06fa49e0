// Hand-made PNG byte streams for tests of hostile input: a valid signature and header chunk
// that announce any size, with no pixel data behind them; corrupted files with valid checksums.
//
//   std::string bomb = craftedPngHeader(100000, 100000);
//   EXPECT_FALSE(KivoApp::PngImage::decode(bomb));
#pragma once

#include <cstdint>
#include <string>

namespace KivoTest {

// Signature, an IHDR chunk (8-bit RGBA, correct CRC) announcing width x height, then IEND.
std::string craftedPngHeader(uint32_t width, uint32_t height);

// `png` with the CRC of every whole chunk recomputed, so that a corruption planted in a chunk's
// data reaches the decoder instead of failing the checksum. Chunks cut off at the end stay.
std::string withChunkCrcsRepaired(std::string png);

}  // namespace KivoTest
