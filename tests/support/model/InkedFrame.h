// A transparent test frame with a few inked pixels, given as (column, row, alpha); the colour is
// premultiplied (it never exceeds the alpha), so the frame survives a PNG round trip unchanged.
//
//   RgbaImage frame = inkedFrame(7, 5, {{4, 2, 255}});
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KivoApp/model/RgbaImage.h"

namespace KivoTest {

struct Ink {
  int col, row;
  uint8_t alpha;
};

inline KivoApp::RgbaImage inkedFrame(int width, int height, const std::vector<Ink>& inks) {
  KivoApp::RgbaImage image = KivoApp::RgbaImage::transparent(width, height);
  for (const Ink& ink : inks) {
    const std::size_t at = image.offset(ink.col, ink.row);
    image.pixels[at] = ink.alpha;
    image.pixels[at + 1] = static_cast<uint8_t>(ink.alpha / 2);
    image.pixels[at + 3] = ink.alpha;
  }
  return image;
}

}  // namespace KivoTest
