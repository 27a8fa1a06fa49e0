/*
 * Limits the redraw area to the image and creates the painter on first use, with a clip only when
 * part of the image is redrawn.
 */
#include "KivoApp/view/PassCanvas.h"

namespace KivoApp {

PassCanvas::PassCanvas(QImage& image, QRect clip) : image_(image), clip_(clip & image.rect()) {}

QPainter& PassCanvas::painter() {
  if (!painter_) {
    painter_.emplace(&image_);
    if (clip_ != image_.rect()) {  // a painter without a clip draws faster
      const double scale = image_.devicePixelRatio();
      // The painter works in logical units, so device pixels are divided by the ratio: 30 at ratio
      // 1.5 becomes 20.
      painter_->setClipRect(QRectF(QPointF(clip_.topLeft()) / scale, QSizeF(clip_.size()) / scale));
    }
  }
  return *painter_;
}

}  // namespace KivoApp
