#include "KivoApp/model/SpriteFrame.h"

#include <cstring>

namespace KivoApp {
namespace {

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
  return cropped(image.pixels.data(), image.width, image.height);
}

SpriteFrame SpriteFrame::cropped(const uint8_t* pixels, int width, int height) {
  const std::size_t rowBytes = RgbaImage::byteCount(width, 1);
  const Box ink = inkBox(width, height, [&](int row, int column) {
    return pixels[static_cast<std::size_t>(row) * rowBytes + RgbaImage::byteCount(column, 1) + 3] !=
           0;
  });
  SpriteFrame frame = framing(width, height, ink);
  for (int row = ink.top; row < ink.top + ink.height; ++row) {
    const uint8_t* from =
        pixels + static_cast<std::size_t>(row) * rowBytes + RgbaImage::byteCount(ink.left, 1);
    frame.box.pixels.insert(frame.box.pixels.end(), from,
                            from + RgbaImage::byteCount(ink.width, 1));
  }
  return frame;
}

SpriteFrame SpriteFrame::framing(int width, int height, const Box& ink) {
  SpriteFrame frame{.width = width,
                    .height = height,
                    .boxLeft = ink.left,
                    .boxTop = ink.top,
                    .box = {ink.width, ink.height, {}}};
  frame.box.pixels.reserve(RgbaImage::byteCount(ink.width, ink.height));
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
