// The desktop the application runs on: screens and their changes from Qt; from the window server
// it is given (X11WindowServer: a display connection and the pointer's own) shapes,
// desktop pins, the compositor, window-manager events, and the pointer with its motion (XInput2
// raw motion); pixels put on Qt's own connection (X11Presenter, through the window server's
// PictureServer). Off X11 (another Qt platform, or no window server) shapes and pins do nothing,
// nothing is presented, a compositor counts as present and pointer motion is learnt by asking Qt
// for the pointer every frame tick while someone waits.
//
//   X11Desktop desktop(loop, X11WindowServer::open());
//   CatView view(frame, {loop, desktop, sprites, random});
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "KivoApp/behavior/ListenerList.h"
#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/view/Desktop.h"
#include "KivoApp/view/WindowServer.h"
#include "KivoApp/view/X11Presenter.h"

namespace KivoApp {

// Main thread only; create it after the QApplication. `loop` (the main loop, which must outlive
// it) times the pointer polls; `windowServer` is the server Qt shows the windows on, or none
// (used only while Qt runs on xcb).
class X11Desktop final : public Desktop {
 public:
  X11Desktop(MainLoop& loop, std::unique_ptr<WindowServer> windowServer);
  ~X11Desktop() override;
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  std::vector<Screen> screens() const override;
  QPointF pointerPosition() const override;
  QPointF recentPointerPosition() const override;
  Timer whenPointerMoves(std::function<void()> moved) override;
  Subscription watchPointerReadings(std::function<void(QPointF)> read) override;
  bool anyButtonDown() const override;
  double doubleClickInterval() const override;
  int doubleClickDistance() const override;
  QPoint windowOrigin(const QWidget& window) const override;
  void moveWindow(QWidget& window, QPoint topLeft) override;
  void pinToAllDesktops(QWidget& window) override;
  void setInputShape(QWidget& window, bool takesInput) override;
  void setBoundingShape(QWidget& window, const std::optional<QRegion>& devicePixels) override;
  bool presents(QWidget& window) override;
  bool present(QWidget& window, const QImage& picture, QRect devicePixels) override;
  bool presentInTurn(QWidget& window, std::span<const QImage> cycle, std::size_t first,
                     std::size_t count, std::chrono::milliseconds interval) override;
  void stopPresentingInTurn() override;
  bool compositorPresent() const override;
  void watch(QWidget& window, std::function<void(Event)> listener) override;
  void watchScreens(std::function<void()> changed) override;

 private:
  using PointerReading = PointerServer::Reading;
  // Logical pixels; none only for an `ahead` reading whose answer has not arrived.
  std::optional<QPointF> pointerPosition(PointerReading reading) const;

  struct Connection;  // the window server and its pointer, in the .cpp only
  std::unique_ptr<Connection> x_;
  struct PointerWatch;  // the waits for pointer motion
  std::unique_ptr<PointerWatch> motion_;
  mutable ListenerList<QPointF> readings_;   // told of every reading, however const its caller
  std::unique_ptr<X11Presenter> presenter_;  // none off xcb
  std::unique_ptr<QObject> screenWatch_;     // the context of the screen signals' connections
};

}  // namespace KivoApp
