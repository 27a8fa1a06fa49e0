// BehaviorEngine: the fish, play, system-activity and wall sessions, their stops, and the break
// actions after a system activity.
#include <algorithm>
#include <cmath>
#include <utility>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/BehaviorEngineLines.h"
#include "KivoApp/behavior/VariantClips.h"
#include "KivoApp/model/ClipNames.h"

namespace KivoApp {

namespace {
// These ids go into persistentActionId_ while a session holds the persistent phase; fish also uses
// its id as busyVariant_. All system activities share the one id here, and systemActivityId_ tells
// which of them is running.
const std::string kFishId = "fish";
const std::string kActivityId = "activity";
const std::string kPeekId = "peek";
}  // namespace

// Shuffles from the back, swapping the last open place with a drawn one, then cuts the list.
// Shuffling before cutting gives a random choice in random order without repeating an entry.
// random_.index(i) has to answer below i.
std::vector<std::string> BehaviorEngine::shuffledPrefix(std::vector<std::string> names,
                                                        int64_t count) {
  for (std::size_t i = names.size(); i > 1; --i) {
    std::swap(names[i - 1], names[random_.index(i)]);
  }
  // The clamp keeps resize from adding empty names: with 3 names, a count of 5 keeps 3 and a count
  // of -1 keeps none.
  const auto kept =
      static_cast<std::size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(names.size())));
  names.resize(kept);
  return names;
}

// Splits a wanted total time over enter, loop and done, so that only the loop stretches. The loop
// is always the second of the three steps; requestActivitySession reads its hold by that index.
std::vector<SequenceStep> BehaviorEngine::timedVariantSteps(const std::string& variant,
                                                            double seconds) {
  const std::string enter = ClipNames::enterOf(variant);
  const std::string done = ClipNames::doneOf(variant);
  // A time that is not finite would hold the loop for ever or log "nan": it gets the minimum.
  const double wanted = std::isfinite(seconds) ? seconds : 0;
  // With 10 seconds wanted, a 1.5 second enter and a 0.5 second done, the loop holds for 8. When
  // the two end clips use up the time, the minimum hold applies and the session runs longer than
  // asked.
  const double hold =
      std::max(wanted - (clipDuration(enter) + clipDuration(done)), kMinimumSessionLoopHold);
  return {SequenceStep{.clip = enter},
          SequenceStep{.clip = ClipNames::loopOf(variant), .hold = hold},
          SequenceStep{.clip = done}};
}

// Common end of a stopped fish or activity session, reached after the done clip or at once when
// there is none. isExiting_ has to fall here, since runPendingUserAction starts nothing while it
// is set.
void BehaviorEngine::finishExitClip() {
  isExiting_ = false;
  persistentActionId_.reset();
  finishActionReturnToIdle();
}

// ---- Fish

std::vector<std::string> BehaviorEngine::pickFishSession() {
  // Filters before drawing, so a variant with missing clips does not use up one of the fishN()
  // places. The result is empty when no variant is usable.
  std::vector<std::string> usable;
  for (const std::string& variant : config_.profile.fishVariantList()) {
    if (hasVariantClips(sprites_, variant)) {
      usable.push_back(variant);
    }
  }
  return shuffledPrefix(std::move(usable), config_.profile.fishN());
}

// Cuts the enter, loop or done suffix off a fish clip to get its variant back. Clips without the
// prefix or without one of the suffixes give nullopt.
std::optional<std::string> BehaviorEngine::fishVariantOf(const std::string& clip) {
  if (!clip.starts_with("fish")) {
    return std::nullopt;
  }
  for (std::string_view suffix :
       {ClipNames::enterSuffix, ClipNames::loopSuffix, ClipNames::doneSuffix}) {
    if (clip.ends_with(suffix)) {
      return clip.substr(0, clip.size() - suffix.size());
    }
  }
  return std::nullopt;
}

