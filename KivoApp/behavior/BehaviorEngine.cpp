// BehaviorEngine: construction, the derived activity state, the schedulers with fatigue, and the
// helpers every other part of the engine shares.
#include "KivoApp/behavior/BehaviorEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "KivoApp/model/BehaviorConfigLoader.h"

namespace KivoApp {

namespace {
// An absent rhythm and a disabled one both give nullopt, so rhythmOn() only has to test for
// presence.
std::optional<RhythmTimetable> rhythmOf(const ProfileConfig& profile) {
  const auto& rhythm = profile.activityRhythm;
  if (!rhythm || !rhythm->isEnabled()) {
    return std::nullopt;
  }
  return RhythmTimetable(*rhythm);
}
}  // namespace

// rhythm_ and idleStateId_ read the member config_, not the moved-from parameter. This works
// because config_ is declared before them in the class; keep that order.
BehaviorEngine::BehaviorEngine(MainLoop& loop, SpriteLibrary& sprites, BehaviorConfig config,
                               RandomSource& random, WallClock& wallClock, Log& log)
    : loop_(loop),
      sprites_(sprites),
      random_(random),
      wallClock_(wallClock),
      log_(log),
      config_(std::move(config)),
      rhythm_(rhythmOf(config_.profile)),
      idleStateId_(config_.profile.defaultIdle),
      runner_(loop, sprites) {
  scheduleIdleAction();
  scheduleLookAt();
}

BehaviorEngine::BehaviorEngine(MainLoop& loop, SpriteLibrary& sprites, BehaviorConfigLoader& loader,
                               const std::string& profileId, RandomSource& random,
                               WallClock& wallClock, Log& log)
    : BehaviorEngine(loop, sprites, loader.load(profileId), random, wallClock, log) {}

// The runner's handlers refer to this engine; cancelling means none of them runs afterwards.
BehaviorEngine::~BehaviorEngine() {
  runner_.cancel();
}

// The order of the tests is the precedence: session flags and the wall come before posture, so a
// hidden cat whose posture is still working reads as peek, not write.
BehaviorEngine::ActivityState BehaviorEngine::activityState() const {
  if (systemActivityId_) {
    return ActivityState::activity;
  }
  if (wallHidden_) {
    return ActivityState::peek;
  }
  if (fishSession_) {
    return ActivityState::fish;
  }
  if (isPlaying_) {
    return ActivityState::play;
  }
  if (posture_ == Posture::sleeping) {
    return ActivityState::sleep;
  }
  if (posture_ != Posture::working) {
    return ActivityState::none;
  }
  if (busyVariant_.starts_with("fish")) {
    return ActivityState::fish;
  }
  if (busyVariant_ == "phone") {
    return ActivityState::phone;
  }
  if (busyVariant_ == "knit") {
    return ActivityState::knit;
  }
  // A working cat with any other variant, even an unfamiliar one, reads as write.
  return ActivityState::write;
}

RhythmPace BehaviorEngine::rhythmPace() const {
  return rhythm_->pace(wallClock_.now());
}

bool BehaviorEngine::fatigueOn() const {
  const auto& rhythm = config_.profile.activityRhythm;
  return rhythm && rhythm->fatigue && rhythm->fatigue->isEnabled();
}

// Stretches waits as fatigue grows: with slowMax 0.5 and fatigue 0.4 the factor is 1 + 0.5 * 0.4 =
// 1.2. NaN is tested first because std::clamp would pass it through.
double BehaviorEngine::fatigueSlow() const {
  if (!fatigueOn()) {
    return 1;
  }
  const double level = std::isnan(fatigue_) ? 0 : std::clamp(fatigue_, 0.0, 1.0);
  return 1 + config_.profile.activityRhythm->fatigue->slowMax() * level;
}

void BehaviorEngine::scheduleIdleAction() {
  const double slow = fatigueSlow();
  double interval = 0;
  if (rhythmOn()) {
    const RhythmPace pace = rhythmPace();
    const double jitter = random_.uniform(kRhythmJitterLow, kRhythmJitterHigh);
    // With apm 6 and jitter 1.4 the draw is 60 / 6 * 1.4 = 14 s, which a delayMax of 12 cuts to 12
    // s. The upper bound is applied last, so it wins if the two bounds conflict.
    interval =
        std::min(std::max(kSecondsPerMinute / pace.apm * jitter, pace.delayMin), pace.delayMax);
  } else {
    const RangeDef range = config_.profile.idleCadence();
    const RangeDef fallback = ProfileConfig::defaultIdleCadence;
    interval = drawRange(range.min, range.max, fallback.min, fallback.max);
  }
  // Fatigue and the activity factor act after the rhythm's bounds, so 12 s at slow 1.5 and factor
  // 1 becomes 18 s, past delayMax. The fixed floor comes last.
  nextIdleActionAt_ =
      later(std::max(slow * interval / config_.profile.activityFactor(), kMinimumIdleWait));
}

void BehaviorEngine::scheduleLookAt() {
  const RangeDef range = config_.profile.lookCadence();
  const RangeDef fallback = ProfileConfig::defaultLookCadence;
  const double wait = drawRange(range.min, range.max, fallback.min, fallback.max);
  double factor = config_.profile.activityFactor();
  if (rhythmOn()) {
    factor *= rhythmPace().lookScale;
  }
  // The floor on the factor limits how far a calm profile stretches the wait: 6 s at factor 0.01
  // gives 6 / 0.05 = 120 s instead of 600 s.
  nextLookAt_ = later(
      std::max(fatigueSlow() * wait / std::max(factor, kMinimumLookFactor), kMinimumLookWait));
}

// Phase alone is not enough: a sticky clip returns the phase to idle with no sequence running, yet
// leaves its name in activeAnimation_.
bool BehaviorEngine::isPlayingNormalAction() const {
  return phase_ == LoopPhase::action || runner_.isRunning() || !activeAnimation_.empty();
}

void BehaviorEngine::notifyChanged() {
  if (onChanged) {
    onChanged();
  }
}

BehaviorEngine::TimePoint BehaviorEngine::later(double seconds) const {
  // Bounding comes before duration_cast, since converting an out-of-range floating value to
  // integer clock ticks is undefined.
  const double bounded =
      std::isnan(seconds) ? 0
                          : std::clamp(seconds, -MainLoop::kLongestDelay, MainLoop::kLongestDelay);
  return loop_.now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
}

double BehaviorEngine::drawRange(double min, double max, double defaultMin, double defaultMax) {
  // Non-finite bounds are replaced before ordering, because a mix can come out reversed: min 9
  // with a NaN max and default 4 to 8 gives 9 and 8, swapped to 8 and 9.
  double low = std::isfinite(min) ? min : defaultMin;
  double high = std::isfinite(max) ? max : defaultMax;
  if (low > high) {
    std::swap(low, high);
  }
  return random_.uniform(low, high);
}

bool BehaviorEngine::present(std::string_view clip) {
  return sprites_.hasAction(clip);
}

double BehaviorEngine::clipDuration(std::string_view clip) {
  return sprites_.duration(clip);
}

void BehaviorEngine::setIdleUnlessOccupied() {
  if (!inputs.hasTask && !inputs.hasBubble) {
    inputs.petState = PetState::idle;
  }
}

void BehaviorEngine::emoteUnlessBusy() {
  if (!inputs.hasTask) {
    inputs.petState = PetState::emoting;
  }
}

// Outside the idle phase the earlier memory stays, so a session that replaces a running action
// still returns to the idle state from before that action.
void BehaviorEngine::rememberIdleState() {
  if (phase_ == LoopPhase::idle) {
    rememberedIdleStateId_ = idleStateId_;
  }
}

void BehaviorEngine::interruptSequence() {
  runner_.cancel();
  clickLocked_ = false;
  isExiting_ = false;
  isPlaying_ = false;
  fishSession_ = false;
  fishCurrentVariant_.reset();
  systemActivityId_.reset();
  systemActivityVariant_.reset();
  // A hide at the left edge is drawn mirrored, so the flag has to survive while the cat stays
  // hidden.
  if (!wallHidden_) {
    mirrored_ = false;
  }
}

// Call this before changing phase_, because rememberIdleState() saves nothing once the phase has
// left idle.
void BehaviorEngine::beginSession(QueueOnStart queue) {
  interruptSequence();
  singleClip_.reset();
  rememberIdleState();
  if (queue == QueueOnStart::clear) {
    actionQueue_.clear();
  }
}

void BehaviorEngine::standardClip(const std::string& clip) {
  activeAnimation_ = clip;
  notifyChanged();
}

BehaviorEngine::ClipHandler BehaviorEngine::standardClipHandler() {
  return [this](const std::string& clip) { standardClip(clip); };
}

// finishActionReturnToIdle() clears neither of these two fields, so they are dropped here first.
void BehaviorEngine::standardEnd() {
  persistentActionId_.reset();
  sleepStartedAt_.reset();
  finishActionReturnToIdle();
}

void BehaviorEngine::startSteps(std::vector<SequenceStep> steps, ClipHandler onClip,
                                std::function<void()> onComplete) {
  runner_.start(std::move(steps), std::move(onClip), std::move(onComplete));
}

}  // namespace KivoApp
