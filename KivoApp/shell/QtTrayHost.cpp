#include "KivoApp/shell/QtTrayHost.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <utility>

#include <qpa/qplatformnativeinterface.h>

namespace KivoApp {
namespace {

// Qt's window of the icon in an XEmbed tray, named after its widget; the icon's window on no
// other path has this name.
constexpr QStringView kXEmbedIconWindow = u"QSystemTrayIconSysWindow";

}  // namespace

QtTrayHost::QtTrayHost(Desktop* desktop)
    : desktop_(desktop), available_(QSystemTrayIcon::isSystemTrayAvailable()) {
  // The xcb platform's signal is declared by its plugin only, so it is named by its text; other
  // platforms have none.
  QObject* native = QGuiApplication::platformNativeInterface();
  if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
    connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this,
            SLOT(trayWindowChanged(QScreen*)));
  }
  // The icon's window is made by Qt when a tray embeds it, and made again for another tray.
  QCoreApplication::instance()->installEventFilter(this);
}

void QtTrayHost::watch(std::function<void()> changed) {
  changed_ = std::move(changed);
}

void QtTrayHost::trayWindowChanged(QScreen* /*screen*/) {
  // Asking Qt costs a look at the X server (and the session bus): only when something changed.
  available_ = QSystemTrayIcon::isSystemTrayAvailable();
  tellChanged();  // a new tray shows the icon over a background of its own
}

std::size_t QtTrayHost::showWalkFrames(std::size_t frame, std::size_t cycle, std::size_t ahead,
                                       std::chrono::milliseconds interval) {
  QWidget* icon = iconWidget();
  if (!desktop_ || !icon || !desktop_->presents(*icon) || frame >= cycle) {
    return 0;
  }
  const PicturesOf now{
      .window = icon->winId(), .size = icon->size(), .pixelRatio = icon->devicePixelRatioF()};
  if (now != picturesOf_ || walkPictures_.size() != cycle) {
    stopWalk();
    picturesOf_ = now;
    walkPictures_.assign(cycle, QImage());
  }
  QImage& picture = walkPictures_[frame];
  if (picture.isNull()) {
    // Qt's own paint of the widget: the tray's background, or none with an alpha visual, and
    // the icon drawn over it, which shows `frame` now.
    picture = icon->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const bool everyFrameKept =
      std::none_of(walkPictures_.begin(), walkPictures_.end(), std::mem_fn(&QImage::isNull));
  if (ahead > 1 && everyFrameKept &&
      desktop_->presentInTurn(*icon, walkPictures_, frame, ahead, interval)) {
    return ahead;
  }
  return desktop_->present(*icon, picture, picture.rect()) ? 1 : 0;
}

void QtTrayHost::stopWalk() {
  if (desktop_) {
    desktop_->stopPresentingInTurn();
  }
}

QWidget* QtTrayHost::iconWidget() const {
  if (!iconWindow_ || !iconWindow_->isExposed()) {
    return nullptr;
  }
  return QWidget::find(iconWindow_->winId());
}

bool QtTrayHost::eventFilter(QObject* watched, QEvent* event) {
  const bool watchedEvent = event->type() == QEvent::Expose || event->type() == QEvent::Resize;
  auto* window = watchedEvent ? qobject_cast<QWindow*>(watched) : nullptr;
  if (!window || window->objectName() != kXEmbedIconWindow) {
    return false;
  }
  if (event->type() == QEvent::Resize) {
    if (window == iconWindow_) {
      tellChanged();  // frames timed for the old size would show at the new one
    }
    return false;
  }
  iconWindow_ = window;
  // Qt reports the window unmapped as an expose that leaves it unexposed.
  const bool unmapped = !window->isExposed();
  if (unmapped != iconUnmapped_) {
    iconUnmapped_ = unmapped;
    tellChanged();
  }
  return false;
}

void QtTrayHost::tellChanged() {
  stopWalk();
  walkPictures_.clear();
  if (changed_) {
    changed_();
  }
}

}  // namespace KivoApp
