// The cursor poll: hands the global cursor position in the pet's screen points (origin at the
// bottom left of the primary screen, y up) to a callback, at the poll times 0.05 s apart, each
// run within kSlack after its time along with a wake-up the main thread makes anyway. A poll
// time runs only while the cursor moves or after refresh(): a still cursor, already handed over,
// costs nothing. The application feeds it to the controller.
//
//   MouseTracker mouse(loop, desktop, [&](PetController::Point p) { pet->updateMouse(p); });
//   mouse.start();
//   Subscription refresh = pet->addChangeListener([&](const PetSnapshot&) { mouse.refresh(); });
#pragma once

#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/TickGrid.h"
#include "KivoApp/view/Desktop.h"

namespace KivoApp {

// Main thread only. `loop` and `desktop` must outlive the tracker; destroying it stops the poll.
class MouseTracker {
 public:
  static constexpr double kInterval = 0.05;
  // How long a poll may wait past its time for another wake-up (the pet's ticks, a frame, input)
  // to run with, instead of waking the main thread for itself: half the interval.
  static constexpr double kSlack = kInterval / 2;

  MouseTracker(MainLoop& loop, Desktop& desktop,
               std::function<void(PetController::Point)> onUpdate);
  MouseTracker(const MouseTracker&) = delete;
  MouseTracker& operator=(const MouseTracker&) = delete;

  // (Re)starts the poll; the first reading, handed over whatever it is, comes kInterval from
  // now. Later poll times follow every kInterval after it; each hands over a cursor that moved.
  void start();
  void stop();
  bool running() const { return running_; }
  // What the callback does with a reading changed (the pet moved or changed state): the next
  // poll time hands the cursor over even when it has not moved.
  void refresh();

 private:
  void schedule(int64_t index);
  void poll(int64_t index);
  void handOver(QPointF pointer);

  MainLoop& loop_;
  Desktop& desktop_;
  std::function<void(PetController::Point)> onUpdate_;
  bool running_ = false;
  Timer timer_;
  Timer pointerWait_;
  TickGrid polls_{TickGrid::periodOf(kInterval)};
  int64_t lastPoll_ = 0;
  int64_t scheduledPoll_ = 0;
  std::optional<QPointF> handedOver_;  // the pointer the last reading handed over
  bool refresh_ = true;
};

}  // namespace KivoApp
