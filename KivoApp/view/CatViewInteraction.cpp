// Interaction half of CatView: timers, hover and click-through, the pointer, menus, meows and
// the control bar. This first version only starts the view; the behaviour follows.
#include "KivoApp/view/CatView.h"
#include "KivoApp/view/ScreenSpace.h"

namespace KivoApp {

// Sets up the cat's widget and answers whether a point lands on the cat. The constructor hands the
// animator the sprites and the loop's current time, read from the parameter rather than services_,
// so member declaration order does not matter. Geometry is set before startTimers runs.
CatView::CatView(Rect frame, Services services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      animator_(services.sprites, services.loop.nowSeconds()) {
  // Without this Qt would fill the unpainted area around the cat with an opaque background.
  setAttribute(Qt::WA_TranslucentBackground);
  // The casts drop fractions toward zero: 10.9 becomes 10 and -10.9 becomes -10.
  setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
              static_cast<int>(frame.height));
  startTimers();
}

void CatView::startTimers() {}
void CatView::tick() {}
void CatView::updatePassthroughAndHover(bool) {}
void CatView::setHovering(bool) {}
// A miss gives nullptr; a hit gives this view itself, which the caller must not delete.
QWidget* CatView::hitTest(Point point) {
  return catHit(point, clickSlack) ? this : nullptr;
}
void CatView::mousePressEvent(QMouseEvent*) {}
void CatView::mouseMoveEvent(QMouseEvent*) {}
void CatView::mouseReleaseEvent(QMouseEvent*) {}
void CatView::mouseDown(Point) {}
void CatView::mouseDragged(Point) {}
void CatView::mouseUp(Point) {}
void CatView::rightMouseDown() {}
void CatView::dispatchClicks(int) {}
void CatView::popMeow(bool) {}
std::string CatView::randomMeow() {
  return std::string(meowWords[0]);
}
void CatView::tickAutoMeow() {}
ControlBarView& CatView::ensureControlBar() {
  return *controlBar_;
}
void CatView::positionControlBar(ControlBarView&) {}
void CatView::updateControlBar() {}
void CatView::fadeControlBar(double) {}
void CatView::handleControlCommand(const std::string&) {}

}  // namespace KivoApp
