// The application's TrayHost: Qt's own answer whether a system tray is there, asked again when
// the X server reports that the tray's manager window changed (an XEmbed tray host started,
// restarted or ended). Where the icon goes over D-Bus (StatusNotifierItem) the answer is taken
// once: Qt picks that way only when a host is registered, and keeps it. In an XEmbed tray the
// icon is also not shown while the tray keeps its window unmapped (the one sign of it the icon's
// window gets; being covered, or the tray's own window hidden, reaches it not at all). There,
// a walk frame is put on the icon's window through the desktop, from a picture of what Qt's own
// paint of the icon's widget shows for that frame, kept per frame; once every frame's picture is
// kept, the desktop shows the frames ahead in their turn, timed by the X server.
//
//   QtTrayHost host(&desktop);
//   TrayController tray(controller, {..., .host = host});
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWindow>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "KivoApp/shell/core/TrayHost.h"
#include "KivoApp/view/Desktop.h"

class QEvent;
class QScreen;
class QWidget;

namespace KivoApp {

// Main thread only, created after the QGuiApplication.
class QtTrayHost final : public QObject, public TrayHost {
  Q_OBJECT

 public:
  // Without a desktop that puts pictures on windows, every frame is set through the tray icon.
  // The desktop must outlive the host.
  explicit QtTrayHost(Desktop* desktop = nullptr);

  bool available() override { return available_ && !iconUnmapped_; }
  void watch(std::function<void()> changed) override;
  std::size_t showWalkFrames(std::size_t frame, std::size_t cycle, std::size_t ahead,
                             std::chrono::milliseconds interval) override;
  void stopWalk() override;

 protected:
  // Sees the exposure of the XEmbed icon's window come and go, and its size change.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void trayWindowChanged(QScreen* screen);

 private:
  // What the kept pictures were made for: the icon's window, its size and pixel ratio.
  struct PicturesOf {
    WId window = 0;
    QSize size;
    double pixelRatio = 0;
    bool operator==(const PicturesOf&) const = default;
  };

  // A change of the tray or of the icon's window: the frames still to come and the pictures go.
  void tellChanged();
  // The widget Qt embeds in an XEmbed tray, once its window has shown; none on other paths.
  QWidget* iconWidget() const;

  Desktop* desktop_;
  bool available_;
  bool iconUnmapped_ = false;
  std::function<void()> changed_;
  QPointer<QWindow> iconWindow_;
  PicturesOf picturesOf_;
  std::vector<QImage> walkPictures_;  // by walk frame; null until first shown
};

}  // namespace KivoApp