void BehaviorEngine::requestFish() {
  if (fishSession_ || isPlaying_ || posture_ == Posture::working || posture_ == Posture::sleeping) {
    return;
  }
  // A normal action is not cut short. The request waits in the single pendingState_ slot,
  // replacing whatever waited there, until runPendingState finds the pet quiet and standing.
  if (isPlayingNormalAction()) {
    pendingState_ = PendingFish{};
    log_.info(BehaviorEngineLines::fishQueued());
    return;
  }
  const std::vector<std::string> variants = pickFishSession();
  if (variants.empty()) {
    log_.info(BehaviorEngineLines::noUsableFish());
    return;
  }
  // This comes before the session's own fields are set, because beginSession ends a running
  // session and would undo them.
  beginSession(QueueOnStart::clear);
  fishSession_ = true;
  // Set before the first clip is reported, so that an early stop already knows which done clip to
  // play.
  fishCurrentVariant_ = variants.front();
  posture_ = Posture::working;
  busyVariant_ = kFishId;
  phase_ = LoopPhase::persistent;
  persistentActionId_ = kFishId;
  emoteUnlessBusy();
  std::vector<SequenceStep> steps;
  // Every variant brings its own enter, loop and done with the full per-action time: 3 variants at
  // 20 seconds make 9 steps and about 60 seconds.
  for (const std::string& variant : variants) {
    const auto variantSteps = timedVariantSteps(variant, config_.profile.fishPerActionSec());
    steps.insert(steps.end(), variantSteps.begin(), variantSteps.end());
  }
  log_.info(BehaviorEngineLines::fishEnters(variants));
  startSteps(
      std::move(steps),
      [this](const std::string& clip) {
        activeAnimation_ = clip;
        // The standard handler is not used here because a stop needs the variant now on screen. A
        // clip that yields no variant leaves the last one in place.
        if (auto variant = fishVariantOf(clip)) {
          fishCurrentVariant_ = std::move(variant);
        }
        log_.info(BehaviorEngineLines::fishClip(clip));
        notifyChanged();
      },
      [this] {
        log_.info(BehaviorEngineLines::fishFinished());
        fishSession_ = false;
        fishCurrentVariant_.reset();
        persistentActionId_.reset();
        sleepStartedAt_.reset();
        finishActionReturnToIdle();
      });
}

// Swaps the rest of the sequence for the current variant's done clip. The session fields are
// cleared here at once, so a second stop during that clip returns at the guard and does not
// restart it.
void BehaviorEngine::requestStopFish() {
  if (!fishSession_) {
    return;
  }
  runner_.cancel();
  clickLocked_ = false;
  fishSession_ = false;
  // The exchange empties the field but keeps the name, which is still needed to find the done
  // clip.
  const std::optional<std::string> variant = std::exchange(fishCurrentVariant_, std::nullopt);
  if (!variant || !present(ClipNames::doneOf(*variant))) {
    finishExitClip();
    return;
  }
  const std::string done = ClipNames::doneOf(*variant);
  log_.info(BehaviorEngineLines::fishStopped(done));
  emoteUnlessBusy();
  phase_ = LoopPhase::action;
  isExiting_ = true;
  startSteps({SequenceStep{.clip = done}}, standardClipHandler(), [this] { finishExitClip(); });
}

// ---- Play

std::vector<std::string> BehaviorEngine::presentPlayActions() {
  // The shared pool for play sessions and break actions. A play action is one single clip, so it
  // needs no check for enter, loop and done.
  std::vector<std::string> usable;
  for (const std::string& action : config_.profile.playActionList()) {
    if (present(action)) {
      usable.push_back(action);
    }
  }
  return usable;
}

std::vector<std::string> BehaviorEngine::pickPlayActions() {
  return shuffledPrefix(presentPlayActions(), config_.profile.playN());
}

