/*
 * Stands in for the window system by keeping what the view sends and calling back what it
 * registered. Window moves and pointer moves both end in pointerMoved(), which serves the open
 * pointer waits, while fire() and changeScreens() call the stored listeners directly. All
 * callbacks run inside the call that causes them.
 */
#include "tests/support/view/FakeDesktop.h"

#include <QWidget>
#include <algorithm>
#include <cstring>
#include <utility>

namespace KivoTest {

QPoint FakeDesktop::windowOrigin(const QWidget& window) const {
  const auto found = origins_.find(&window);
  // A window not yet moved through moveWindow() reports Qt's own position.
  return found == origins_.end() ? window.pos() : found->second;
}

void FakeDesktop::moveWindow(QWidget& window, QPoint topLeft) {
  moves.push_back(topLeft);
  // moves keeps the request and origins_ the result: if placement holds y at 0 or more, a request
  // for (10, -5) is recorded as such but the window gets (10, 0).
  const QPoint placed = placement(topLeft);
  origins_[&window] = placed;
  window.move(placed);
  pointerMoved();  // the pointer is somewhere else over the window now
}

KivoApp::Timer FakeDesktop::whenPointerMoves(std::function<void()> moved) {
  // The flag is shared by the returned Timer and the stored wait; once it is true the wait is
  // neither called nor counted.
  auto cancelled = std::make_shared<bool>(false);
  pointerWaits_.push_back({cancelled, std::move(moved)});
  return Timer(std::move(cancelled));
}

void FakeDesktop::movePointer(QPointF to) {
  pointer = to;
  pointerMoved();
}

std::size_t FakeDesktop::pointerWaits() const {
  return static_cast<std::size_t>(
      std::count_if(pointerWaits_.begin(), pointerWaits_.end(),
                    [](const PointerWait& w) { return !*w.cancelled; }));
}

void FakeDesktop::pointerMoved() {
  // Each wait is called once; a waiter may wait again from inside its call.
  const std::vector<PointerWait> waits = std::exchange(pointerWaits_, {});
  for (const PointerWait& wait : waits) {
    // Checked right before each call, so a wait cancelled by an earlier callback of the same round
    // is skipped.
    if (!*wait.cancelled) {
      *wait.cancelled = true;
      wait.moved();
    }
  }
}

void FakeDesktop::pinToAllDesktops(QWidget&) {
  ++pins;
}

void FakeDesktop::setInputShape(QWidget&, bool takesInput) {
  inputShapes.push_back(takesInput);
}

void FakeDesktop::setBoundingShape(QWidget&, const std::optional<QRegion>& devicePixels) {
  boundingShapes.push_back(devicePixels);
}

bool FakeDesktop::present(QWidget&, const QImage& picture, QRect devicePixels) {
  if (!presenting) {
    return false;
  }
  // A new picture size discards the old pixels; what has not been presented since then stays
  // transparent.
  if (shown.size() != picture.size()) {
    shown = QImage(picture.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
  }
  // Clipping keeps the copy inside both images: (-2, 0) sized 10 x 5 on an 8 x 6 picture becomes
  // (0, 0) sized 8 x 5. A rectangle wholly outside copies no rows but is still recorded as empty.
  devicePixels &= picture.rect();
  for (int y = devicePixels.top(); y <= devicePixels.bottom(); ++y) {
    // Counts four bytes per pixel, so `picture` must be in a 32-bit format with the same layout as
    // `shown`.
    std::memcpy(shown.scanLine(y) + devicePixels.left() * 4,
                picture.constScanLine(y) + devicePixels.left() * 4,
                static_cast<std::size_t>(devicePixels.width()) * 4);
  }
  presented.push_back(devicePixels);
  return true;
}

void FakeDesktop::watch(QWidget& window, std::function<void(Event)> listener) {
  listeners_[&window] = std::move(listener);
}

void FakeDesktop::fire(Event event) {
  const auto listeners = listeners_;  // a listener may watch again
  for (const auto& [window, listener] : listeners) {
    listener(event);
  }
}

void FakeDesktop::changeScreens(std::vector<Screen> screens) {
  // The list is replaced first, so a watcher that asks for screens() gets the new one.
  screenList = std::move(screens);
  if (screensWatcher_) {
    screensWatcher_();
  }
}

}  // namespace KivoTest
