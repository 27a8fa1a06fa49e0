// Points, sizes and rectangles of the pet's own geometry: screen points and view coordinates
// with the origin at the bottom left and y growing upwards. Qt's top-left coordinates are
// reached only through ScreenSpace.
//
//   Rect stage{.x = 28, .y = 151, .width = 217, .height = 150};
//   double top = stage.maxY();  // 301
#pragma once

namespace KivoApp {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// y is the lower edge; width and height are never negative in the pet's own rectangles.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double maxX() const { return x + width; }
  double minY() const { return y; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
  bool operator==(const Rect&) const = default;
};

}  // namespace KivoApp
