// Hand-made PNG byte streams for tests of hostile input: a valid signature and header chunk
// that announce any size, with no pixel data behind them.
//
//   std::string bomb = craftedPngHeader(100000, 100000);
//   EXPECT_FALSE(KivoApp::PngImage::decode(bomb));
#pragma once

#include <cstdint>
#include <string>

namespace KivoTest {

// Signature, an IHDR chunk (8-bit RGBA, correct CRC) announcing width x height, then IEND.
std::string craftedPngHeader(uint32_t width, uint32_t height);

}  // namespace KivoTest
