// The application's TrayHost: Qt's own answer whether a system tray is there, asked again when
// the X server reports that the tray's manager window changed (an XEmbed tray host started,
// restarted or ended). Where the icon goes over D-Bus (StatusNotifierItem) the answer is taken
// once: Qt picks that way only when a host is registered, and keeps it. In an XEmbed tray the
// icon is also not shown while the tray keeps its window unmapped (the one sign of it the icon's
// window gets; being covered, or the tray's own window hidden, reaches it not at all).
//
//   QtTrayHost host;
//   TrayController tray(controller, {..., .host = host});
#pragma once

#include <QObject>
#include <functional>

#include "KivoApp/shell/core/TrayHost.h"

class QEvent;
class QScreen;

namespace KivoApp {

// Main thread only, created after the QGuiApplication.
class QtTrayHost final : public QObject, public TrayHost {
  Q_OBJECT

 public:
  QtTrayHost();

  bool available() override { return available_ && !iconUnmapped_; }
  void watch(std::function<void()> changed) override;

 protected:
  // Sees the exposure of the XEmbed icon's window come and go.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void trayWindowChanged(QScreen* screen);

 private:
  void tellChanged();

  bool available_;
  bool iconUnmapped_ = false;
  std::function<void()> changed_;
};

}  // namespace KivoApp
