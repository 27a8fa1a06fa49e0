// Access for tests to the controller's private engine and tasks, so command tests can check
// what reached the engine without widening the controller's interface.
//
//   KivoApp::PetControllerInspector inspect(*pet);
//   EXPECT_EQ(inspect.engine().posture(), KivoApp::Posture::working);
#pragma once

#include <cstddef>

#include "KivoApp/behavior/PetController.h"

namespace KivoApp {

class PetControllerInspector {
 public:
  explicit PetControllerInspector(PetController& controller) : controller_(controller) {}

  BehaviorEngine& engine() { return controller_.engine_; }
  // The live snapshot, for view tests that draw a state without driving the engine there.
  PetSnapshot& snapshot() { return controller_.snapshot_; }
  bool bubbleEndScheduled() const { return controller_.sayTask_.scheduled(); }
  std::size_t pendingSettles() const { return controller_.settleTasks_.size(); }
  // The attached window, null without one.
  const PetWindow* window() const { return controller_.window_; }

 private:
  PetController& controller_;
};

}  // namespace KivoApp
