// BehaviorEngine: lie rest and the swaps to sit and to stand, each played from its configured
// action with its hold settings, or from a built-in fallback list.
#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/BehaviorEngineLines.h"
#include "KivoApp/model/ClipNames.h"

namespace KivoApp {

namespace {
// These ids are looked up in config_. An action configured under one of them replaces the built-in
// fallback of that request.
const std::string kLieRestId = "lierest";
const std::string kSwapToSitId = "swaptosit";
const std::string kSwapToStandId = "swaptostand";
// Needed by the fallbacks alone; a configured action names its idle state through holdIdle.
const std::string kSitIdleState = "sit";

// The action's `sequence` (an empty one included), else its `clip` alone, else nothing.
std::vector<SequenceStep> stepsOf(const ActionDef& action) {
  // An empty sequence still wins over a clip, so such an action plays no steps even if it also
  // names one.
  if (action.sequence) {
    return SequenceStep::from(*action.sequence);
  }
  if (action.clip) {
    return {SequenceStep{.clip = *action.clip}};
  }
  return {};
}
}  // namespace

// Leaves posture_ alone at the start, unlike the two swaps: the posture changes only when the
// steps end and applyHold finds a holdPosture.
void BehaviorEngine::requestLieRest() {
  const auto action = config_.action(kLieRestId);
  if (!action) {
    fallbackLieRest();
    return;
  }
  if (!canStartAction(false)) {
    return;
  }
  interruptSequence();
  // Comes before the steps start because applyHold may overwrite idleStateId_ at their end.
  rememberIdleState();
  phase_ = LoopPhase::action;
  emoteUnlessBusy();
  // The end callback owns a copy of the action, since the local one is gone by the time the steps
  // finish.
  startSteps(stepsOf(*action), standardClipHandler(),
             [this, hold = ActionDef(*action)] { applyHold(hold); });
}

void BehaviorEngine::requestSwapToSit() {
  if (posture_ != Posture::standing) {
    log_.info(BehaviorEngineLines::swapToSitRefused());
    return;
  }
  const auto action = config_.action(kSwapToSitId);
  if (!action) {
    fallbackSwapToSit();
    return;
  }
  interruptSequence();  // the swap interrupts whatever plays
  rememberIdleState();
  // Set before the clip plays, so a second swap to sit during the transition is refused by the
  // check at the top.
  posture_ = Posture::sitting;
  phase_ = LoopPhase::action;
  emoteUnlessBusy();
  startSteps(stepsOf(*action), standardClipHandler(),
             [this, hold = ActionDef(*action)] { applyHold(hold); });
}

// The mirror of the swap to sit, except that it ends in finishActionReturnToIdle; the hold
// settings of this action are not read.
void BehaviorEngine::requestSwapToStand() {
  if (posture_ != Posture::sitting) {
    log_.info(BehaviorEngineLines::swapToStandRefused());
    return;
  }
  const auto action = config_.action(kSwapToStandId);
  if (!action) {
    fallbackSwapToStand();
    return;
  }
  interruptSequence();
  posture_ = Posture::standing;
  phase_ = LoopPhase::action;
  emoteUnlessBusy();
  startSteps(stepsOf(*action), standardClipHandler(), [this] { finishActionReturnToIdle(); });
}

// Settles the engine in the pose an action ends in. A missing holdIdle or holdPosture keeps the
// current value, but a missing holdAction clears the active animation.
void BehaviorEngine::applyHold(const ActionDef& from) {
  activeAnimation_ = from.holdAction.value_or("");
  phase_ = LoopPhase::idle;
  if (from.holdIdle) {
    idleStateId_ = *from.holdIdle;
  }
  if (from.holdPosture) {
    // A word that names no posture also keeps the current one.
    posture_ = fromString<Posture>(*from.holdPosture).value_or(posture_);
  }
  setIdleUnlessOccupied();
  // The neutral gap starts now, at the end of the action, and not when it was requested.
  neutralUntil_ = later(config_.profile.neutralGap());
  scheduleIdleAction();
  notifyChanged();
}

void BehaviorEngine::fallbackLieRest() {
  // Tested before anything is interrupted, so without the clip whatever is playing goes on
  // undisturbed.
  if (!present(ClipNames::lie)) {
    return;
  }
  interruptSequence();
  phase_ = LoopPhase::action;
  emoteUnlessBusy();
  startSteps({SequenceStep{.clip = std::string(ClipNames::lie), .postPause = kLiePostPause},
              SequenceStep{.clip = std::string(ClipNames::restEnter)}},
             standardClipHandler(), [this] {
               // The built-in counterpart of applyHold: the cat finishes sitting, with the sit
               // idle state and the sit rest clip as its animation.
               posture_ = Posture::sitting;
               idleStateId_ = kSitIdleState;
               activeAnimation_ = ClipNames::sitRest;
               phase_ = LoopPhase::idle;
               inputs.petState = PetState::idle;
               notifyChanged();
             });
}

void BehaviorEngine::fallbackSwapToSit() {
  if (!present(ClipNames::swapSit)) {
    return;
  }
  interruptSequence();
  posture_ = Posture::sitting;
  phase_ = LoopPhase::action;
  startSteps({SequenceStep{.clip = std::string(ClipNames::swapSit)}}, standardClipHandler(),
             [this] {
               // The idle state follows only after the clip, although posture_ has been sitting
               // since the start.
               idleStateId_ = kSitIdleState;
               activeAnimation_ = ClipNames::sitRest;
               phase_ = LoopPhase::idle;
               notifyChanged();
             });
}

// Needs no end state of its own, because finishActionReturnToIdle ends it just as it does the
// configured swap.
void BehaviorEngine::fallbackSwapToStand() {
  if (!present(ClipNames::swapStand)) {
    return;
  }
  interruptSequence();
  posture_ = Posture::standing;
  phase_ = LoopPhase::action;
  startSteps({SequenceStep{.clip = std::string(ClipNames::swapStand)}}, standardClipHandler(),
             [this] { finishActionReturnToIdle(); });
}

}  // namespace KivoApp
