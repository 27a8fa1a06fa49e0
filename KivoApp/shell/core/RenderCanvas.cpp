#include "KivoApp/shell/core/RenderCanvas.h"

#include <algorithm>
#include <vector>

namespace KivoApp::RenderCanvas {
namespace {

constexpr double kFullAlpha = 255;

// The source pixels one canvas pixel of an axis takes, with their weights.
struct Tap {
  int canvasPixel = 0;
  int firstSource = 0;
  std::vector<double> weights;  // sum to the share of the canvas pixel the rectangle covers
};

// Colour comes from a tent filter one source pixel wide, or one canvas pixel wide when the
// sprite shrinks (so every source pixel counts), weighed over the sprite's own pixels; how much
// of a canvas pixel the rectangle covers scales it, so fractional edges come out partly covered
// and a whole-pixel placement at scale 1 copies the sprite exactly.
std::vector<Tap> axisTaps(double start, double length, int sourceCount, int canvasCount) {
  const double end = start + length;
  const double scale = length / sourceCount;  // canvas pixels per source pixel
  const double support = std::max(1.0, 1 / scale);
  // Clamped as doubles first, so no far-off or degenerate rectangle overflows an int.
  const auto index = [](double value, int lowest, int highest) {
    return static_cast<int>(
        std::clamp(value, static_cast<double>(lowest), static_cast<double>(highest)));
  };
  const auto onCanvas = [&](double pixel) { return index(pixel, 0, canvasCount); };
  std::vector<Tap> taps;
  for (int pixel = onCanvas(std::floor(start)); pixel < onCanvas(std::ceil(end)); ++pixel) {
    const double coverage = std::min(pixel + 1.0, end) - std::max(pixel + 0.0, start);
    const double centre = (pixel + 0.5 - start) / scale;  // in source pixels
    const int low = index(std::ceil(centre - support - 0.5), 0, sourceCount);
    const int high = index(std::floor(centre + support - 0.5), -1, sourceCount - 1);
    Tap tap{pixel, low, {}};
    double total = 0;
    for (int source = low; source <= high; ++source) {
      tap.weights.push_back(std::max(0.0, 1 - std::abs(source + 0.5 - centre) / support));
      total += tap.weights.back();
    }
    if (coverage <= 0 || total <= 0) {
      continue;
    }
    for (double& weight : tap.weights) {
      weight *= coverage / total;
    }
    taps.push_back(std::move(tap));
  }
  return taps;
}

uint8_t toByte(double value) {
  return static_cast<uint8_t>(std::clamp(std::round(value), 0.0, kFullAlpha));
}

}  // namespace

RgbaImage filled(int width, int height, Colour colour) {
  RgbaImage image = RgbaImage::transparent(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); i += RgbaImage::kChannels) {
    image.pixels[i] = colour.red;
    image.pixels[i + 1] = colour.green;
    image.pixels[i + 2] = colour.blue;
    image.pixels[i + 3] = static_cast<uint8_t>(kFullAlpha);
  }
  return image;
}

void draw(RgbaImage& canvas, const RgbaImage& sprite, const Rect& rect) {
  const bool drawable = sprite.width > 0 && sprite.height > 0 && std::isfinite(rect.x) &&
                        std::isfinite(rect.y) && std::isfinite(rect.width) &&
                        std::isfinite(rect.height) && rect.width > 0 && rect.height > 0;
  if (!drawable || canvas.width <= 0 || canvas.height <= 0) {
    return;
  }
  // The one flip: the rectangle's bottom-up y becomes the top row counted from the top.
  const double top = canvas.height - (rect.y + rect.height);
  const auto columns = axisTaps(rect.x, rect.width, sprite.width, canvas.width);
  const auto rows = axisTaps(top, rect.height, sprite.height, canvas.height);
  if (columns.empty() || rows.empty()) {
    return;
  }
  // Horizontal pass: every sprite row resampled to the canvas columns the sprite reaches.
  constexpr std::size_t channels = RgbaImage::kChannels;
  std::vector<double> across(static_cast<std::size_t>(sprite.height) * columns.size() * channels);
  for (int row = 0; row < sprite.height; ++row) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      double* out = &across[(static_cast<std::size_t>(row) * columns.size() + c) * channels];
      const Tap& tap = columns[c];
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const std::size_t at = sprite.offset(tap.firstSource + static_cast<int>(k), row);
        for (std::size_t channel = 0; channel < channels; ++channel) {
          out[channel] += tap.weights[k] * sprite.pixels[at + channel];
        }
      }
    }
  }
  // Vertical pass, composited over the canvas as it goes.
  for (const Tap& tap : rows) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      double source[channels] = {};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const std::size_t row = static_cast<std::size_t>(tap.firstSource) + k;
        const double* in = &across[(row * columns.size() + c) * channels];
        for (std::size_t channel = 0; channel < channels; ++channel) {
          source[channel] += tap.weights[k] * in[channel];
        }
      }
      const double keep = 1 - source[3] / kFullAlpha;
      const std::size_t at = canvas.offset(columns[c].canvasPixel, tap.canvasPixel);
      for (std::size_t channel = 0; channel < channels; ++channel) {
        canvas.pixels[at + channel] = toByte(source[channel] + canvas.pixels[at + channel] * keep);
      }
    }
  }
}

}  // namespace KivoApp::RenderCanvas
