// A decoded bitmap as the core keeps it: 8-bit RGBA with premultiplied alpha, rows from the
// top. Sprite frames, alpha masks and rendered images are all made of it.
//
//   RgbaImage image = RgbaImage::transparent(8, 6);
//   image.pixels[image.offset(2, 1) + 3] = 255;  // alpha of column 2, row 1
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KivoApp {

struct RgbaImage {
  static constexpr std::size_t kChannels = 4;

  int width = 0;
  int height = 0;
  // width × height × 4 bytes: R, G, B (each at most A) and A per pixel, row by row.
  std::vector<uint8_t> pixels;

  bool operator==(const RgbaImage&) const = default;

  // Bytes of pixel data an image of that size holds; requires non-negative sizes.
  static constexpr std::size_t byteCount(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kChannels;
  }

  // A fully transparent image; requires non-negative sizes.
  static RgbaImage transparent(int width, int height) {
    return {width, height, std::vector<uint8_t>(byteCount(width, height))};
  }

  // Index in `pixels` of the red byte of pixel (x, y); requires 0 <= x < width, 0 <= y < height.
  std::size_t offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(x)) *
           kChannels;
  }
};

}  // namespace KivoApp
