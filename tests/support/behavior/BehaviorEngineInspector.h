// Access for tests to the engine's private fields (slots, queue, timers, fatigue) and to its
// choosers, so scenario tests and the soak test can assert them without widening the engine's
// interface.
//
//   KivoApp::BehaviorEngineInspector inspect(engine);
//   EXPECT_EQ(inspect.actionQueue().size(), 3u);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KivoApp/behavior/BehaviorEngine.h"

namespace KivoApp {

// Forwards each call to the engine's own field or method and keeps no copy of its state. It works
// only while BehaviorEngine names this class as a friend, and a renamed engine field has to be
// renamed here too. Getters that return a reference show the live field, so a test that compares
// before and after a tick must copy the value first.
class BehaviorEngineInspector {
 public:
  using TimePoint = BehaviorEngine::TimePoint;

  explicit BehaviorEngineInspector(BehaviorEngine& engine) : engine_(engine) {}

  bool clickLocked() const { return engine_.clickLocked_; }
  const std::string& busyVariant() const { return engine_.busyVariant_; }
  const std::optional<std::string>& fishCurrentVariant() const {
    return engine_.fishCurrentVariant_;
  }
  const std::optional<std::string>& systemActivityVariant() const {
    return engine_.systemActivityVariant_;
  }
  const std::optional<BehaviorEngine::PendingState>& pendingState() const {
    return engine_.pendingState_;
  }
  const std::optional<BehaviorEngine::QueuedAction>& pendingUserAction() const {
    return engine_.pendingUserAction_;
  }
  const std::optional<std::string>& persistentActionId() const {
    return engine_.persistentActionId_;
  }
  const std::optional<std::string>& rememberedIdleStateId() const {
    return engine_.rememberedIdleStateId_;
  }
  // Asks the runner at the moment of the call; there is no stored flag that could lag behind it.
  bool runnerBusy() const { return engine_.runner_.isRunning(); }
  const std::optional<std::string>& singleClip() const { return engine_.singleClip_; }
  const std::optional<TimePoint>& nextIdleActionAt() const { return engine_.nextIdleActionAt_; }
  const std::optional<TimePoint>& nextLookAt() const { return engine_.nextLookAt_; }
  const std::optional<TimePoint>& nearSince() const { return engine_.nearSince_; }
  // A plain time and not an optional, unlike its neighbours: there is no unset state to test for.
  TimePoint nextReactAt() const { return engine_.nextReactAt_; }
  const std::optional<TimePoint>& napWakeAt() const { return engine_.napWakeAt_; }
  const std::optional<TimePoint>& sleepStartedAt() const { return engine_.sleepStartedAt_; }
  double fatigue() const { return engine_.fatigue_; }
  // Goes through the engine's method, while fatigue() reads the field directly.
  double fatigueSlow() const { return engine_.fatigueSlow(); }
  const std::optional<std::string>& lastLookDir() const { return engine_.lastLookDir_; }
  int64_t sameLookCount() const { return engine_.sameLookCount_; }
  bool awayForcedDone() const { return engine_.awayForcedDone_; }
  bool awayRestDone() const { return engine_.awayRestDone_; }
  bool autoSleeping() const { return engine_.autoSleeping_; }
  const std::vector<BehaviorEngine::QueuedAction>& actionQueue() const {
    return engine_.actionQueue_;
  }
  TimePoint neutralUntil() const { return engine_.neutralUntil_; }
  bool isPlayingNormalAction() const { return engine_.isPlayingNormalAction(); }

  // The choosers; each draws from the engine's random source like the tick does.
  std::optional<std::string> reactActionForCursor() { return engine_.reactActionForCursor(); }
  // The choosers are not const, since calling one uses up random draws. In a test with a fixed
  // random sequence, an extra call here shifts what later ticks choose.
  std::optional<std::string> lookActionForCursor() { return engine_.lookActionForCursor(); }
  std::optional<std::string> pickNonLookAction() { return engine_.pickNonLookAction(); }
  std::optional<std::string> pickIdleActivity() { return engine_.pickIdleActivity(); }
  std::optional<std::string> pickRestVariant() { return engine_.pickRestVariant(); }
  // Ids of the autonomy pool, in pool order.
  std::vector<std::string> autonomyPoolIds() {
    std::vector<std::string> ids;
    // The pool holds pointers to actions. Copying the ids gives the test strings that stay valid
    // whatever the engine does next.
    for (const ActionDef* action : engine_.autonomyPool()) {
      ids.push_back(action->id);
    }
    return ids;
  }

 private:
  // Not owned: the engine must outlive the inspector and the references it hands out.
  BehaviorEngine& engine_;
};

}  // namespace KivoApp
