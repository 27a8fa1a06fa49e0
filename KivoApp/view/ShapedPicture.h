// The composed picture of a window, kept between paints, and for a window without a compositor
// behind it the X bounding shape taken from its alpha. A paint redraws (and rescans) only the
// rectangle that changed, so a blink costs a blink's worth of pixels.
//
//   const QRect redraw = picture.begin(deviceSize, scale, changedDevicePixels);
//   { QPainter painter(&picture.image()); painter.setClipRect(...); draw(painter); }
//   const QRegion& shape = picture.finish(redraw);
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <utility>
#include <vector>

namespace KivoApp {

// Main thread only. Coordinates are device pixels of the picture, origin at its top left.
class ShapedPicture {
 public:
  // Readies the picture for a paint of `changed` at `size` device pixels and `scale` device
  // pixels per point: a new picture (another size or scale, or after invalidate()) is redrawn
  // whole. Returns the rectangle to redraw, cleared to transparent.
  QRect begin(QSize size, double scale, QRect changed);
  // The picture, with its device pixel ratio set: draw into the rectangle begin() returned.
  QImage& image() { return image_; }
  // Only without a compositor, after drawing `redrawn`: makes every pixel inside the shape opaque
  // there (so no colour darkens over the black behind) and returns the shape of the whole picture,
  // the pixels from alpha 32 on.
  const QRegion& finish(QRect redrawn);
  // The next paint redraws everything (the picture was not kept up to date).
  void invalidate() { valid_ = false; }

 private:
  using Runs = std::vector<std::pair<int, int>>;  // [start, end) columns inside the shape

  // Rescans columns [left, right) of row `y`, making the pixels inside the shape opaque.
  void scanRow(int y, int left, int right);
  void rebuildShape();

  QImage image_;
  bool valid_ = false;
  std::vector<Runs> rows_;  // per row of the picture
  QRegion shape_;
};

}  // namespace KivoApp
