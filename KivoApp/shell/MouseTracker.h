// The cursor poll: every 0.05 s, whether the cursor moves or not, hands the global cursor
// position in the pet's screen points (origin at the bottom left of the primary screen, y up)
// to a callback. The application feeds it to the controller.
//
//   MouseTracker mouse(loop, desktop, [&](PetController::Point p) { pet->updateMouse(p); });
//   mouse.start();
#pragma once

#include <functional>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/view/Desktop.h"

namespace KivoApp {

// Main thread only. `loop` and `desktop` must outlive the tracker; destroying it stops the poll.
class MouseTracker {
 public:
  static constexpr double kInterval = 0.05;

  MouseTracker(MainLoop& loop, Desktop& desktop,
               std::function<void(PetController::Point)> onUpdate);
  MouseTracker(const MouseTracker&) = delete;
  MouseTracker& operator=(const MouseTracker&) = delete;

  // (Re)starts the poll; the first reading comes kInterval from now.
  void start();
  void stop();
  bool running() const { return timer_.scheduled(); }

 private:
  void schedule();
  void fire();

  MainLoop& loop_;
  Desktop& desktop_;
  std::function<void(PetController::Point)> onUpdate_;
  Timer timer_;
};

}  // namespace KivoApp
