// BehaviorEngine: rest and sleep (configured or built in), waking with an exit sequence, and the
// work session with its variants and "done" clip.
#include <algorithm>
#include <cmath>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/BehaviorEngineLines.h"
#include "KivoApp/model/ClipNames.h"

namespace KivoApp {

namespace {
// The one rest id with a built-in fallback; any other needs a configured sequence.
const std::string kSleepId = "sleep";
const std::string kWorkId = "work";
// Used when the profile lists no busy variants or an empty list.
const std::string kDefaultBusyVariant = "write";

// A star-notation step text without its persistence marker.
std::string withoutStar(const std::string& entry) {
  // Removes a single trailing star: "write*" becomes "write", and an empty text comes back
  // unchanged.
  return entry.ends_with('*') ? entry.substr(0, entry.size() - 1) : entry;
}
}  // namespace

// Passes false for autonomous, so this sleep can be queued behind a running action.
void BehaviorEngine::requestSleep(std::optional<double> autoWakeAfter) {
  requestRest(kSleepId, autoWakeAfter, false);
}

// Starts a rest from its configured sequence, or from the built-in clips for plain sleep. The
// state is set before the steps start, so the engine already counts as sleeping while the enter
// clip plays.
void BehaviorEngine::requestRest(const std::string& id, std::optional<double> autoWakeAfter,
                                 bool autonomous) {
  if (posture_ == Posture::sleeping) {
    log_.info(BehaviorEngineLines::alreadyResting());
    return;
  }
  // Only a requested rest waits for the current action; an autonomous one goes straight on.
  if (!autonomous && isPlayingNormalAction()) {
    pendingState_ = PendingRest{id};
    log_.info(BehaviorEngineLines::restQueued(id));
    return;
  }
  autoSleeping_ = autonomous;
  // A wake time that is not a number or infinite would never come: it counts as none.
  if (autoWakeAfter && !std::isfinite(*autoWakeAfter)) {
    autoWakeAfter.reset();
  }
  const auto definition = config_.action(id);
  if (!definition || !definition->sequence) {
    // Any other id without a sequence ends here, with posture and current animation unchanged.
    if (id == kSleepId) {
      fallbackSleep(autoWakeAfter);
    }
    return;
  }
  beginSession(QueueOnStart::clear);
  posture_ = Posture::sleeping;
  inputs.petState = PetState::sleeping;
  phase_ = LoopPhase::persistent;
  persistentActionId_ = id;
  sleepStartedAt_ = loop_.now();
  // Cleared first so that a wake time from an earlier nap can't end this one.
  napWakeAt_.reset();
  if (autoWakeAfter) {
    // Short, zero and negative times are raised to kMinimumNapSeconds, so the cat never wakes the
    // moment it lies down.
    napWakeAt_ = later(std::max(*autoWakeAfter, kMinimumNapSeconds));
  }
  std::vector<SequenceStep> steps = SequenceStep::from(*definition->sequence);
  if (steps.empty()) {
    // No clip will report the posture change, so report it here.
    notifyChanged();
    return;
  }
  log_.info(BehaviorEngineLines::restEnters(id));
  startSteps(std::move(steps), standardClipHandler(), [this] { standardEnd(); });
}

// Answers without changing any state whether requestRest has something to work with. A configured
// sequence is enough; the built-in sleep needs both of its clips.
bool BehaviorEngine::restCanStart(const std::string& id) {
  const auto definition = config_.action(id);
  if (definition && definition->sequence) {
    return true;
  }
  return id == kSleepId && present(ClipNames::sleepEnter) && present(ClipNames::sleepLoop);
}

// Expects a wake time that is finite or absent, which requestRest has already ensured. Both clips
// are checked before the interruption, so a missing one leaves the current animation running.
void BehaviorEngine::fallbackSleep(std::optional<double> autoWakeAfter) {
  if (!present(ClipNames::sleepEnter) || !present(ClipNames::sleepLoop)) {
    return;
  }
  interruptSequence();
  posture_ = Posture::sleeping;
  inputs.petState = PetState::sleeping;
  phase_ = LoopPhase::persistent;
  persistentActionId_ = kSleepId;
  sleepStartedAt_ = loop_.now();
  napWakeAt_.reset();
  if (autoWakeAfter) {
    napWakeAt_ = later(std::max(*autoWakeAfter, kMinimumNapSeconds));
  }
  // The enter clip leads into the loop, which is marked to persist; requestWakeUp later cancels
  // the runner to get out of it.
  startSteps({SequenceStep{.clip = std::string(ClipNames::sleepEnter)},
              SequenceStep{.clip = std::string(ClipNames::sleepLoop), .persist = true}},
             standardClipHandler(), [this] { standardEnd(); });
}

// Without a configured list plain sleep is the sole candidate, whereas a configured but empty list
// yields nothing.
std::optional<std::string> BehaviorEngine::pickRestVariant() {
  const auto& configured = config_.profile.restVariants;
  const std::vector<std::string> candidates =
      configured ? *configured : std::vector<std::string>{kSleepId};
  std::vector<std::string> usable;
  for (const std::string& candidate : candidates) {
    const auto definition = config_.action(candidate);
    if (definition && definition->sequence && !definition->sequence->empty()) {
      // Just the first clip is tested. A sleep action with a sequence whose first clip is missing
      // is dropped here and doesn't get the built-in check below.
      if (present(definition->sequence->front().clip)) {
        usable.push_back(candidate);
      }
    } else if (candidate == kSleepId && present(ClipNames::sleepEnter)) {
      usable.push_back(candidate);
    }
  }
  if (usable.empty()) {
    return std::nullopt;
  }
  return usable[random_.index(usable.size())];
}

// Ends a rest by playing its exit sequence, or by standing up at once if there is none. During the
// exit posture_ stays sleeping, so requestRest and requestWork keep declining until finishWake.
void BehaviorEngine::requestWakeUp() {
  if (posture_ != Posture::sleeping) {
    return;
  }
  runner_.cancel();
  napWakeAt_.reset();
  sleepStartedAt_.reset();
  autoSleeping_ = false;
  clickLocked_ = false;
  // Read before persistentActionId_ is cleared, because it selects whose exit sequence plays.
  const std::string id = persistentActionId_.value_or(kSleepId);
  log_.info(BehaviorEngineLines::wakeFromRest(id));
  const auto definition = config_.action(id);
  if (definition && definition->exitSequence && !definition->exitSequence->empty()) {
    inputs.petState = PetState::emoting;
    phase_ = LoopPhase::action;
    isExiting_ = true;
    startSteps(SequenceStep::from(*definition->exitSequence), standardClipHandler(),
               [this] { finishWake(); });
    return;
  }
  // With no exit to play, the standing state has to be set and reported right here.
  isExiting_ = false;
  posture_ = Posture::standing;
  idleStateId_ = config_.profile.defaultIdle;
  activeAnimation_.clear();
  inputs.petState = PetState::idle;
  phase_ = LoopPhase::idle;
  persistentActionId_.reset();
  notifyChanged();
}

// Posture and idle state must be in place before finishActionReturnToIdle, so that the return to
// idle starts from standing.
void BehaviorEngine::finishWake() {
  posture_ = Posture::standing;
  idleStateId_ = config_.profile.defaultIdle;
  persistentActionId_.reset();
  finishActionReturnToIdle();
}

// Declines during work, sleep, fish or play, and waits behind a normal action. An unusable variant
// is replaced once: with busy variants {"type", "write"} only "type" is tried, and if that fails
// too, no work starts.
void BehaviorEngine::requestWork(const std::string& variant) {
  if (posture_ == Posture::working || posture_ == Posture::sleeping || fishSession_ || isPlaying_) {
    return;
  }
  if (isPlayingNormalAction()) {
    // Stores the variant as requested; its clips are checked when the request is made again.
    pendingState_ = PendingWork{variant};
    log_.info(BehaviorEngineLines::workQueued(variant));
    return;
  }
  std::string chosen = variant;
  if (!workVariantUsable(chosen)) {
    const auto& busy = config_.profile.busyVariants;
    chosen = (busy && !busy->empty()) ? busy->front() : kDefaultBusyVariant;
    if (!workVariantUsable(chosen)) {
      return;
    }
  }
  beginSession(QueueOnStart::keep);
  posture_ = Posture::working;
  // Kept for the whole session because requestStopWork derives the "done" clip from it.
  busyVariant_ = chosen;
  phase_ = LoopPhase::persistent;
  persistentActionId_ = kWorkId;
  emoteUnlessBusy();
  const auto work = config_.action(kWorkId);
  if (work && work->variants) {
    const auto entry = work->variants->find(chosen);
    if (entry != work->variants->end()) {
      log_.info(BehaviorEngineLines::workEnters(chosen));
      startSteps(SequenceStep::parse(entry->second), standardClipHandler(),
                 [this] { standardEnd(); });
      return;
    }
  }
  // Reached only if the config has no entry for the variant, in which case workVariantUsable can
  // have accepted it only for its enter and loop clips, the two played here.
  fallbackWork(chosen);
}

// A variant is usable in either of two ways: its enter and loop clips both exist, or every step of
// its configured list does.
bool BehaviorEngine::workVariantUsable(const std::string& variant) {
  if (present(ClipNames::enterOf(variant)) && present(ClipNames::loopOf(variant))) {
    return true;
  }
  const auto work = config_.action(kWorkId);
  if (!work || !work->variants) {
    return false;
  }
  const auto entry = work->variants->find(variant);
  // The empty list needs its own test, since all_of over no steps would return true.
  if (entry == work->variants->end() || entry->second.empty()) {
    return false;
  }
  // The star marks persistence and is not part of the clip name, so it is removed before the
  // lookup.
  return std::all_of(entry->second.begin(), entry->second.end(),
                     [this](const std::string& step) { return present(withoutStar(step)); });
}

void BehaviorEngine::fallbackWork(const std::string& variant) {
  posture_ = Posture::working;
  busyVariant_ = variant;
  phase_ = LoopPhase::persistent;
  emoteUnlessBusy();
  startSteps({SequenceStep{.clip = ClipNames::enterOf(variant)},
              SequenceStep{.clip = ClipNames::loopOf(variant), .persist = true}},
             standardClipHandler(), [this] { standardEnd(); });
}

// Also serves as the stop for a fish session, which is checked first and handed on.
void BehaviorEngine::requestStopWork() {
  if (fishSession_) {
    requestStopFish();
    return;
  }
  if (posture_ != Posture::working) {
    return;
  }
  // The work loop persists, so it has to be cancelled before a "done" clip can play.
  runner_.cancel();
  clickLocked_ = false;
  const std::string done = ClipNames::doneOf(busyVariant_);
  // Without the clip the cat stands up immediately instead of going through the exit phase.
  if (!present(done)) {
    standAfterWork();
    return;
  }
  emoteUnlessBusy();
  phase_ = LoopPhase::action;
  // Stays set while the "done" clip plays; standAfterWork clears it.
  isExiting_ = true;
  startSteps({SequenceStep{.clip = done}}, standardClipHandler(), [this] { standAfterWork(); });
}

// The common end of both ways out of work, with or without a "done" clip, so all work state is
// reset here.
void BehaviorEngine::standAfterWork() {
  isExiting_ = false;
  posture_ = Posture::standing;
  idleStateId_ = config_.profile.defaultIdle;
  activeAnimation_.clear();
  persistentActionId_.reset();
  phase_ = LoopPhase::idle;
  // A task can still be running after the work session ends, and the pet then shows as busy
  // instead of idle.
  inputs.petState = inputs.hasTask ? PetState::busy : PetState::idle;
  notifyChanged();
}

}  // namespace KivoApp
