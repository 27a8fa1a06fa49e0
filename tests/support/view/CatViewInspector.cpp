/*
 * Draws the view into images, either by calling its draw() directly or through Qt's widget
 * rendering, and reads or sets its meow text.
 */
#include "tests/support/view/CatViewInspector.h"

#include "KivoApp/view/PassCanvas.h"

namespace KivoApp {

QImage CatViewInspector::render(double scale) {
  // A 100 x 80 view at scale 2 gets 200 x 160 pixels; the ratio keeps its logical size 100 x 80.
  QImage image(view_.size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  renderInto(image);
  return image;
}

void CatViewInspector::renderInto(QImage& image) {
  image.fill(Qt::transparent);
  PassCanvas canvas(image, image.rect());
  view_.draw(canvas);
}

QImage CatViewInspector::paint() {
  QImage image(view_.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  view_.render(&image);
  return image;
}

std::string CatViewInspector::shownMeow() const {
  return std::string(view_.meow_.shown());
}

void CatViewInspector::showMeow(const std::string& text, double seconds) {
  view_.meow_.text_ = text;
  // The hide time is on the view's own loop clock, not the system's.
  view_.meow_.hideAt_ =
      view_.services_.loop.now() +
      std::chrono::duration_cast<MainLoop::Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace KivoApp
