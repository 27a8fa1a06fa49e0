/*
 * Connects the pet's controller and the cat view to a desktop window. Positions are kept with a
 * bottom-left origin and pass through a ScreenSpace on their way to and from the desktop. Moves
 * made here set the origin first and then report it to the controller, which is held weakly and
 * may be gone. Wall slides run as one animation that sets and reports the position at every step,
 * so it must be cancelled before something else places the window.
 */
#include "KivoApp/view/PetPanel.h"

#include <QMoveEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "KivoApp/model/ClipNames.h"

namespace KivoApp {
namespace {

// Quadratic ease-in-out of a progress in [0, 1].
double easeInOut(double p) {
  // The two halves meet at 0.5 with equal slope: 0.25 gives 0.125 and 0.75 gives 0.875.
  if (p < 0.5) {
    return 2 * p * p;
  }
  const double rest = 2 - 2 * p;
  return 1 - rest * rest / 2;
}

double overlapArea(const Rect& a, const Rect& b) {
  const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
  const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
  // Both spans are tested, since two negative ones would multiply to a positive area. Rectangles
  // that only touch give 0.
  return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

PetPanel::PetPanel(const std::shared_ptr<PetController>& controller, Services services)
    : services_(services), controller_(controller) {
  const Size size = CatView::preferredSize(services.sprites);
  catView_ =
      new CatView(Rect{.x = 0, .y = 0, .width = size.width, .height = size.height}, services, this);
  catView_->controller = controller;
  applyWindowSettings();
  // Rounded up, so that a fractional preferred size does not cut off the view's last pixels.
  setFixedSize(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
  catView_->resize(this->size());  // the view fills the window from its origin
  if (controller) {
    controller->attachWindow(*this);
  }
  // The input shape is re-sent by the desktop itself after a map; a redraw brings the
  // no-compositor shape up to date, and the window manager may have placed the window anew.
  services_.desktop.watch(*this, [self = QPointer<PetPanel>(this)](Desktop::Event event) {
    if (!self) {
      return;
    }
    if (event == Desktop::Event::compositorChanged) {
      self->catView_->update();
    } else {
      self->reportCenter();
    }
  });
  services_.desktop.watchScreens([self = QPointer<PetPanel>(this)] {
    if (self) {
      // The check waits for a later turn of the loop instead of running inside the desktop's
      // notification. The panel may go in between, hence the second test of the pointer.
      self->screensCheck_ = self->services_.loop.after(0, [self] {
        if (self) {
          self->keepOnScreens();
        }
      });
    }
  });
}

PetPanel::~PetPanel() {
  if (const std::shared_ptr<PetController> pet = controller_.lock()) {
    pet->detachWindow(*this);
  }
}

// The Linux stand-in for a floating, non-activating panel on every desktop: a frameless tool
// window above the others that never takes focus, on every desktop and in no taskbar or pager,
// with an ARGB visual (the translucent background must be asked for before the native window
// exists) and an empty input region until the cat view wants the pointer.
void PetPanel::applyWindowSettings() {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  services_.desktop.pinToAllDesktops(*this);
  services_.desktop.setInputShape(*this, !ignoresMouseEvents_);
}

void PetPanel::petChanged(const PetSnapshot&) {
  catView_->wake();
}

void PetPanel::moveWindow(double x, double y) {
  setOrigin({x, y});
  reportCenter();
}

void PetPanel::stopWallSlide() {
  slide_.cancel();
}

ScreenSpace PetPanel::space() const {
  // Built anew for each use, so a changed screen layout or pixel ratio takes effect at once.
  return ScreenSpace(services_.desktop.screens(), devicePixelRatioF());
}

Point PetPanel::origin() const {
  return space().windowOrigin(services_.desktop.windowOrigin(*this), height());
}

void PetPanel::setOrigin(Point origin) {
  // An origin that cannot be placed leaves the window where it is.
  if (ScreenSpace::isPlaceable(origin)) {
    services_.desktop.moveWindow(*this, space().windowTopLeft(origin, height()));
  }
}

void PetPanel::setIgnoresMouseEvents(bool ignores) {
  // The desktop is asked only on a real change, so callers may repeat the same value freely.
  if (ignores != ignoresMouseEvents_) {
    ignoresMouseEvents_ = ignores;
    services_.desktop.setInputShape(*this, !ignores);
  }
}

void PetPanel::reportCenter() {
  const std::shared_ptr<PetController> pet = controller_.lock();
  if (!pet) {
    return;
  }
  const Point at = origin();
  const Rect stage = catView_->stageRect();
  // The centre is stored before updatePosition() runs, so both values the controller holds come
  // from the same reading of the origin.
  pet->catCenter = {at.x + stage.midX(), at.y + stage.midY()};
  pet->updatePosition(at.x, at.y);
}

void PetPanel::moveEvent(QMoveEvent* /*event*/) {
  reportCenter();
}

void PetPanel::recenter() {
  const std::vector<Desktop::Screen> screens = services_.desktop.screens();
  if (screens.empty()) {
    return;
  }
  const Rect visible = space().fromQt(screens.front().availableGeometry);
  // The window goes to the bottom right of the first screen's available area, kRecenterMargin in
  // from both edges.
  setOrigin({visible.maxX() - width() - kRecenterMargin, visible.minY() + kRecenterMargin});
  reportCenter();
}

void PetPanel::keepOnScreens() {
  const std::shared_ptr<PetController> pet = controller_.lock();
  const bool atWall = pet && pet->isWallHidden();
  const ScreenSpace screenSpace = space();
  const Point at = origin();
  const Rect content = catView_->catContentRectInWindow();
  const Rect cat{at.x + content.x, at.y + content.y, content.width, content.height};
  const std::vector<Desktop::Screen> screens = services_.desktop.screens();
  for (const Desktop::Screen& screen : screens) {
    // wallOrigin() places a hidden cat against the full screen, so it is measured against that
    // too. A free cat must show in the available area.
    const Rect area = screenSpace.fromQt(atWall ? screen.geometry : screen.availableGeometry);
    // The slightest overlap of the cat itself is enough to leave the window alone; the transparent
    // rest of the window does not count.
    if (overlapArea(area, cat) > 0) {
      return;
    }
  }
  if (screens.empty()) {
    return;  // nowhere to go; the next change tells of a screen
  }
  // A slide still running would pull the window back to its old path at the next step.
  slide_.cancel();
  if (pet) {
    pet->recenter();
  } else {
    recenter();
  }
}

std::optional<Rect> PetPanel::currentScreen() const {
  const ScreenSpace screenSpace = space();
  const Point at = origin();
  const Rect frame{.x = at.x, .y = at.y, .width = double(width()), .height = double(height())};
  std::optional<Rect> best;
  // Starting below 0 lets even a screen with no overlap be chosen, so a window outside them all
  // gets the first one. Equal areas keep the earlier screen, and the result is empty only without
  // screens.
  double bestArea = -1;
  for (const Desktop::Screen& screen : services_.desktop.screens()) {
    const Rect rect = screenSpace.fromQt(screen.geometry);
    const double area = overlapArea(rect, frame);
    if (area > bestArea) {
      bestArea = area;
      best = rect;
    }
  }
  return best;
}

WallSide PetPanel::nearestWallSide() const {
  const std::optional<Rect> screen = currentScreen();
  if (!screen) {
    return WallSide::right;
  }
  const double centerX = origin().x + catView_->stageRect().midX();
  // A tie goes to the right. On a screen from 0 to 1920, a centre at 1200 is 720 from the right
  // edge and 1200 from the left, so right wins.
  return screen->maxX() - centerX <= centerX - screen->minX() ? WallSide::right : WallSide::left;
}

std::optional<Point> PetPanel::wallOrigin(WallSide side) const {
  const std::optional<Rect> screen = currentScreen();
  if (!screen) {
    return std::nullopt;
  }
  const Rect stage = catView_->stageRect();
  const double inset = services_.sprites.peekWallInset(ClipNames::peekRight) + 1;
  // The stage is pushed past the screen edge by the inset. With a stage from 28 to 245, a screen
  // from 0 to 1920 and an inset of 11, the right origin is 1686, putting the stage's edge at 1931.
  // The left origin is -39, putting it at -11. The right-hand clip's inset serves both sides.
  const double x = side == WallSide::right ? screen->maxX() - stage.maxX() + inset
                                           : screen->minX() - stage.minX() - inset;
  return Point{x, origin().y};
}

void PetPanel::slideToWall(WallSide side, bool walk) {
  const std::optional<Point> target = wallOrigin(side);
  if (!target) {
    return;
  }
  const double duration =
      walk ? std::max(kWalkShare * services_.sprites.duration(ClipNames::walkOutRight),
                      kShortestWalkSlide)
           : kSlideSeconds;
  slideWindow(*target, duration);
}

void PetPanel::slideWindow(Point target, double duration) {
  // Each step is computed from this fixed start and not from the last position, so rounding by the
  // desktop does not add up.
  const Point start = origin();
  slide_.start(
      services_.loop, duration,
      [this, start, target](double progress) {
        const double eased = easeInOut(progress);
        setOrigin({start.x + (target.x - start.x) * eased, start.y + (target.y - start.y) * eased});
        reportCenter();
      },
      [this, target] {
        // Set once more without arithmetic, since start + (target - start) can miss the target by
        // a rounding error.
        setOrigin(target);
        reportCenter();
      });
}

void PetPanel::checkEdgeOcclusionAfterDrag() {
  const std::shared_ptr<PetController> pet = controller_.lock();
  if (!pet || pet->isWallHidden()) {
    return;
  }
  const std::optional<Rect> screen = currentScreen();
  if (!screen) {
    return;
  }
  const Rect content = catView_->catContentRectInWindow();
  const double originX = origin().x;
  // Measured on the cat's visible part, not the window: an origin of 1750 with content up to 230
  // reaches 1980, which is 60 past a screen ending at 1920. The right side is tested first, so it
  // wins if both stick out.
  if (originX + content.maxX() - screen->maxX() >= kOcclusionThreshold) {
    pet->hideToWall(WallSide::right, false);
  } else if (screen->minX() - (originX + content.minX()) >= kOcclusionThreshold) {
    pet->hideToWall(WallSide::left, false);
  }
}

}  // namespace KivoApp
