// BehaviorEngine: the decision step. In a fixed order it lets fatigue recover, answers returning
// input, runs the waiting requests, honours the stops, dequeues, reacts to and looks at the
// cursor, escalates while the user is away, runs the idle cadence and ends a nap.
#include <algorithm>
#include <cmath>
#include <utility>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/LogNumbers.h"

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
         (petState == PetState::idle || petState == PetState::lookingAtCursor);
}

void BehaviorEngine::tick(double seconds) {
  const TimePoint now = loop_.now();

  if (fatigueOn() && fatigue_ > 0 && std::isfinite(seconds)) {
    const double recover = config_.profile.activityRhythm->fatigue->recover();
    fatigue_ = std::max(fatigue_ - seconds * recover, 0.0);
  }

  if (systemIdleSeconds < kReturningInputSeconds) {
    if (autoSleeping_ && posture_ == Posture::sleeping && sleepStartedAt_ &&
        secondsBetween(*sleepStartedAt_, now) > kAutoRestMinimumSeconds) {
      log_.info("input detected, wake from auto-rest (idle=" + logFixed(systemIdleSeconds, 1) +
                "s)");
      napWakeAt_.reset();
      autoSleeping_ = false;
      requestWakeUp();
      return;
    }
    awayForcedDone_ = false;
    awayRestDone_ = false;
  }

  if (runPendingUserAction() || runPendingState(now)) {
    return;
  }
  if (mode == BehaviorMode::doNotDisturb || hasTask || hasBubble) {
    return;
  }
  if (phase_ == LoopPhase::idle) {
    if (runQueue(now) || reactToLingeringCursor(now)) {
      return;
    }
    lookAtCursor(now);
    if (escalateAbsence(now)) {
      return;
    }
    if (freeAt(now) && nextIdleActionAt_ && !(now < *nextIdleActionAt_) &&
        (petState == PetState::idle || petState == PetState::lookingAtCursor)) {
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
  log_.info("run pending user action " + action.name + " (priority, jump queue)");
  startActionNow(action.name, action.lockClick);
  return true;
}

bool BehaviorEngine::runPendingState(TimePoint now) {
  if (!pendingState_ || !quiet() || posture_ != Posture::standing || now < neutralUntil_) {
    return false;
  }
  const PendingState request = *std::exchange(pendingState_, std::nullopt);
  log_.info("run queued state request");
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
  log_.info("dequeue action " + action.name +
            " (queue left=" + std::to_string(actionQueue_.size()) + ")");
  startActionNow(action.name, action.lockClick);
  return true;
}

bool BehaviorEngine::reactToLingeringCursor(TimePoint now) {
  if (!freeAt(now) || !attentive()) {
    return false;
  }
  const ProfileConfig& profile = config_.profile;
  if (cursorDist > profile.reactNear()) {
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
  log_.info("[idle] cursor lingered near -> react " + *reaction +
            " (dist=" + logInteger(cursorDist) + " dx=" + logInteger(cursorDX) +
            " dy=" + logInteger(cursorDY) + ")");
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
  const std::optional<std::string> look = lookActionForCursor();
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
        log_.info("[idle] same look dir x3 -> other action " + *other + " (avoid repeat)");
        requestPlayAction(*other, false, false);
      }
      scheduleLookAt();
      return;
    }
  } else {
    lastLookDir_ = look;
    sameLookCount_ = 1;
  }
  log_.info("[idle] look at cursor -> " + *look + " (same=" + std::to_string(sameLookCount_) +
            ", dx=" + logInteger(cursorDX) + " dy=" + logInteger(cursorDY) +
            " dist=" + logInteger(cursorDist) + ")");
  requestPlayAction(*look, false, false);
  scheduleLookAt();
}

bool BehaviorEngine::escalateAbsence(TimePoint now) {
  if (!freeAt(now) || !attentive()) {
    return false;
  }
  const ProfileConfig& profile = config_.profile;
  const double away = systemIdleSeconds;
  const double scale = rhythmOn() ? profile.activityRhythm->pace(wallClock_.now()).awayScale : 1.0;
  if (away >= scale * profile.awaySleepAfterSec()) {
    // Without anything to sleep in no rest starts, and the line would repeat every tick.
    if (restCanStart(kDeepSleepId)) {
      log_.info("away " + logInteger(away) +
                "s -> auto deep sleep until activity (scale=" + logFixed(scale, 2) + ")");
    }
    requestRest(kDeepSleepId, std::nullopt, true);
    return true;
  }
  if (away >= scale * profile.awayRestAfterSec() && !awayRestDone_) {
    awayRestDone_ = true;
    const std::string variant = pickRestVariant().value_or(kDeepSleepId);
    const double hold = profile.awayRestHoldSec();
    log_.info("away " + logInteger(away) + "s -> short rest " + logInteger(hold) + "s via " +
              variant);
    requestRest(variant, hold, true);
    return true;
  }
  if (away >= scale * profile.awayForceAfterSec() && !awayForcedDone_) {
    awayForcedDone_ = true;
    if (const std::optional<std::string> action = pickNonLookAction()) {
      log_.info("away " + logInteger(away) + "s -> force one action " + *action);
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
