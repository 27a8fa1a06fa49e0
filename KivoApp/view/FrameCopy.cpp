#include "KivoApp/view/FrameCopy.h"

#include <cstdint>
#include <cstring>

namespace KivoApp {

void copyFrame(QImage& target, const QRect& area, const QImage& frame, const QRect& clip) {
  const QRect shown = area & clip & target.rect();
  if (shown.isEmpty() || frame.isNull() || area.width() != frame.width()) {
    return;
  }
  const int64_t rows = area.height();
  const int64_t frameRows = frame.height();
  const auto bytes = static_cast<std::size_t>(shown.width()) * sizeof(QRgb);
  const int fromColumn = shown.left() - area.left();
  uchar* const pixels = target.bits();  // detaches once, not per row
  for (int y = shown.top(); y <= shown.bottom(); ++y) {
    // The frame row under the centre of this row of the stretched area.
    const auto row = static_cast<int>((2 * (y - area.top()) + 1) * frameRows / (2 * rows));
    const auto* from = reinterpret_cast<const QRgb*>(frame.constScanLine(row)) + fromColumn;
    auto* to = reinterpret_cast<QRgb*>(pixels + y * target.bytesPerLine()) + shown.left();
    std::memcpy(to, from, bytes);
  }
}

}  // namespace KivoApp
