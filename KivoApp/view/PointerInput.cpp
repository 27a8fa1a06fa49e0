#include "KivoApp/view/PointerInput.h"

#include <QMenu>
#include <QMouseEvent>
#include <QRectF>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KivoApp/view/CatView.h"
#include "KivoApp/view/ControlBarHost.h"
#include "KivoApp/view/ControlBarView.h"
#include "KivoApp/view/HitMask.h"
#include "KivoApp/view/MeowTalk.h"
#include "KivoApp/view/PetPanel.h"
#include "KivoApp/view/ScreenSpace.h"

namespace KivoApp {
namespace {

using ActivityState = BehaviorEngine::ActivityState;

// Probe distances of the click and hover hit tests.
constexpr double kClickSlack = 4.0;
constexpr double kHoverSlack = 12.0;
// A click burst closes this long after the double-click interval has passed since its last
// release.
constexpr double kClickBurstSlack = 0.04;
// The context menu: its gap to the standing cat, the width it is placed for, and its top edge
// above the stage.
constexpr double kMenuGapToCat = 24;
constexpr double kMenuWidth = 248;
constexpr double kMenuAboveStage = 6;

}  // namespace

PointerInput::PointerInput(Parts parts, MainLoop& loop, Desktop& desktop, SpriteLibrary& sprites,
                           RandomSource& random)
    : view_(parts.view),
      panel_(parts.panel),
      bar_(parts.bar),
      hitMask_(parts.hitMask),
      meow_(parts.meow),
      loop_(loop),
      desktop_(desktop),
      sprites_(sprites),
      random_(random),
      othersReadings_(desktop.watchPointerReadings([this](QPointF at) { heard(at); })) {}

QPointF PointerInput::readPointer(bool fresh) {
  reading_ = true;
  const QPointF position = fresh ? desktop_.pointerPosition() : desktop_.recentPointerPosition();
  reading_ = false;
  return position;
}

void PointerInput::heard(QPointF position) {
  // Only for a pointer last seen on the move far from the cat, between the view's own readings
  // of it (near the cat the view reads it every tick). The view's last reading stays what its
  // next one is compared with: a reading answered ahead may give what another reader saw. One
  // that finds the pointer where the last did leaves it to the view's next reading to tell
  // whether it stopped.
  if (reading_ || !pointerMoved_ || pointerWait_.scheduled() || mayReachCat() ||
      position == *pointerSeen_ || position == heard_) {
    return;
  }
  heard_ = position;
  if (mayReach(position)) {
    pointerSeen_ = position;
    view_.wake();
    return;
  }
  farPointerReading_ = view_.tickAfter(kFarPointerTicks);
  view_.farReadingMoved();
}

void PointerInput::endLostPress() {
  if (isDraggingCat_ && !desktop_.anyButtonDown()) {
    didDrag_ = true;
    mouseUp(ScreenSpace(desktop_.screens()).fromQt(readPointer(true)));
  }
}

bool PointerInput::waitForMove() {
  if (!pointerSeen_ || pointerWait_.scheduled()) {
    return true;
  }
  pointerWait_ = desktop_.whenPointerMoves([this] { view_.wake(); });
  return readPointer(true) == *pointerSeen_;
}

bool PointerInput::mayReachCat() const {
  return !pointerSeen_ || mayReach(*pointerSeen_);
}

bool PointerInput::mayReach(QPointF global) const {
  if (!panel_ || hovering_) {
    return true;
  }
  const QRectF reach =
      QRectF(QPointF(desktop_.windowOrigin(*panel_)) + QPointF(view_.pos()), QSizeF(view_.size()))
          .adjusted(-kHoverSlack, -kHoverSlack, kHoverSlack, kHoverSlack);
  return reach.contains(global);
}

void PointerInput::follow(bool visible, int64_t tick) {
  PetPanel* panel = panel_;
  if (!panel || !visible) {
    pointerMoved_ = false;
  }
  if (!panel) {
    return;
  }
  if (!visible) {
    panel->setIgnoresMouseEvents(true);
    hoverHideTimer_.cancel();
    if (hovering_) {
      hovering_ = false;
      bar_.update();
    }
    return;
  }
  // A pointer that has not moved since the last tick (its wait is still open) is not asked, nor
  // one on the move far from the cat before its next reading is due.
  const bool readingDue = !pointerWait_.scheduled() && tick >= farPointerReading_;
  const bool read = readingDue || !pointerSeen_;
  if (read) {
    const QPointF global = readPointer(false);
    pointerMoved_ = pointerSeen_ != global;
    pointerSeen_ = global;
  }
  const QPointF inWindow =
      *pointerSeen_ - QPointF(desktop_.windowOrigin(*panel)) - QPointF(view_.pos());
  const ViewSpace viewSpace(view_.height());
  const Point pointer = viewSpace.fromWidget(inWindow);
  if (hitMask_.hit(pointer, kHoverSlack) || bar_.contains(pointer)) {
    panel->setIgnoresMouseEvents(false);
    setHovering(true);
  } else {
    panel->setIgnoresMouseEvents(!isDraggingCat_);
    setHovering(false);
  }
  if (read && pointerMoved_ && !mayReachCat()) {
    farPointerReading_ = tick + kFarPointerTicks;
  }
}

void PointerInput::setHovering(bool on) {
  if (on) {
    hoverHideTimer_.cancel();
    if (!hovering_) {
      hovering_ = true;
      bar_.update();
      view_.update();
      view_.wake();
    }
    return;
  }
  if (!hovering_ || hoverHideTimer_.scheduled()) {
    return;
  }
  hoverHideTimer_ = loop_.after(kHoverEndDelay, [this] {
    hoverHideTimer_ = Timer();
    hovering_ = false;
    bar_.update();
    view_.update();
    view_.wake();
  });
}

QWidget* PointerInput::hitTest(Point point) {
  if (bar_.contains(point)) {
    QWidget* under = view_.childAt(ViewSpace(view_.height()).toWidget(point).toPoint());
    if (under && under != &view_ && under != bar_.bar()) {
      return under;
    }
  }
  return hitMask_.hit(point, kClickSlack) ? &view_ : nullptr;
}

void PointerInput::press(QMouseEvent& event) {
  const Point local = ViewSpace(view_.height()).fromWidget(event.position());
  const QWidget* hit = hitTest(local);
  // The menu is the whole pet's: a right click on the bar (a button passes it on) opens it too.
  if (event.button() == Qt::RightButton && (hit == &view_ || bar_.contains(local))) {
    rightMouseDown();
    return;
  }
  if (hit != &view_) {
    event.ignore();  // nothing of the pet there
    return;
  }
  if (event.button() == Qt::LeftButton) {
    mouseDown(screenPointOf(event));
  } else {
    event.ignore();
  }
}

void PointerInput::move(QMouseEvent& event) {
  if (isDraggingCat_ && (event.buttons() & Qt::LeftButton)) {
    mouseDragged(screenPointOf(event));
  }
}

void PointerInput::release(QMouseEvent& event) {
  if (isDraggingCat_ && event.button() == Qt::LeftButton) {
    mouseUp(screenPointOf(event));
  }
}

Point PointerInput::screenPointOf(const QMouseEvent& event) const {
  // Where the event happened, not where the pointer is by the time it is handled: a quick flick
  // has moved on by then, and the drag would start from its end.
  return ScreenSpace(desktop_.screens()).fromQt(event.globalPosition());
}

void PointerInput::mouseDown(Point screenPoint) {
  // The view's own click counter: a press continues the count within the desktop's
  // double-click interval and distance of the previous press.
  const MainLoop::Clock::time_point now = loop_.now();
  const QPointF at(screenPoint.x, screenPoint.y);
  const bool continues =
      lastPressAt_ && now - *lastPressAt_ <= MainLoop::delayFor(desktop_.doubleClickInterval()) &&
      (at - lastPressPosition_).manhattanLength() <= desktop_.doubleClickDistance();
  pressClickCount_ = continues ? pressClickCount_ + 1 : 1;
  lastPressAt_ = now;
  lastPressPosition_ = at;

  didDrag_ = false;
  isDraggingCat_ = true;
  view_.wake();  // a drag is followed tick by tick
  dragMouseStart_ = screenPoint;
  if (panel_) {
    dragWindowStart_ = panel_->origin();
  }
  const std::shared_ptr<PetController> pet = view_.controller.lock();
  if (pet && !pet->isWallHidden()) {
    pet->beginDragging();
  }
}

void PointerInput::mouseDragged(Point screenPoint) {
  if (!panel_) {
    return;
  }
  didDrag_ = true;
  const std::shared_ptr<PetController> pet = view_.controller.lock();
  const bool wallHidden = pet && pet->isWallHidden();
  const double y = dragWindowStart_.y + (screenPoint.y - dragMouseStart_.y);
  const double x =
      wallHidden ? dragWindowStart_.x : dragWindowStart_.x + (screenPoint.x - dragMouseStart_.x);
  panel_->setOrigin({x, y});
  panel_->reportCenter();
}

void PointerInput::mouseUp(Point /*screenPoint*/) {
  isDraggingCat_ = false;
  view_.wake();
  PetPanel* panel = panel_;
  const std::shared_ptr<PetController> pet = view_.controller.lock();
  if (pet && pet->isWallHidden()) {
    if (panel) {
      panel->reportCenter();
    }
    return;
  }
  if (pet) {
    pet->endDragging();
  }
  if (didDrag_) {
    if (panel) {
      panel->checkEdgeOcclusionAfterDrag();
      panel->reportCenter();
    }
    return;
  }
  pendingClickCount_ = std::max(pendingClickCount_, pressClickCount_);
  clickTimer_ = loop_.after(desktop_.doubleClickInterval() + kClickBurstSlack, [this] {
    const int count = pendingClickCount_;
    pendingClickCount_ = 0;
    dispatchClicks(count);
  });
  if (panel) {
    panel->reportCenter();
  }
}

void PointerInput::rightMouseDown() {
  if (!view_.contextMenuProvider) {
    return;
  }
  QMenu* menu = view_.contextMenuProvider();
  if (!menu) {
    return;
  }
  // The menu's top-left corner: a menu kMenuWidth wide ends kMenuGapToCat left of the standing
  // cat, just above the stage.
  const Point corner{view_.catVisibleLeftX() - kMenuGapToCat - kMenuWidth,
                     view_.stageRect().maxY() + kMenuAboveStage};
  menu->popup(view_.mapToGlobal(ViewSpace(view_.height()).toWidget(corner)).toPoint());
}

void PointerInput::dispatchClicks(int count) {
  const std::shared_ptr<PetController> pet = view_.controller.lock();
  if (!pet || pet->isWallHidden()) {
    return;
  }
  meow_.pop();
  if (pet->isExiting()) {
    return;
  }
  switch (pet->posture()) {
    case Posture::sleeping:
      pet->wakeUp();
      return;
    case Posture::working:
      return;
    case Posture::standing:
    case Posture::sitting:
      break;
  }
  if (pet->activityState() == ActivityState::play) {
    pet->reactToClick();
  } else if (count == 2) {
    if (pet->posture() == Posture::standing) {
      pet->lieRest();
    } else {
      pet->swapToStand();
    }
  } else if (const std::vector<std::string>& clips = sprites_.randomClick(); !clips.empty()) {
    pet->playAnimation(clips[random_.index(clips.size())], false, false);
  }
}

}  // namespace KivoApp
