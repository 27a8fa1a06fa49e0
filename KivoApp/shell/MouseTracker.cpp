#include "KivoApp/shell/MouseTracker.h"

#include <utility>

#include "KivoApp/view/ScreenSpace.h"

namespace KivoApp {

MouseTracker::MouseTracker(MainLoop& loop, Desktop& desktop,
                           std::function<void(PetController::Point)> onUpdate)
    : loop_(loop), desktop_(desktop), onUpdate_(std::move(onUpdate)) {}

void MouseTracker::start() {
  timer_.cancel();
  schedule();
}

void MouseTracker::stop() {
  timer_.cancel();
}

void MouseTracker::schedule() {
  // The timer is cancelled with the tracker, so the callback never outlives it.
  timer_ = loop_.after(kInterval, [this] { fire(); });
}

void MouseTracker::fire() {
  schedule();
  // The screens are read every time: the primary screen, and so the flip, may change.
  const Point cursor = ScreenSpace(desktop_.screens()).fromQt(desktop_.pointerPosition());
  onUpdate_({.x = cursor.x, .y = cursor.y});
}

}  // namespace KivoApp
