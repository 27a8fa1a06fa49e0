#include "tests/support/view/FakeDesktop.h"

#include <QWidget>

namespace KivoTest {

QPoint FakeDesktop::windowOrigin(const QWidget& window) const {
  const auto found = origins_.find(&window);
  return found == origins_.end() ? window.pos() : found->second;
}

void FakeDesktop::moveWindow(QWidget& window, QPoint topLeft) {
  moves.push_back(topLeft);
  const QPoint placed = placement(topLeft);
  origins_[&window] = placed;
  window.move(placed);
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

void FakeDesktop::watch(QWidget& window, std::function<void(Event)> listener) {
  listeners_[&window] = std::move(listener);
}

void FakeDesktop::fire(Event event) {
  const auto listeners = listeners_;  // a listener may watch again
  for (const auto& [window, listener] : listeners) {
    listener(event);
  }
}

}  // namespace KivoTest
