// BehaviorEngine: the decision step. In a fixed order it lets fatigue recover, answers returning
// input, runs the waiting requests, honours the stops, dequeues, reacts to and looks at the
// cursor, escalates while the user is away, runs the idle cadence and ends a nap.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/BehaviorEngineLines.h"

namespace KivoApp {

namespace {
const std::string kDeepSleepId = "sleep";

double secondsBetween(BehaviorEngine::TimePoint from, BehaviorEngine::TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}
}  // namespace

bool BehaviorEngine::quiet() const {
  return phase_ == LoopPhase::idle && !runner_.isRunning() && activeAnimation_.empty();
}

bool BehaviorEngine::freeAt(TimePoint now) const {
  return quiet() && !(now < neutralUntil_) && actionQueue_.empty();
}

bool BehaviorEngine::attentive() const {
  return posture_ == Posture::standing &&
         (inputs.petState == PetState::idle || inputs.petState == PetState::lookingAtCursor);
}

bool BehaviorEngine::cursorKnown() const {
  return inputs.cursorDist < kNoCursorDistance;
}

bool BehaviorEngine::sleepsUntilInput() const {
  // Outside the idle phase a tick neither dequeues nor runs a waiting request (both need a
  // quiet cat), and its autonomous stages are skipped.
  return posture_ == Posture::sleeping && phase_ != LoopPhase::idle &&
         !(inputs.systemIdleSeconds < kReturningInputSeconds) &&
         !(napWakeAt_ && !(loop_.now() < *napWakeAt_));
}

void BehaviorEngine::tick(double seconds) {
  const TimePoint now = loop_.now();

  if (fatigueOn() && fatigue_ > 0 && std::isfinite(seconds)) {
    const double recover = config_.profile.activityRhythm->fatigue->recover();
    fatigue_ = std::max(fatigue_ - seconds * recover, 0.0);
  }

  // Input seen: end an automatic sleep that has lasted a moment, else start a new absence.
  if (inputs.systemIdleSeconds < kReturningInputSeconds) {
    if (autoSleeping_ && posture_ == Posture::sleeping && sleepStartedAt_ &&
        secondsBetween(*sleepStartedAt_, now) > kAutoRestMinimumSeconds) {
      log_.info(BehaviorEngineLines::inputWakesAutoRest(inputs.systemIdleSeconds));
      napWakeAt_.reset();
      autoSleeping_ = false;
      requestWakeUp();
      return;
    }
    awayForcedDone_ = false;
    awayRestDone_ = false;
  }

  // The waiting requests run even while the stops below hold.
  if (runPendingUserAction() || runPendingState(now)) {
    return;
  }
  if (inputs.mode == BehaviorMode::doNotDisturb || inputs.hasTask || inputs.hasBubble) {
    return;
  }
  // Only an idle cat takes the autonomous stages; a nap ends in any phase.
  if (phase_ == LoopPhase::idle) {
    if (runQueue(now) || reactToLingeringCursor(now)) {
      return;
    }
    lookAtCursor(now);
    if (escalateAbsence(now)) {
      return;
    }
    if (freeAt(now) && nextIdleActionAt_ && !(now < *nextIdleActionAt_) &&
        (inputs.petState == PetState::idle || inputs.petState == PetState::lookingAtCursor)) {
      runIdleCadence();
      scheduleIdleAction();
    }
  }
  wakeFromNap(now);
}

bool BehaviorEngine::runPendingUserAction() {
  if (!pendingUserAction_ || !quiet() || posture_ != Posture::standing || isExiting_) {
    return false;
  }
  const QueuedAction action = *std::exchange(pendingUserAction_, std::nullopt);
  log_.info(BehaviorEngineLines::runPendingUserAction(action.name));
  startActionNow(action.name, action.lockClick);
  return true;
}

bool BehaviorEngine::runPendingState(TimePoint now) {
  if (!pendingState_ || !quiet() || posture_ != Posture::standing || now < neutralUntil_) {
    return false;
  }
  const PendingState request = *std::exchange(pendingState_, std::nullopt);
  log_.info(BehaviorEngineLines::runQueuedState());
  std::visit(
      [this](const auto& entry) {
        using Entry = std::decay_t<decltype(entry)>;
        if constexpr (std::is_same_v<Entry, PendingWork>) {
          requestWork(entry.variant);
        } else if constexpr (std::is_same_v<Entry, PendingRest>) {
          requestRest(entry.variant, std::nullopt, false);
        } else if constexpr (std::is_same_v<Entry, PendingActivity>) {
          requestActivitySession(entry.id, entry.variant, entry.holdSeconds, entry.persistent);
        } else if constexpr (std::is_same_v<Entry, PendingFish>) {
          requestFish();
        } else {
          requestPlay();
        }
      },
      request);
  return true;
}

bool BehaviorEngine::runQueue(TimePoint now) {
  if (!quiet() || now < neutralUntil_ || posture_ != Posture::standing || actionQueue_.empty()) {
    return false;
  }
  const QueuedAction action = actionQueue_.front();
  actionQueue_.erase(actionQueue_.begin());
  log_.info(BehaviorEngineLines::dequeued(action.name, actionQueue_.size()));
  startActionNow(action.name, action.lockClick);
  return true;
}

bool BehaviorEngine::reactToLingeringCursor(TimePoint now) {
  if (!freeAt(now) || !attentive()) {
    return false;
  }
  const ProfileConfig& profile = config_.profile;
  if (!cursorKnown() || inputs.cursorDist > profile.reactNear()) {
    nearSince_.reset();
    return false;
  }
  if (!nearSince_) {
    nearSince_ = now;
  }
  if (secondsBetween(*nearSince_, now) < profile.reactDwellSec() || now < nextReactAt_) {
    return false;
  }
  const std::optional<std::string> reaction = reactActionForCursor();
  if (!reaction) {
    return false;
  }
  log_.info(BehaviorEngineLines::cursorReaction(*reaction, inputs.cursorDist, inputs.cursorDX,
                                                inputs.cursorDY));
  requestPlayAction(*reaction, false, false);
  const RangeDef cadence = profile.reactCadence();
  const RangeDef fallback = ProfileConfig::defaultReactCadence;
  nextReactAt_ = later(drawRange(cadence.min, cadence.max, fallback.min, fallback.max));
  nearSince_.reset();
  scheduleLookAt();
  return true;
}

void BehaviorEngine::lookAtCursor(TimePoint now) {
  if (!freeAt(now) || !attentive() || !nextLookAt_ || now < *nextLookAt_) {
    return;
  }
  const std::optional<std::string> look =
      cursorKnown() ? lookActionForCursor() : std::optional<std::string>();
  if (!look) {
    scheduleLookAt();
    return;
  }
  if (lastLookDir_ == look) {
    ++sameLookCount_;
    if (sameLookCount_ >= kSameLookLimit) {
      sameLookCount_ = 0;
      lastLookDir_.reset();
      if (const std::optional<std::string> other = pickNonLookAction()) {
        log_.info(BehaviorEngineLines::sameLookThrice(*other));
        requestPlayAction(*other, false, false);
      }
      scheduleLookAt();
      return;
    }
  } else {
    lastLookDir_ = look;
    sameLookCount_ = 1;
  }
  log_.info(BehaviorEngineLines::lookAtCursor(*look, sameLookCount_, inputs.cursorDX,
                                              inputs.cursorDY, inputs.cursorDist));
  requestPlayAction(*look, false, false);
  scheduleLookAt();
}

bool BehaviorEngine::escalateAbsence(TimePoint now) {
  if (!freeAt(now) || !attentive()) {
    return false;
  }
  const ProfileConfig& profile = config_.profile;
  const double away = inputs.systemIdleSeconds;
  double scale = 1.0;
  if (rhythmOn()) {
    // An absence that reaches no threshold at the lowest scale of the rhythm reaches none at
    // the scale of the hour: the ticks of a present user need not break the wall-clock time down.
    const double lowest = rhythm_->lowestAwayScale();
    const auto mayReach = [away, lowest](double threshold) {
      return !(threshold >= 0) || away >= lowest * threshold;
    };
    if (!mayReach(profile.awaySleepAfterSec()) &&
        (awayRestDone_ || !mayReach(profile.awayRestAfterSec())) &&
        (awayForcedDone_ || !mayReach(profile.awayForceAfterSec()))) {
      return false;
    }
    scale = rhythmPace().awayScale;
  }
  if (away >= scale * profile.awaySleepAfterSec()) {
    // Without anything to sleep in no rest starts, and the line would repeat every tick.
    if (restCanStart(kDeepSleepId)) {
      log_.info(BehaviorEngineLines::awayDeepSleep(away, scale));
    }
    requestRest(kDeepSleepId, std::nullopt, true);
    return true;
  }
  if (away >= scale * profile.awayRestAfterSec() && !awayRestDone_) {
    awayRestDone_ = true;
    const std::string variant = pickRestVariant().value_or(kDeepSleepId);
    const double hold = profile.awayRestHoldSec();
    log_.info(BehaviorEngineLines::awayShortRest(away, hold, variant));
    requestRest(variant, hold, true);
    return true;
  }
  if (away >= scale * profile.awayForceAfterSec() && !awayForcedDone_) {
    awayForcedDone_ = true;
    if (const std::optional<std::string> action = pickNonLookAction()) {
      log_.info(BehaviorEngineLines::awayForcedAction(away, *action));
      requestPlayAction(*action, false, false);
    }
  }
  return false;
}

void BehaviorEngine::wakeFromNap(TimePoint now) {
  if (posture_ == Posture::sleeping && napWakeAt_ && !(now < *napWakeAt_)) {
    napWakeAt_.reset();
    requestWakeUp();
  }
}

}  // namespace KivoApp
