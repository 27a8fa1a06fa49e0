/*
 * Compares two 32-bit images row by row, narrowing a box around the changed pixels, and keeps each
 * answer in a map ordered by the pair of cache keys. A pair seen again is answered from the map
 * until its entry is dropped.
 */
#include "KivoApp/view/FrameDifferences.h"

#include <algorithm>

namespace KivoApp {
namespace {

QRect boxOfDifference(const QImage& from, const QImage& to) {
  // The scan reads one QRgb per pixel at equal offsets in both images, so anything else is
  // answered with the box around both rectangles before a row is touched.
  if (from.size() != to.size() || from.format() != to.format() || from.depth() != 32) {
    return to.rect().united(from.rect());
  }
  const int w = from.width();
  int top = -1;
  int bottom = -1;
  int left = w;
  int right = -1;
  for (int y = 0; y < from.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(from.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(to.constScanLine(y));
    if (std::equal(a, a + w, b)) {
      continue;
    }
    top = top < 0 ? y : top;
    bottom = y;
    int first = 0;
    // The rows are known to differ, so both scans stop inside the row without a bounds check:
    // changes at columns 3 and 7 give first 3 and last 7.
    while (a[first] == b[first]) {
      ++first;
    }
    int last = w - 1;
    while (a[last] == b[last]) {
      --last;
    }
    left = std::min(left, first);
    right = std::max(right, last);
  }
  return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

QRect FrameDifferences::between(const QImage& from, const QImage& to) {
  const std::pair key{from.cacheKey(), to.cacheKey()};
  if (const auto found = boxes_.find(key); found != boxes_.end()) {
    return found->second;
  }
  if (boxes_.size() >= kKeptPairs) {
    // Keys grow with every new image: the smallest belong to the oldest images.
    boxes_.erase(boxes_.begin(), std::next(boxes_.begin(), kKeptPairs / 2));
  }
  const QRect box = boxOfDifference(from, to);
  boxes_.emplace(key, box);
  return box;
}

}  // namespace KivoApp
