// A decoded sprite frame kept as the box around its pixels that are not fully transparent,
// with the box's place in the whole frame. The catalogue keeps frames this way (most of a
// frame is the empty stage around the cat); drawing code that needs the whole frame asks for it.
//
//   SpriteFrame frame = SpriteFrame::cropped(std::move(decoded));
//   RenderCanvas::draw(canvas, frame.whole(), rect);
#pragma once

#include <cstdint>

#include "KivoApp/model/RgbaImage.h"

namespace KivoApp {

struct SpriteFrame {
  int width = 0;  // the whole frame
  int height = 0;
  int boxLeft = 0;  // where `box` starts in the whole frame, rows from the top
  int boxTop = 0;
  // The frame's pixels inside the box; every pixel outside it is transparent. Empty (0 x 0)
  // for a frame without any pixel that is not transparent.
  RgbaImage box;

  bool operator==(const SpriteFrame&) const = default;

  // The frame cut to the box around its pixels whose alpha is not 0.
  static SpriteFrame cropped(const RgbaImage& image);
  // The whole frame, transparent outside the box.
  RgbaImage whole() const;
  // The alpha of pixel (column, row) of the whole frame; 0 outside the box or the frame.
  uint8_t alphaAt(int column, int row) const;
};

}  // namespace KivoApp
