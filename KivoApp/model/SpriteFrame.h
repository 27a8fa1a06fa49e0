// A decoded sprite frame kept as the box around its pixels that are not fully transparent,
// with the box's place in the whole frame. The catalogue keeps frames this way (most of a
// frame is the empty stage around the cat); drawing code that needs the whole frame asks for it.
//
//   SpriteFrame frame = SpriteFrame::cropped(std::move(decoded));
//   RenderCanvas::draw(canvas, frame.whole(), rect);
#pragma once

#include <cstdint>
#include <vector>

#include "KivoApp/model/RgbaImage.h"

namespace KivoApp {

struct SpriteFrame {
  // The smallest box, rows from the top, holding every inked pixel of a grid; 0 x 0 at (0, 0)
  // when none is.
  struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
  };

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
  // The same of a width x height premultiplied RGBA buffer, rows from the top.
  static SpriteFrame cropped(const uint8_t* pixels, int width, int height);
  // A width x height frame whose box is `ink`, its pixel buffer empty (room reserved) for the
  // caller to fill row by row.
  static SpriteFrame framing(int width, int height, const Box& ink);
  // The box of a width x height grid whose pixel (column, row) is inked when `inked(row,
  // column)` holds. A row is scanned only as far as it can still widen the box.
  template <class Inked>
  static Box inkBox(int width, int height, Inked inked);
  // The whole frame, transparent outside the box.
  RgbaImage whole() const;
  // The same pixels, rows from the top, into `pixels`, whose room is reused.
  void wholeInto(std::vector<uint8_t>& pixels) const;
  // The alpha of pixel (column, row) of the whole frame; 0 outside the box or the frame.
  uint8_t alphaAt(int column, int row) const;
};

template <class Inked>
SpriteFrame::Box SpriteFrame::inkBox(int width, int height, Inked inked) {
  const auto firstInked = [&](int row, int from, int to) {
    while (from < to && !inked(row, from)) {
      ++from;
    }
    return from;
  };
  int top = 0;
  while (top < height && firstInked(top, 0, width) == width) {
    ++top;
  }
  if (top == height) {
    return {};
  }
  int bottom = height - 1;
  while (firstInked(bottom, 0, width) == width) {
    --bottom;
  }
  int left = width;
  int right = -1;
  for (int row = top; row <= bottom; ++row) {
    left = firstInked(row, 0, left);
    int last = width - 1;
    while (last > right && !inked(row, last)) {
      --last;
    }
    right = last > right ? last : right;
  }
  return {left, top, right + 1 - left, bottom + 1 - top};
}

}  // namespace KivoApp
