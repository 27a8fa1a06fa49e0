// The whole walk as one icon: it draws the walk frame on show at the moment it is drawn. The
// tray sets it once, so a repaint the tray host or Qt makes on its own (an exposure, a new slot
// size, a host that asks for pixmaps later) shows the frame the walk has reached, also when the
// tray controller puts its frames on the icon's window itself.
//
//   QIcon walk(new TrayWalkIconEngine([&] -> TrayIconEngine& { return frameOnShow(); }));
//   statusItem.setIcon(walk);
#pragma once

#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <functional>

#include "KivoApp/shell/TrayIconEngine.h"

namespace KivoApp {

// Main thread only. Every call is answered by the engine of the frame on show.
class TrayWalkIconEngine final : public QIconEngine {
 public:
  // The engine of the frame on show; it must stay valid while the icon is drawn.
  using FrameOnShow = std::function<TrayIconEngine&()>;

  explicit TrayWalkIconEngine(FrameOnShow frameOnShow);

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override;
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
  QIconEngine* clone() const override;
  QString key() const override;

 private:
  FrameOnShow frameOnShow_;
};

}  // namespace KivoApp
