/*
 * Draws a cat's head as a rimmed, filled outline on a transparent square, then cuts the inner
 * ears, eyes and nose out of it so that the background shows through. image() turns a size in
 * points into pixels and leaves the drawing to render(); both give nullopt when no bitmap can be
 * made.
 */
#include "KivoApp/shell/CatHeadIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <initializer_list>

namespace KivoApp::CatHeadIcon {
namespace {

// The drawing is laid out on a 36 x 36 grid of units, origin at the bottom left, y up.
constexpr double kUnitsPerSide = 36;

QPainterPath triangle(std::initializer_list<QPointF> corners) {
  QPainterPath path;
  path.addPolygon(QPolygonF(corners));
  path.closeSubpath();
  return path;
}

QPainterPath ellipse(double x, double y, double width, double height) {
  QPainterPath path;
  path.addEllipse(QRectF(x, y, width, height));
  return path;
}

QPainterPath roundedBar(double x, double y, double width, double height) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, width, height), 1, 1);
  return path;
}

// Ears and head as one outline, so the rim follows only its outer edge.
QPainterPath silhouette() {
  QPainterPath shape = triangle({{5, 23}, {8, 35}, {17, 26}});
  shape = shape.united(triangle({{31, 23}, {28, 35}, {19, 26}}));
  return shape.united(ellipse(5, 4, 26, 25));
}

QPainterPath holes(bool blink) {
  QPainterPath cut;
  cut.setFillRule(Qt::WindingFill);
  cut.addPath(triangle({{8, 25}, {9, 32}, {14, 27}}));
  cut.addPath(triangle({{28, 25}, {27, 32}, {22, 27}}));
  // Closed eyes are flat bars with the same centres as the open ones: (14, 17) for the left eye
  // either way.
  if (blink) {
    cut.addPath(roundedBar(11, 16, 6, 2));
    cut.addPath(roundedBar(19, 16, 6, 2));
  } else {
    cut.addPath(ellipse(12, 14, 4, 6));
    cut.addPath(ellipse(20, 14, 4, 6));
  }
  cut.addPath(triangle({{16, 12}, {20, 12}, {18, 9}}));
  return cut;
}

}  // namespace

std::optional<QImage> render(int px, bool blink) {
  if (px <= 0) {
    return std::nullopt;
  }
  QImage bitmap(px, px, QImage::Format_RGBA8888_Premultiplied);
  if (bitmap.isNull()) {
    return std::nullopt;
  }
  bitmap.fill(Qt::transparent);
  QPainter painter(&bitmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double unit = px / kUnitsPerSide;
  // Moves the origin to the bottom left and flips y. At 72 px a unit is 2 pixels, so (5, 23) lands
  // on (10, 26).
  painter.translate(0, px);
  painter.scale(unit, -unit);

  const QPainterPath outline = silhouette();
  // The stroke straddles the outline, and the fill painted after it goes over the inner half.
  painter.strokePath(outline, QPen(kRim, kRimWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.fillPath(outline, kFill);
  // Clear mode erases whatever the brush colour, so the black below never shows.
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.fillPath(holes(blink), Qt::black);
  painter.end();
  return bitmap;
}

std::optional<QImage> image(bool blink, double pointSize) {
  const auto px = static_cast<int>(std::round(pointSize * kPixelsPerPoint));
  auto bitmap = render(px, blink);
  if (bitmap) {
    // Makes Qt lay the bitmap out at its size in points, not in pixels.
    bitmap->setDevicePixelRatio(kPixelsPerPoint);
  }
  return bitmap;
}

}  // namespace KivoApp::CatHeadIcon
