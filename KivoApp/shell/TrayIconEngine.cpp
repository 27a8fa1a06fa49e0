/*
 * Answers Qt's icon requests by turning the requested size into a pixel count and a ratio and
 * handing both to frameAt, which returns a kept pixmap or draws the frame. Mode and state are
 * ignored, so a disabled or selected icon looks like a normal one.
 */
#include "KivoApp/shell/TrayIconEngine.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace KivoApp {

TrayIconEngine::TrayIconEngine(TrayCatAnimator::WalkFrame frame) : frame_(std::move(frame)) {}

QPixmap TrayIconEngine::frameAt(QSize pixels, double pixelRatio) {
  const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const QPixmap& kept) {
    // Both must match: 44 pixels cover 22 points at ratio 2, but 44 at ratio 1.
    return kept.size() == pixels && kept.devicePixelRatio() == pixelRatio;
  });
  if (found != kept_.end()) {
    return *found;
  }
  QPixmap drawn = QPixmap::fromImage(TrayCatAnimator::icon(frame_, pixels, pixelRatio));
  if (drawn.isNull()) {
    return drawn;
  }
  if (kept_.size() == kKeptSizes) {
    // Drops the size added first, even if it was used a moment ago, since a hit doesn't move its
    // entry.
    kept_.erase(kept_.begin());
  }
  kept_.push_back(drawn);
  return drawn;
}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode /*mode*/,
                           QIcon::State /*state*/) {
  const double ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
  // The rect is in logical units: 22 wide on a device of ratio 1.5 asks for 33 pixels, which the
  // pixmap's own ratio lays back over 22.
  const QSize pixels(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
  painter->drawPixmap(rect.topLeft(), frameAt(pixels, ratio));
}

QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) {
  return frameAt(size, 1.0);
}

QPixmap TrayIconEngine::scaledPixmap(const QSize& size, QIcon::Mode /*mode*/,
                                     QIcon::State /*state*/, qreal scale) {
  return frameAt(QSize(qRound(size.width() * scale), qRound(size.height() * scale)), scale);
}

QSize TrayIconEngine::actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) {
  return size;
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) {
  QList<QSize> sizes;
  for (const int side : kOfferedSides) {
    sizes.append(QSize(side, side));
  }
  return sizes;
}

QIconEngine* TrayIconEngine::clone() const {
  return new TrayIconEngine(*this);
}

QString TrayIconEngine::key() const {
  return QStringLiteral("KivoTrayIcon");
}

}  // namespace KivoApp
