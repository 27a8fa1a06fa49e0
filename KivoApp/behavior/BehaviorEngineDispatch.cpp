// BehaviorEngine: named action requests with their gates, the priority slot and the queue, the
// start and end of an action clip, the direct resets and the launch and quit clips.
#include <algorithm>
#include <string>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/BehaviorEngineLines.h"
#include "KivoApp/model/AsciiText.h"
#include "KivoApp/model/ClipNames.h"

namespace KivoApp {

void BehaviorEngine::requestPlayAction(const std::string& name, bool lockClick,
                                       bool userInitiated) {
  const std::string n = asciiLowercase(name);
  if (n == "wake") {
    if (posture_ == Posture::sleeping) {
      requestWakeUp();
    }
    return;
  }
  // These words act before the gates below, so they end a running session at once, whoever asked.
  if (n == "sit" || n == "idle" || n == "stand_sit") {
    returnToIdleStanding();
    return;
  }
  if (n == "emote") {
    // Sends the clip name through the same gates, so an uncatalogued clip is dropped.
    // ClipNames::emote must not itself be the word "emote", or this call would never end.
    requestPlayAction(std::string(ClipNames::emote), lockClick, userInitiated);
    return;
  }
  if (!present(n)) {
    return;
  }
  if (userInitiated) {
    handleUserAction(n, lockClick);
    return;
  }
  // Autonomous requests are dropped during sessions rather than queued, so no backlog plays when
  // the session ends.
  if (posture_ == Posture::working || posture_ == Posture::sleeping ||
      phase_ == LoopPhase::persistent || isPlaying_) {
    return;
  }
  // The neutral gap holds back autonomous clips only; user actions have already branched off
  // above. A request at exactly neutralUntil_ may start.
  if (canStartAction(lockClick) && !(loop_.now() < neutralUntil_)) {
    startActionNow(n, lockClick);
  } else {
    enqueueAction(n, lockClick);
  }
}

void BehaviorEngine::handleUserAction(const std::string& name, bool lockClick) {
  // The slot holds one action, so a newer request replaces an older one, and it also displaces a
  // waiting session request.
  const auto store = [&] {
    pendingUserAction_ = QueuedAction{name, lockClick};
    pendingState_.reset();
  };
  // Tested first so that an exit already under way is not started a second time.
  if (isExiting_) {
    store();
    log_.info(BehaviorEngineLines::userActionDeferred(name));
    return;
  }
  // The action is stored after the exit has begun, so whatever that call does to the slots, this
  // request is in them afterwards.
  if (beginExitForUserAction()) {
    store();
    log_.info(BehaviorEngineLines::userActionExitsFirst(name));
    return;
  }
  if (phase_ == LoopPhase::action && runner_.isRunning()) {
    store();
    log_.info(BehaviorEngineLines::userActionQueued(name));
    return;
  }
  // Reached when no action clip is running and no session needs an exit. The slot is emptied so
  // that an older stored action does not play after this one.
  runner_.cancel();
  singleClip_.reset();
  pendingUserAction_.reset();
  log_.info(BehaviorEngineLines::userActionPlaysNow(name));
  startActionNow(name, lockClick);
}

// Begins leaving one state per call, the wall first, so a hidden cat that is also asleep comes out
// before it is woken. True tells the caller to wait instead of playing now.
bool BehaviorEngine::beginExitForUserAction() {
  if (wallHidden_) {
    requestComeOut();
  } else if (posture_ == Posture::sleeping) {
    requestWakeUp();
  } else if (fishSession_) {
    requestStopFish();
  } else if (systemActivityId_) {
    requestStopActivity();
  } else if (posture_ == Posture::working) {
    requestStopWork();
  } else if (isPlaying_) {
    requestStopPlay();
  } else if (phase_ == LoopPhase::persistent) {
    // A persistent action has no exit request of its own here, so the cat returns to idle at once.
    persistentActionId_.reset();
    sleepStartedAt_.reset();
    finishActionReturnToIdle();
  } else {
    return false;
  }
  return true;
}

// The click lock refuses only another locking request; an unlocked one is judged by phase and
// posture alone.
bool BehaviorEngine::canStartAction(bool lockClick) const {
  return !(lockClick && clickLocked_) && phase_ != LoopPhase::persistent &&
         !(phase_ == LoopPhase::action && runner_.isRunning()) && posture_ != Posture::working &&
         posture_ != Posture::sleeping;
}

void BehaviorEngine::enqueueAction(const std::string& name, bool lockClick) {
  // Only the last entry is compared: a, b, a fills three places, while a, a takes one. When the
  // queue is full the new request is dropped and the older ones stay.
  if (!actionQueue_.empty() && actionQueue_.back().name == name) {
    return;
  }
  if (static_cast<int64_t>(actionQueue_.size()) >= maxQueue) {
    log_.info(BehaviorEngineLines::actionQueueFull(name));
    return;
  }
  actionQueue_.push_back(QueuedAction{name, lockClick});
  log_.info(BehaviorEngineLines::actionEnqueued(name, actionQueue_.size()));
}

void BehaviorEngine::startActionNow(const std::string& name, bool lockClick) {
  if (lockClick) {
    if (clickLocked_) {
      return;
    }
    clickLocked_ = true;
  }
  if (fatigueOn()) {
    // Fatigue is charged when a clip starts, sticky ones included, and is capped: 0.95 plus 0.1
    // gives 1.
    fatigue_ = std::min(fatigue_ + config_.profile.activityRhythm->fatigue->perAction(), 1.0);
  }
  // Must run before phase_ changes below, since only the idle phase has a state worth returning
  // to.
  if (phase_ == LoopPhase::idle) {
    rememberedIdleStateId_ = idleStateId_;
  }
  phase_ = LoopPhase::action;
  activeAnimation_ = name;
  emoteUnlessBusy();
  notifyChanged();
  // A sticky clip starts no sequence, so no completion handler would release the lock or leave the
  // action phase; both happen here, and the clip's name stays active.
  if (sprites_.meta(name).sticky) {
    if (lockClick) {
      clickLocked_ = false;
    }
    phase_ = LoopPhase::idle;
    return;
  }
  playSingleClip(name, lockClick);
}

void BehaviorEngine::playSingleClip(const std::string& name, bool lockClick) {
  singleClip_ = name;
  activeAnimation_ = name;
  notifyChanged();
  // The handler owns a copy of the name and acts only while singleClip_ still holds it, so
  // clearing or replacing singleClip_ disarms it. It releases the click lock only if this clip
  // took it.
  runner_.startSingle(name, standardClipHandler(), [this, name, lockClick] {
    if (singleClip_ != name) {
      return;
    }
    singleClip_.reset();
    if (lockClick) {
      clickLocked_ = false;
    }
    finishActionReturnToIdle();
  });
}

void BehaviorEngine::finishActionReturnToIdle() {
  isExiting_ = false;
  phase_ = LoopPhase::idle;
  activeAnimation_.clear();
  // The memory is used once and then cleared, so the next action saves its own. A posture text
  // that does not parse counts as standing.
  if (rememberedIdleStateId_) {
    idleStateId_ = *rememberedIdleStateId_;
    if (const auto state = config_.idleState(idleStateId_)) {
      posture_ = fromString<Posture>(state->posture).value_or(Posture::standing);
    }
    rememberedIdleStateId_.reset();
  } else {
    posture_ = Posture::standing;
    idleStateId_ = config_.profile.defaultIdle;
  }
  if (!inputs.hasTask && !inputs.hasBubble && inputs.petState != PetState::lookingAtCursor) {
    inputs.petState = PetState::idle;
  }
  // A neutralGap of 2 keeps autonomous clips waiting for 2 s from now. The next idle activity is
  // scheduled separately.
  neutralUntil_ = later(config_.profile.neutralGap());
  scheduleIdleAction();
  notifyChanged();
}

// The session flags of the cancelled sequence go with it (else an exit flag or a play session
// would outlive it for good); slots, queue and neutral gap stay.
void BehaviorEngine::returnToIdleStanding() {
  interruptSequence();
  phase_ = LoopPhase::idle;
  posture_ = Posture::standing;
  idleStateId_ = config_.profile.defaultIdle;
  activeAnimation_.clear();
  persistentActionId_.reset();
  setIdleUnlessOccupied();
  notifyChanged();
}

void BehaviorEngine::playIntro() {
  const std::string clip(ClipNames::portalIn);
  if (!present(clip)) {
    return;
  }
  interruptSequence();
  singleClip_.reset();
  phase_ = LoopPhase::action;
  posture_ = Posture::standing;
  // Set even while a task is active, unlike emoteUnlessBusy().
  inputs.petState = PetState::emoting;
  log_.info(BehaviorEngineLines::introPlays());
  playSingleClip(clip, false);
  notifyChanged();
}

void BehaviorEngine::playFarewell() {
  const std::string clip(ClipNames::portalOut);
  if (!present(clip)) {
    return;
  }
  // cancelAll() also empties the slots and the queue, so nothing is left to follow the quit clip.
  // It resets isExiting_ too, so the flag must be set after it.
  cancelAll();
  isExiting_ = true;
  posture_ = Posture::standing;
  phase_ = LoopPhase::action;
  inputs.petState = PetState::emoting;
  activeAnimation_ = clip;
  log_.info(BehaviorEngineLines::farewellPlays());
  // The completion only notifies and never returns to idle, so isExiting_ stays true and later
  // user actions are stored, not played.
  runner_.startSingle(clip, standardClipHandler(), [this] { notifyChanged(); });
  notifyChanged();
}

// Goes further than interruptSequence(): it also ends a wall hide and drops waiting requests. It
// leaves posture_ alone and reports nothing, so the caller does both.
void BehaviorEngine::cancelAll() {
  runner_.cancel();
  singleClip_.reset();
  clickLocked_ = false;
  activeAnimation_.clear();
  phase_ = LoopPhase::idle;
  persistentActionId_.reset();
  isPlaying_ = false;
  fishSession_ = false;
  fishCurrentVariant_.reset();
  systemActivityId_.reset();
  systemActivityVariant_.reset();
  pendingState_.reset();
  pendingUserAction_.reset();
  isExiting_ = false;
  autoSleeping_ = false;
  wallHidden_ = false;
  mirrored_ = false;
  actionQueue_.clear();
}

}  // namespace KivoApp
