// A desktop for view tests: screens, pointer and buttons are set by the test; window moves,
// shapes and pins are recorded (the window manager's clamping can be imitated); events are
// delivered when the test fires them.
//
//   FakeDesktop desktop;
//   desktop.screenList = {{.geometry = {0, 0, 1920, 1080}, .availableGeometry = {...}}};
//   desktop.pointer = {500, 400};
//   desktop.fire(Desktop::Event::mapped);
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "KivoApp/view/Desktop.h"

namespace KivoTest {

class FakeDesktop final : public KivoApp::Desktop {
 public:
  // What the test controls.
  std::vector<Screen> screenList{
      {.geometry = {0, 0, 1920, 1080}, .availableGeometry = {0, 0, 1920, 1040}}};
  QPointF pointer{-10000, -10000};  // far from any window
  bool buttonDown = false;
  double clickInterval = 0.4;
  int clickDistance = 4;
  bool compositor = true;
  // Imitates the window manager: maps a requested top-left to the one the window gets.
  std::function<QPoint(QPoint)> placement = [](QPoint p) { return p; };

  // What the view did.
  std::vector<QPoint> moves;
  std::vector<bool> inputShapes;  // every input shape sent, in order
  std::vector<std::optional<QRegion>> boundingShapes;
  int pins = 0;

  std::vector<Screen> screens() const override { return screenList; }
  QPointF pointerPosition() const override { return pointer; }
  bool anyButtonDown() const override { return buttonDown; }
  double doubleClickInterval() const override { return clickInterval; }
  int doubleClickDistance() const override { return clickDistance; }
  QPoint windowOrigin(const QWidget& window) const override;
  void moveWindow(QWidget& window, QPoint topLeft) override;
  void pinToAllDesktops(QWidget& window) override;
  void setInputShape(QWidget& window, bool takesInput) override;
  void setBoundingShape(QWidget& window, const std::optional<QRegion>& devicePixels) override;
  bool compositorPresent() const override { return compositor; }
  void watch(QWidget& window, std::function<void(Event)> listener) override;

  // The last input shape sent; the window takes input until the first one.
  bool takesInput() const { return inputShapes.empty() || inputShapes.back(); }
  // Calls every watcher with `event`.
  void fire(Event event);

 private:
  std::map<const QWidget*, QPoint> origins_;
  std::map<const QWidget*, std::function<void(Event)>> listeners_;
};

}  // namespace KivoTest
