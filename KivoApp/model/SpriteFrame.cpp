#include "KivoApp/model/SpriteFrame.h"

#include <algorithm>
#include <cstring>

namespace KivoApp {
namespace {

bool rowHasInk(const RgbaImage& image, int row) {
  for (int column = 0; column < image.width; ++column) {
    if (image.pixels[image.offset(column, row) + 3] != 0) {
      return true;
    }
  }
  return false;
}

// Copies `width` x `height` pixels from (fromLeft, fromTop) of `from` to (toLeft, toTop) of `to`.
void copyPixels(const RgbaImage& from, int fromLeft, int fromTop, RgbaImage& to, int toLeft,
                int toTop, int width, int height) {
  const std::size_t rowBytes = RgbaImage::byteCount(width, 1);
  for (int row = 0; row < height; ++row) {
    std::memcpy(to.pixels.data() + to.offset(toLeft, toTop + row),
                from.pixels.data() + from.offset(fromLeft, fromTop + row), rowBytes);
  }
}

}  // namespace

SpriteFrame SpriteFrame::cropped(const RgbaImage& image) {
  SpriteFrame frame{
      .width = image.width, .height = image.height, .boxLeft = 0, .boxTop = 0, .box = {}};
  int top = 0;
  while (top < image.height && !rowHasInk(image, top)) {
    ++top;
  }
  if (top == image.height) {
    return frame;
  }
  int bottom = image.height - 1;
  while (!rowHasInk(image, bottom)) {
    --bottom;
  }
  int left = image.width;
  int right = -1;
  for (int row = top; row <= bottom; ++row) {
    for (int column = 0; column < image.width; ++column) {
      if (image.pixels[image.offset(column, row) + 3] != 0) {
        left = std::min(left, column);
        right = std::max(right, column);
      }
    }
  }
  frame.boxLeft = left;
  frame.boxTop = top;
  frame.box = RgbaImage::transparent(right + 1 - left, bottom + 1 - top);
  copyPixels(image, left, top, frame.box, 0, 0, frame.box.width, frame.box.height);
  return frame;
}

RgbaImage SpriteFrame::whole() const {
  RgbaImage image = RgbaImage::transparent(width, height);
  copyPixels(box, 0, 0, image, boxLeft, boxTop, box.width, box.height);
  return image;
}

uint8_t SpriteFrame::alphaAt(int column, int row) const {
  const int x = column - boxLeft;
  const int y = row - boxTop;
  if (x < 0 || y < 0 || x >= box.width || y >= box.height) {
    return 0;
  }
  return box.pixels[box.offset(x, y) + 3];
}

}  // namespace KivoApp
