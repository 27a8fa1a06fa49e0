#include "KivoApp/shell/QtTrayHost.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <utility>

#include <qpa/qplatformnativeinterface.h>

namespace KivoApp {

QtTrayHost::QtTrayHost() : available_(QSystemTrayIcon::isSystemTrayAvailable()) {
  // The xcb platform's signal is declared by its plugin only, so it is named by its text; other
  // platforms have none.
  QObject* native = QGuiApplication::platformNativeInterface();
  if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
    connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this,
            SLOT(trayWindowChanged(QScreen*)));
  }
}

void QtTrayHost::watch(std::function<void()> changed) {
  changed_ = std::move(changed);
}

void QtTrayHost::trayWindowChanged(QScreen* /*screen*/) {
  // Asking Qt costs a look at the X server (and the session bus): only when something changed.
  available_ = QSystemTrayIcon::isSystemTrayAvailable();
  if (changed_) {
    changed_();
  }
}

}  // namespace KivoApp
