#include "KivoApp/shell/QtTrayHost.h"

#include <QEvent>
#include <QGuiApplication>
#include <QString>
#include <QSystemTrayIcon>
#include <QWindow>
#include <utility>

#include <qpa/qplatformnativeinterface.h>

namespace KivoApp {
namespace {

// Qt's window of the icon in an XEmbed tray, named after its widget; the icon's window on no
// other path has this name.
constexpr QStringView kXEmbedIconWindow = u"QSystemTrayIconSysWindow";

}  // namespace

QtTrayHost::QtTrayHost() : available_(QSystemTrayIcon::isSystemTrayAvailable()) {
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
  tellChanged();
}

bool QtTrayHost::eventFilter(QObject* watched, QEvent* event) {
  auto* window = event->type() == QEvent::Expose ? qobject_cast<QWindow*>(watched) : nullptr;
  if (window && window->objectName() == kXEmbedIconWindow) {
    // Qt reports the window unmapped as an expose that leaves it unexposed.
    const bool unmapped = !window->isExposed();
    if (unmapped != iconUnmapped_) {
      iconUnmapped_ = unmapped;
      tellChanged();
    }
  }
  return false;
}

void QtTrayHost::tellChanged() {
  if (changed_) {
    changed_();
  }
}

}  // namespace KivoApp