// Follows the same path as requestFish, but in the action phase and with clips that run once
// instead of holding a loop.
void BehaviorEngine::requestPlay() {
  if (isPlaying_ || fishSession_ || posture_ == Posture::working || posture_ == Posture::sleeping) {
    return;
  }
  if (isPlayingNormalAction()) {
    pendingState_ = PendingPlay{};
    log_.info(BehaviorEngineLines::playQueued());
    return;
  }
  const std::vector<std::string> actions = pickPlayActions();
  if (actions.empty()) {
    log_.info(BehaviorEngineLines::noUsablePlay());
    return;
  }
  beginSession(QueueOnStart::clear);
  isPlaying_ = true;
  posture_ = Posture::standing;
  phase_ = LoopPhase::action;
  emoteUnlessBusy();
  std::vector<SequenceStep> steps;
  for (const std::string& action : actions) {
    // Each step carries the gap after its clip, the last one included: 3 actions with a gap of 2
    // seconds add up to 6 seconds of pauses.
    steps.push_back(SequenceStep{.clip = action, .postPause = config_.profile.playGapSec()});
  }
  log_.info(BehaviorEngineLines::playEnters(actions));
  startSteps(std::move(steps), standardClipHandler(), [this] {
    log_.info(BehaviorEngineLines::playFinished());
    isPlaying_ = false;
    finishActionReturnToIdle();
  });
}

// Play has no exit clip, so the stop cancels the steps and goes straight back to idle.
void BehaviorEngine::requestStopPlay() {
  if (!isPlaying_) {
    return;
  }
  log_.info(BehaviorEngineLines::playStopped());
  runner_.cancel();
  isPlaying_ = false;
  finishActionReturnToIdle();
}

// Hands single actions to requestPlayAction instead of opening a session; isPlaying_ is not set
// here. A call during a session, work, sleep or hiding is dropped, not queued. With 2 clips
// present, a count of 5 gives 2 actions.
void BehaviorEngine::playBreakActions(int64_t count) {
  if (count < 1 || phase_ == LoopPhase::persistent || isPlaying_ || fishSession_ ||
      posture_ == Posture::working || posture_ == Posture::sleeping || wallHidden_ ||
      systemActivityId_) {
    return;
  }
  std::vector<std::string> usable = presentPlayActions();
  if (usable.empty()) {
    return;
  }
  const std::vector<std::string> chosen = shuffledPrefix(std::move(usable), count);
  for (const std::string& action : chosen) {
    requestPlayAction(action, false, false);
  }
  log_.info(BehaviorEngineLines::breakActions(chosen));
}

// ---- System activity

void BehaviorEngine::requestActivitySession(const std::string& id, const std::string& variant,
                                            double holdSeconds, bool persistent) {
  if (systemActivityId_ || fishSession_ || isPlaying_ || posture_ == Posture::working ||
      posture_ == Posture::sleeping || wallHidden_) {
    return;
  }
  if (isPlayingNormalAction()) {
    // Only a persistent activity is worth waiting for; a timed one is dropped when an action is
    // playing.
    if (!persistent) {
      return;
    }
    pendingState_ = PendingActivity{id, variant, holdSeconds, persistent};
    log_.info(BehaviorEngineLines::activityQueued(id));
    return;
  }
  // Checked after the queueing branch, so a request that waited has its clips checked when it
  // finally runs.
  if (!hasVariantClips(sprites_, variant)) {
    log_.info(BehaviorEngineLines::activityAssetsMissing(id, variant));
    return;
  }
  beginSession(QueueOnStart::clear);
  pendingState_.reset();
  systemActivityId_ = id;
  systemActivityVariant_ = variant;
  posture_ = Posture::standing;
  phase_ = LoopPhase::persistent;
  persistentActionId_ = kActivityId;
  emoteUnlessBusy();
  std::vector<SequenceStep> steps;
  // A persistent session has no done step: its loop stays until requestStopActivity plays the done
  // clip. A timed one carries all three steps and ends by itself.
  if (persistent) {
    steps = {SequenceStep{.clip = ClipNames::enterOf(variant)},
             SequenceStep{.clip = ClipNames::loopOf(variant), .persist = true}};
    log_.info(BehaviorEngineLines::activityEntersPersistent(id, variant));
  } else {
    steps = timedVariantSteps(variant, holdSeconds);
    log_.info(BehaviorEngineLines::activityEntersTimed(id, variant, steps[1].hold));
  }
  // The id is captured by copy, because the parameter is a reference that may no longer be valid
  // when the sequence ends.
  startSteps(std::move(steps), standardClipHandler(), [this, id] {
    log_.info(BehaviorEngineLines::activityFinished(id));
    systemActivityId_.reset();
    systemActivityVariant_.reset();
    persistentActionId_.reset();
    sleepStartedAt_.reset();
    finishActionReturnToIdle();
  });
  notifyChanged();
}

