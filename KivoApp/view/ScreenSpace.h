// The one conversion between the pet's bottom-left geometry and Qt's top-left one. Screen
// points have their origin at the bottom left of the primary screen, y up; a window origin is
// the bottom-left corner of the window. ViewSpace is the one flip inside a view.
//
//   ScreenSpace space(desktop.screens());
//   QPoint topLeft = space.windowTopLeft({snapshot.x, snapshot.y}, panel.height());
//   Point cursor = space.fromQt(desktop.pointerPosition());
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <vector>

#include "KivoApp/view/Desktop.h"
#include "KivoApp/view/Geometry.h"

namespace KivoApp {

class ScreenSpace {
 public:
  // The coordinates X11 can give a window, in device pixels (a 16-bit signed position).
  static constexpr double kPlaceableLimit = 32767;

  // Over the primary screen's Qt geometry; `devicePixelRatio` bounds window positions to what
  // X11 can place.
  explicit ScreenSpace(QRect primaryGeometry, double devicePixelRatio = 1);
  // Over the first of `screens` (the primary one); without screens, a primary screen at (0, 0)
  // of size 0, so points map to Qt by flipping y alone.
  explicit ScreenSpace(const std::vector<Desktop::Screen>& screens, double devicePixelRatio = 1);

  // Global points.
  QPointF toQt(Point point) const;
  Point fromQt(QPointF point) const;
  // A screen's (or any global) rectangle.
  Rect fromQt(QRect rect) const;

  // The Qt top-left of a window of `windowHeight` whose bottom-left origin is `origin`. Finite
  // coordinates are clamped to what X11 can place before they are rounded; a non-finite one
  // gives none of a position, so callers must check `isPlaceable(origin)` first.
  QPoint windowTopLeft(Point origin, double windowHeight) const;
  // The bottom-left origin of a window of `windowHeight` at the Qt top-left `topLeft`.
  Point windowOrigin(QPoint topLeft, double windowHeight) const;
  static bool isPlaceable(Point origin);

 private:
  double qtY(double y) const;

  double primaryLeft_;
  double primaryBottom_;  // Qt y of the primary screen's lower edge: y + height
  double limit_;          // logical pixels
};

// A view's own flip: view coordinates (origin bottom left, y up) to the widget's (origin top
// left, y down), for a view of `height` logical pixels.
class ViewSpace {
 public:
  explicit ViewSpace(double height) : height_(height) {}

  QPointF toWidget(Point p) const { return {p.x, height_ - p.y}; }
  Point fromWidget(QPointF p) const { return {p.x(), height_ - p.y()}; }
  QRectF toWidget(const Rect& r) const { return {r.x, height_ - r.maxY(), r.width, r.height}; }
  Rect fromWidget(const QRectF& r) const {
    return {r.x(), height_ - (r.y() + r.height()), r.width(), r.height()};
  }

 private:
  double height_;
};

}  // namespace KivoApp
