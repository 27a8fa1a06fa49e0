#include "KivoApp/shell/MouseTracker.h"

#include <algorithm>
#include <utility>

#include "KivoApp/view/ScreenSpace.h"

namespace KivoApp {
MouseTracker::MouseTracker(MainLoop& loop, Desktop& desktop,
                           std::function<void(PetController::Point)> onUpdate)
    : loop_(loop), desktop_(desktop), onUpdate_(std::move(onUpdate)) {}

void MouseTracker::start() {
  stop();
  running_ = true;
  polls_.start(loop_.now());
  lastPoll_ = 0;
  refresh_ = true;
  schedule(1);
}

void MouseTracker::stop() {
  running_ = false;
  timer_.cancel();
  pointerWait_.cancel();
}

void MouseTracker::refresh() {
  if (!running_) {
    return;
  }
  refresh_ = true;
  const int64_t next = std::max(lastPoll_ + 1, polls_.firstFrom(loop_.now()));
  if (!(timer_.scheduled() && scheduledPoll_ > lastPoll_ && scheduledPoll_ <= next)) {
    schedule(next);
  }
}

void MouseTracker::schedule(int64_t index) {
  scheduledPoll_ = index;
  // The timer is cancelled with the tracker, so the callback never outlives it.
  timer_ = polls_.schedule(
      loop_, index, [this](int64_t due) { poll(due); }, kSlack);
}

void MouseTracker::poll(int64_t index) {
  lastPoll_ = index;
  // A pointer whose wait is still open has not moved since it was handed over: it is not asked,
  // and the wait stays.
  if (pointerWait_.scheduled() && handedOver_) {
    if (std::exchange(refresh_, false)) {
      handOver(*handedOver_);
    }
    return;
  }
  // The answer asked ahead at the reading before (this poll's, 0.05 s ago, or a frame tick's
  // since): the poll never waits for the X server.
  const QPointF pointer = desktop_.recentPointerPosition();
  const bool moved = handedOver_ != pointer;
  const bool refreshed = std::exchange(refresh_, false);
  if (moved || refreshed) {
    handOver(pointer);
  }
  if (moved) {
    schedule(index + 1);  // still moving, perhaps
    return;
  }
  // Still: sleep until the pointer moves; a move just before the wait has no event of its own.
  pointerWait_ = desktop_.whenPointerMoves([this] { refresh(); });
  if (desktop_.pointerPosition() != pointer) {
    schedule(index + 1);
  }
}

void MouseTracker::handOver(QPointF pointer) {
  handedOver_ = pointer;
  // The screens are read every time: the primary screen, and so the flip, may change.
  const Point cursor = ScreenSpace(desktop_.screens()).fromQt(pointer);
  onUpdate_({.x = cursor.x, .y = cursor.y});
}

}  // namespace KivoApp
