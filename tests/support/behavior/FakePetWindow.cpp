/*
 * Turns the controller's window calls into counters and lists, attaching on construction and
 * detaching on destruction, so the controller must outlive the window.
 */
#include "tests/support/behavior/FakePetWindow.h"

namespace KivoTest {

FakePetWindow::FakePetWindow(KivoApp::PetController& pet) : pet_(pet) {
  pet_.attachWindow(*this);
}

FakePetWindow::~FakePetWindow() {
  pet_.detachWindow(*this);
}

void FakePetWindow::petChanged(const KivoApp::PetSnapshot&) {
  ++changes;
}

void FakePetWindow::moveWindow(double x, double y) {
  moves.emplace_back(x, y);
  // Recorded first, so the callback already finds this move in the list.
  if (onMove) {
    onMove(x, y);
  }
}

void FakePetWindow::recenter() {
  ++recenters;
}

void FakePetWindow::slideToWall(KivoApp::WallSide side, bool walk) {
  slides.emplace_back(side, walk);
  if (onSlide) {
    onSlide(side, walk);
  }
}

void FakePetWindow::stopWallSlide() {
  ++slideStops;
}

KivoApp::WallSide FakePetWindow::nearestWallSide() const {
  return nearestSide();
}

}  // namespace KivoTest
