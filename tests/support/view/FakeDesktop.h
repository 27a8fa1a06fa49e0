// A desktop for view tests: screens, pointer and buttons are set by the test; window moves,
// shapes, pins, pointer readings and presented pixels are recorded (the window manager's clamping
// can be imitated); events, screen changes and pointer motion are delivered when the test makes
// them.
//
//   FakeDesktop desktop;
//   desktop.screenList = {{.geometry = {0, 0, 1920, 1080}, .availableGeometry = {...}}};
//   desktop.movePointer({500, 400});  // tells whoever waits for the pointer
//   desktop.fire(Desktop::Event::mapped);
#pragma once

#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "KivoApp/behavior/ListenerList.h"
#include "KivoApp/view/Desktop.h"

namespace KivoTest {

class FakeDesktop final : public KivoApp::Desktop {
 public:
  using Timer = KivoApp::Timer;

  // What the test controls.
  std::vector<Screen> screenList{
      {.geometry = {0, 0, 1920, 1080}, .availableGeometry = {0, 0, 1920, 1040}}};
  QPointF pointer{-10000, -10000};  // far from any window; set silently, or by movePointer()
  bool buttonDown = false;
  double clickInterval = 0.4;
  int clickDistance = 4;
  bool compositor = true;
  bool presenting = false;  // present() draws; else the view paints through Qt
  // Imitates the window manager: maps a requested top-left to the one the window gets.
  std::function<QPoint(QPoint)> placement = [](QPoint p) { return p; };

  // What the view did.
  std::vector<QPoint> moves;
  std::vector<bool> inputShapes;  // every input shape sent, in order
  std::vector<std::optional<QRegion>> boundingShapes;
  int pins = 0;
  std::vector<QRect> presented;          // every rectangle present() drew, device pixels
  QImage shown;                          // the window's pixels as present() left them
  mutable int pointerReadings = 0;       // calls of pointerPosition() and recentPointerPosition()
  mutable int freshPointerReadings = 0;  // calls of pointerPosition(): a real one waits for them

  std::vector<Screen> screens() const override { return screenList; }
  QPointF pointerPosition() const override {
    ++freshPointerReadings;
    return recentPointerPosition();
  }
  QPointF recentPointerPosition() const override {
    ++pointerReadings;
    readings_.notify(pointer);
    return pointer;
  }
  Timer whenPointerMoves(std::function<void()> moved) override;
  KivoApp::Subscription watchPointerReadings(std::function<void(QPointF)> read) override {
    return readings_.add(std::move(read));
  }
  bool anyButtonDown() const override { return buttonDown; }
  double doubleClickInterval() const override { return clickInterval; }
  int doubleClickDistance() const override { return clickDistance; }
  QPoint windowOrigin(const QWidget& window) const override;
  void moveWindow(QWidget& window, QPoint topLeft) override;
  void pinToAllDesktops(QWidget& window) override;
  void setInputShape(QWidget& window, bool takesInput) override;
  void setBoundingShape(QWidget& window, const std::optional<QRegion>& devicePixels) override;
  bool presents(QWidget&) override { return presenting; }
  bool present(QWidget& window, const QImage& picture, QRect devicePixels) override;
  bool compositorPresent() const override { return compositor; }
  void watch(QWidget& window, std::function<void(Event)> listener) override;
  void watchScreens(std::function<void()> changed) override {
    screensWatcher_ = std::move(changed);
  }

  // The last input shape sent; the window takes input until the first one.
  bool takesInput() const { return inputShapes.empty() || inputShapes.back(); }
  // Calls every watcher with `event`.
  void fire(Event event);
  // Puts `screens` in place of the screen list and tells the screen watcher, as a monitor
  // plugged in or out, or a new resolution, would.
  void changeScreens(std::vector<Screen> screens);
  // Puts the pointer at `to` and calls every open pointer wait, as a motion event would.
  void movePointer(QPointF to);
  // Pointer waits neither called nor cancelled.
  std::size_t pointerWaits() const;

 private:
  std::map<const QWidget*, QPoint> origins_;
  std::map<const QWidget*, std::function<void(Event)>> listeners_;
  std::function<void()> screensWatcher_;
  struct PointerWait {
    std::shared_ptr<bool> cancelled;
    std::function<void()> moved;
  };
  std::vector<PointerWait> pointerWaits_;
  mutable KivoApp::ListenerList<QPointF> readings_;
  void pointerMoved();
};

}  // namespace KivoTest