// Works like requestStopFish for timed and persistent activities alike, using the variant stored
// at the start. Without a done clip the pet returns to idle at once.
void BehaviorEngine::requestStopActivity() {
  if (!systemActivityId_) {
    return;
  }
  runner_.cancel();
  clickLocked_ = false;
  const std::optional<std::string> variant = std::exchange(systemActivityVariant_, std::nullopt);
  systemActivityId_.reset();
  if (!variant || !present(ClipNames::doneOf(*variant))) {
    finishExitClip();
    return;
  }
  const std::string done = ClipNames::doneOf(*variant);
  log_.info(BehaviorEngineLines::activityStopped(done));
  emoteUnlessBusy();
  phase_ = LoopPhase::action;
  isExiting_ = true;
  startSteps({SequenceStep{.clip = done}}, standardClipHandler(), [this] { finishExitClip(); });
}

// ---- Wall

void BehaviorEngine::requestHide(WallSide side, bool walk) {
  // Work and sleep do not refuse a hide, unlike the other sessions; only a pet already at the wall
  // ignores it.
  if (wallHidden_) {
    return;
  }
  beginSession(QueueOnStart::clear);  // ends a fish, play or system-activity session
  pendingState_.reset();
  // A wake time left over from the replaced sleep could end a later one too early.
  napWakeAt_.reset();
  autoSleeping_ = false;
  wallHidden_ = true;
  // Both wall clips used below are the right-hand ones, so the left wall shows them mirrored.
  mirrored_ = side == WallSide::left;
  posture_ = Posture::standing;
  phase_ = LoopPhase::persistent;
  persistentActionId_ = kPeekId;
  inputs.petState = PetState::emoting;
  std::vector<SequenceStep> steps;
  if (walk) {
    steps.push_back(SequenceStep{.clip = std::string(ClipNames::walkOutRight)});
  }
  // The peek persists and keeps the pet at the wall; without the walk it is the only step.
  steps.push_back(SequenceStep{.clip = std::string(ClipNames::peekRight), .persist = true});
  log_.info(BehaviorEngineLines::wallHide(std::string(toString(side)), walk, mirrored_));
  startSteps(std::move(steps), standardClipHandler(), [this] { standardEnd(); });
  notifyChanged();
}

void BehaviorEngine::requestComeOut() {
  if (!wallHidden_) {
    return;
  }
  interruptSequence();  // a session started at the wall after a reset ends here
  wallHidden_ = false;
  persistentActionId_.reset();
  phase_ = LoopPhase::action;
  isExiting_ = true;
  inputs.petState = PetState::emoting;
  log_.info(BehaviorEngineLines::comeOut(mirrored_));
  startSteps({SequenceStep{.clip = std::string(ClipNames::peekOut)}}, standardClipHandler(),
             [this] {
               isExiting_ = false;
               // Reset only after the clip, so that a pet leaving the left wall stays mirrored
               // while it comes out.
               mirrored_ = false;
               finishActionReturnToIdle();
             });
  notifyChanged();
}

}  // namespace KivoApp
