/*
 * Flips y about the primary screen's lower edge and shifts x by its left edge, both fixed at
 * construction. The flip is its own inverse, so both directions share qtY(). The window methods
 * also add or take away the window's height, because one side names its bottom-left corner and the
 * other its top-left.
 */
#include "KivoApp/view/ScreenSpace.h"

#include <algorithm>
#include <cmath>

namespace KivoApp {

// The limit is rounded down to whole logical pixels: at ratio 2, 16383.5 becomes 16383. A ratio
// below 1 counts as 1.
ScreenSpace::ScreenSpace(QRect primaryGeometry, double devicePixelRatio)
    : primaryLeft_(primaryGeometry.x()),
      primaryBottom_(static_cast<double>(primaryGeometry.y()) + primaryGeometry.height()),
      limit_(std::floor(kPlaceableLimit / std::max(devicePixelRatio, 1.0))) {}

ScreenSpace::ScreenSpace(const std::vector<Desktop::Screen>& screens, double devicePixelRatio)
    : ScreenSpace(screens.empty() ? QRect() : screens.front().geometry, devicePixelRatio) {}

double ScreenSpace::qtY(double y) const {
  return primaryBottom_ - y;
}

QPointF ScreenSpace::toQt(Point point) const {
  return {point.x + primaryLeft_, qtY(point.y)};
}

Point ScreenSpace::fromQt(QPointF point) const {
  return {point.x() - primaryLeft_, qtY(point.y())};
}

Rect ScreenSpace::fromQt(QRect rect) const {
  const double top = rect.y();
  return {rect.x() - primaryLeft_, qtY(top + rect.height()), static_cast<double>(rect.width()),
          static_cast<double>(rect.height())};
}

bool ScreenSpace::isPlaceable(Point origin) {
  return std::isfinite(origin.x) && std::isfinite(origin.y);
}

QPoint ScreenSpace::windowTopLeft(Point origin, double windowHeight) const {
  if (!isPlaceable(origin)) {
    return {};
  }
  // With a primary screen 1080 high at (0, 0), origin y 100 and height 150 give a top of 250, so
  // Qt y 830.
  const QPointF topLeft = toQt({origin.x, origin.y + windowHeight});
  const auto placeable = [&](double v) {
    return static_cast<int>(std::lround(std::clamp(v, -limit_, limit_)));
  };
  return {placeable(topLeft.x()), placeable(topLeft.y())};
}

Point ScreenSpace::windowOrigin(QPoint topLeft, double windowHeight) const {
  const Point top = fromQt(QPointF(topLeft));
  return {top.x, top.y - windowHeight};
}

}  // namespace KivoApp
