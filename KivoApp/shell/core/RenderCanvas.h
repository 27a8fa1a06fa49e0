// Drawing for the offline render modes, without Qt or a display: an opaque canvas, and sprite
// frames scaled into it with a bilinear filter that averages over the whole footprint when it
// shrinks. Rectangles are in pixels with the origin at the canvas's bottom-left and y upward,
// the way the render geometry is given.
//
//   RgbaImage sheet = RenderCanvas::filled(1270, 430, RenderCanvas::Colour::ofUnit(0.85, 0.2,
//   0.85)); RenderCanvas::draw(sheet, *frame, {.x = 10, .y = 220, .width = 200, .height = 138.8});
#pragma once

#include <cmath>
#include <cstdint>

#include "KivoApp/model/RgbaImage.h"

namespace KivoApp::RenderCanvas {

struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  // Components from 0 to 1, each rounded to the nearest byte.
  static constexpr Colour ofUnit(double red, double green, double blue) {
    return {byte(red), byte(green), byte(blue)};
  }

 private:
  static constexpr uint8_t byte(double unit) { return static_cast<uint8_t>(unit * 255 + 0.5); }
};

struct Rect {
  double x = 0;  // left edge
  double y = 0;  // bottom edge, counted from the canvas's bottom
  double width = 0;
  double height = 0;
};

// An opaque canvas of one colour; requires non-negative sizes.
RgbaImage filled(int width, int height, Colour colour);

// Draws the premultiplied `sprite` scaled to `rect` over `canvas` (source over), cut at the
// canvas's edges; fractional edges come out partly covered. An empty sprite or a rectangle
// without a positive, finite size draws nothing.
void draw(RgbaImage& canvas, const RgbaImage& sprite, const Rect& rect);

}  // namespace KivoApp::RenderCanvas
