// What a display pass draws into: the kept picture (premultiplied ARGB32, transparent wherever
// the pass draws) and the device pixels it redraws. The frame is copied into the image; a
// painter is made only for what a pass paints besides it, so a frame change costs no painter.
//
//   PassCanvas canvas(picture, redraw);
//   copyFrame(canvas.image(), area, frame, canvas.clip());
//   if (sleeping) drawSleep(canvas.painter());
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <optional>

namespace KivoApp {

// Main thread only; lives for one pass.
class PassCanvas {
 public:
  // `image` (its device pixel ratio set) outlives the canvas; `clip` is in its device pixels.
  PassCanvas(QImage& image, QRect clip);
  PassCanvas(const PassCanvas&) = delete;
  PassCanvas& operator=(const PassCanvas&) = delete;

  QImage& image() { return image_; }
  // The device pixels the pass redraws, inside the image.
  QRect clip() const { return clip_; }
  double scale() const { return image_.devicePixelRatio(); }
  // A painter on the image in widget coordinates, clipped to clip(); made at the first call and
  // ended with the canvas.
  QPainter& painter();

 private:
  QImage& image_;
  QRect clip_;
  std::optional<QPainter> painter_;
};

}  // namespace KivoApp
