/*
 * Passes drawing and size requests on to the TrayIconEngine that the callback returns at that
 * moment. The object keeps neither pixels nor a walk position, so two requests in a row may be
 * answered by different frames.
 */
#include "KivoApp/shell/TrayWalkIconEngine.h"

#include <utility>

namespace KivoApp {

TrayWalkIconEngine::TrayWalkIconEngine(FrameOnShow frameOnShow)
    : frameOnShow_(std::move(frameOnShow)) {}

void TrayWalkIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                               QIcon::State state) {
  frameOnShow_().paint(painter, rect, mode, state);
}

QPixmap TrayWalkIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
  return frameOnShow_().pixmap(size, mode, state);
}

QPixmap TrayWalkIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                         qreal scale) {
  return frameOnShow_().scaledPixmap(size, mode, state, scale);
}

QSize TrayWalkIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
  return frameOnShow_().actualSize(size, mode, state);
}

QList<QSize> TrayWalkIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
  return frameOnShow_().availableSizes(mode, state);
}

QIconEngine* TrayWalkIconEngine::clone() const {
  // The clone gets a copy of the callback and follows the same walk, so whatever the callback
  // captures has to outlive the clones too.
  return new TrayWalkIconEngine(frameOnShow_);
}

QString TrayWalkIconEngine::key() const {
  return QStringLiteral("KivoTrayWalk");
}

}  // namespace KivoApp
