// The application's TrayHost: Qt's own answer whether a system tray is there, asked again when
// the X server reports that the tray's manager window changed (an XEmbed tray host started,
// restarted or ended). Where the icon goes over D-Bus (StatusNotifierItem) the answer is taken
// once: Qt picks that way only when a host is registered, and keeps it.
//
//   QtTrayHost host;
//   TrayController tray(controller, {..., .host = host});
#pragma once

#include <QObject>
#include <functional>

#include "KivoApp/shell/TrayHost.h"

class QScreen;

namespace KivoApp {

// Main thread only, created after the QGuiApplication.
class QtTrayHost final : public QObject, public TrayHost {
  Q_OBJECT

 public:
  QtTrayHost();

  bool available() override { return available_; }
  void watch(std::function<void()> changed) override;

 private slots:
  void trayWindowChanged(QScreen* screen);

 private:
  bool available_;
  std::function<void()> changed_;
};

}  // namespace KivoApp
