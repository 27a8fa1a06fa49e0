// One walk frame as an icon of whatever size the tray asks for. An XEmbed tray paints the icon
// into its slot, a StatusNotifierItem host takes pixmaps of a few sizes and scales them itself:
// either way the frame is drawn by TrayCatAnimator::icon at exactly the pixels asked for, so
// neither Qt's nor the host's smooth filter blurs the pixel art. Each size is drawn once and
// kept, so showing the frame again on the next walk cycle draws nothing new.
//
//   QIcon walk(new TrayIconEngine(std::move(frame)));  // the QIcon owns the engine
//   statusItem.setIcon(walk);
#pragma once

#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <array>
#include <cstddef>
#include <vector>

#include "KivoApp/shell/TrayCatAnimator.h"

namespace KivoApp {

// Main thread only (it makes pixmaps).
class TrayIconEngine final : public QIconEngine {
 public:
  // The sizes offered to a host that picks one of them and scales it (StatusNotifierItem).
  static constexpr std::array<int, 3> kOfferedSides{16, 22, 32};
  // Sizes kept at once; a tray asks for one or two, so more means its slot keeps changing.
  static constexpr std::size_t kKeptSizes = 4;

  explicit TrayIconEngine(TrayCatAnimator::WalkFrame frame);

  // The frame at `pixels` pixels for a `pixelRatio` device: drawn the first time, kept after.
  QPixmap frameAt(QSize pixels, double pixelRatio);
  // How many sizes are kept now.
  std::size_t keptSizes() const { return kept_.size(); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override;
  // Every size is drawn exactly: what is asked for is what is given.
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
  QIconEngine* clone() const override;
  QString key() const override;

 private:
  TrayCatAnimator::WalkFrame frame_;
  std::vector<QPixmap> kept_;  // oldest first
};

}  // namespace KivoApp
