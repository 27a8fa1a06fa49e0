/*
 * Paints a character grid cell by cell: the palette turns the character into a colour, and its
 * channels are scaled by alpha before they are stored.
 */
#include "KivoApp/model/SpriteEngine.h"

namespace KivoApp::SpriteEngine {
namespace {

constexpr unsigned kFullAlpha = 255;

uint8_t premultiplied(uint8_t channel, uint8_t alpha) {
  // Dividing rounds down, so the result never exceeds alpha, as RgbaImage requires: 200 at alpha
  // 128 gives 25600 / 255 = 100.
  return static_cast<uint8_t>(unsigned{channel} * alpha / kFullAlpha);
}

}  // namespace

std::optional<RgbaImage> render(const PixelCanvas& canvas, const Palette& palette) {
  if (canvas.width <= 0 || canvas.height <= 0) {
    return std::nullopt;
  }
  RgbaImage image = RgbaImage::transparent(canvas.width, canvas.height);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const Rgba colour = palette.colorFor(canvas.charAt(x, y)).value_or(Palette::kTransparent);
      const std::size_t at = image.offset(x, y);
      image.pixels[at] = premultiplied(colour.red, colour.alpha);
      image.pixels[at + 1] = premultiplied(colour.green, colour.alpha);
      image.pixels[at + 2] = premultiplied(colour.blue, colour.alpha);
      image.pixels[at + 3] = colour.alpha;
    }
  }
  return image;
}

}  // namespace KivoApp::SpriteEngine
