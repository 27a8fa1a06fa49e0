#include "KivoApp/view/ShapedPicture.h"

#include <algorithm>
#include <cstring>

namespace KivoApp {
namespace {

// A pixel is inside the shape from alpha 32 on: when one of the alpha byte's top three bits is
// set.
constexpr QRgb kShapeAlphaBits = 0xE0000000u;
// Transparent pixels are skipped this many at a time.
constexpr int kShapeSkip = 8;

}  // namespace

QRect ShapedPicture::begin(QSize size, double scale, QRect changed) {
  if (!valid_ || image_.size() != size || image_.devicePixelRatio() != scale) {
    if (image_.size() != size) {
      image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
      rows_.assign(static_cast<std::size_t>(size.height()), {});
    }
    image_.setDevicePixelRatio(scale);
    valid_ = true;
    changed = image_.rect();
  }
  changed &= image_.rect();
  for (int y = changed.top(); y <= changed.bottom(); ++y) {
    std::memset(image_.scanLine(y) + changed.left() * 4, 0,
                static_cast<std::size_t>(changed.width()) * 4);
  }
  return changed;
}

const QRegion& ShapedPicture::finish(QRect redrawn) {
  redrawn &= image_.rect();
  for (int y = redrawn.top(); y <= redrawn.bottom(); ++y) {
    scanRow(y, redrawn.left(), redrawn.right() + 1);
  }
  if (!redrawn.isEmpty()) {
    rebuildShape();
  }
  return shape_;
}

void ShapedPicture::scanRow(int y, int left, int right) {
  auto* pixels = reinterpret_cast<QRgb*>(image_.scanLine(y));
  Runs& runs = rows_[static_cast<std::size_t>(y)];
  // The row's runs outside the columns drawn again stay; one that reaches into them is cut at
  // their edge and joins what the scan finds there.
  Runs kept;
  for (const auto& [start, end] : runs) {
    if (start < left) {
      kept.emplace_back(start, std::min(end, left));
    }
    if (end > right) {
      kept.emplace_back(std::max(start, right), end);
    }
  }
  for (int x = left; x < right;) {
    if (x + kShapeSkip <= right) {
      QRgb any = 0;
      for (int i = 0; i < kShapeSkip; ++i) {
        any |= pixels[x + i];
      }
      if ((any & kShapeAlphaBits) == 0) {
        x += kShapeSkip;
        continue;
      }
    }
    if ((pixels[x] & kShapeAlphaBits) == 0) {
      ++x;
      continue;
    }
    const int start = x;
    for (; x < right && (pixels[x] & kShapeAlphaBits) != 0; ++x) {
      pixels[x] = qUnpremultiply(pixels[x]) | 0xFF000000u;
    }
    kept.emplace_back(start, x);
  }
  std::sort(kept.begin(), kept.end());
  runs.clear();
  for (const auto& run : kept) {
    if (!runs.empty() && runs.back().second == run.first) {
      runs.back().second = run.second;
    } else {
      runs.push_back(run);
    }
  }
}

void ShapedPicture::rebuildShape() {
  std::vector<QRect> rects;
  const Runs* previous = nullptr;
  for (int y = 0; y < static_cast<int>(rows_.size()); ++y) {
    const Runs& runs = rows_[static_cast<std::size_t>(y)];
    // Rows with the same runs join the band above them.
    if (previous && !runs.empty() && runs == *previous) {
      for (std::size_t i = 0; i < runs.size(); ++i) {
        rects[rects.size() - runs.size() + i].setBottom(y);
      }
    } else {
      for (const auto& [start, end] : runs) {
        rects.emplace_back(start, y, end - start, 1);
      }
    }
    previous = &runs;
  }
  QRegion shape;
  shape.setRects(rects.data(), static_cast<int>(rects.size()));
  shape_ = std::move(shape);
}

}  // namespace KivoApp
