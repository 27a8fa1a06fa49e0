/*
 * Cuts a frame down to its inked box and puts it back. The box found by inkBox() goes through
 * framing(), which sets the geometry and reserves the room that cropped() then fills row by row.
 * wholeInto() reverses this, while alphaAt() answers from the box without rebuilding the frame.
 */
#include "KivoApp/model/SpriteFrame.h"

#include <cstring>

namespace KivoApp {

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
  // Without ink the box has height 0, so nothing is copied and the pixel buffer stays empty.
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
  RgbaImage image{width, height, {}};
  wholeInto(image.pixels);
  return image;
}

void SpriteFrame::wholeInto(std::vector<uint8_t>& pixels) const {
  // Zeroing the whole buffer first matters when it is reused: the copy below writes the box alone,
  // and an earlier frame would show around it.
  pixels.assign(RgbaImage::byteCount(width, height), 0);
  const std::size_t rowBytes = RgbaImage::byteCount(width, 1);
  const std::size_t boxRowBytes = RgbaImage::byteCount(box.width, 1);
  for (int row = 0; row < box.height; ++row) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(boxTop + row) * rowBytes +
                    RgbaImage::byteCount(boxLeft, 1),
                box.pixels.data() + box.offset(0, row), boxRowBytes);
  }
}

uint8_t SpriteFrame::alphaAt(int column, int row) const {
  const int x = column - boxLeft;
  const int y = row - boxTop;
  // With boxLeft 8, column 5 gives x = -3, which must be caught before offset() turns it into a
  // huge index.
  if (x < 0 || y < 0 || x >= box.width || y >= box.height) {
    return 0;
  }
  return box.pixels[box.offset(x, y) + 3];
}

}  // namespace KivoApp
