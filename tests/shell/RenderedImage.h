// Reading what the render modes wrote: PNG files of any size the writer accepts (the decoder of
// the core stops at sprite sizes), single pixels, and solid images to draw with.
//
//   RgbaImage sheet = KivoTest::readRendered(path);
//   EXPECT_EQ(KivoTest::pixelAt(sheet, 0, 0), (Pixel{217, 51, 217, 255}));
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "KivoApp/model/RgbaImage.h"

namespace KivoTest {

using Pixel = std::array<uint8_t, 4>;

// The file's bytes; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& path);

// Decodes a PNG file into 8-bit RGBA (straight alpha, as stored); fails the current test and
// gives an empty image when it cannot.
KivoApp::RgbaImage readRendered(const std::filesystem::path& path);

// The pixel at column x, row y counted from the top.
Pixel pixelAt(const KivoApp::RgbaImage& image, int x, int y);

KivoApp::RgbaImage solidImage(int width, int height, Pixel pixel);

}  // namespace KivoTest
