/*
 * Runs a small state machine from a repeating timer. Each tick samples the detector, measures how
 * long the same primary kind has held, and compares that with what the controller reports. The
 * checks in tick() run in a fixed order: do-not-disturb, running session, session just ended,
 * cooldown, pet not free, debounce, and then commit(). inActivity_ remembers a session between
 * ticks so that its end can be noticed, and cooldownUntil_ then holds back the next commit.
 */
#include "KivoApp/shell/core/ContextActivityCoordinator.h"

#include <chrono>
#include <limits>

#include "KivoApp/behavior/LogNumbers.h"

namespace KivoApp {

namespace {

using ActivityState = BehaviorEngine::ActivityState;

double secondsBetween(MainLoop::Clock::time_point from, MainLoop::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// `now` plus `seconds`, bounded like a timer delay in both directions so a huge or non-finite
// configured value cannot overflow the clock.
MainLoop::Clock::time_point later(MainLoop::Clock::time_point now, double seconds) {
  // delayFor() gets the magnitude and the sign is applied here, so a negative cooldown gives a
  // deadline already past and the next tick is not held back.
  if (seconds < 0) {
    return now - MainLoop::delayFor(-seconds);
  }
  return now + MainLoop::delayFor(seconds);
}

bool blocksCommit(PetState state) {
  switch (state) {
    case PetState::dragging:
    case PetState::walking:
    case PetState::sleeping:
    case PetState::busy:
      return true;
    case PetState::idle:
    case PetState::lookingAtCursor:
    case PetState::emoting:
      return false;
  }
  // Reached only for a value outside the enumerators, which counts as blocking.
  return true;
}

}  // namespace

std::shared_ptr<ContextActivityCoordinator> ContextActivityCoordinator::create(
    const std::shared_ptr<PetController>& controller, Services services,
    ContextDetector::Sources sources) {
  const std::optional<ContextConfig>& config = controller->contextConfig();
  if (!config) {
    services.log.info("context awareness disabled (no profile.context)");
    return nullptr;
  }
  // The object must be owned by a shared_ptr: otherwise weak_from_this() is empty and the timer
  // callback would do nothing.
  return std::make_shared<ContextActivityCoordinator>(Passkey(), controller, *config, services,
                                                      sources);
}

ContextActivityCoordinator::ContextActivityCoordinator(
    Passkey, const std::shared_ptr<PetController>& controller, const ContextConfig& config,
    Services services, ContextDetector::Sources sources)
    : controller_(controller),
      services_(services),
      detector_(config, sources),
      debounce_(config.debounce()),
      cooldown_(config.cooldown()),
      breakCount_(config.breakCount()) {}

void ContextActivityCoordinator::start() {
  // Only the timer is replaced; the candidate, the cooldown and the session memory carry over from
  // an earlier run.
  timer_.cancel();
  scheduleTick();
  services_.log.info("context awareness started (debounce=" + logInteger(debounce_) +
                     "s cooldown=" + logInteger(cooldown_) +
                     "s breakMax=" + std::to_string(breakCount_) + ")");
}

void ContextActivityCoordinator::stop() {
  timer_.cancel();
}

void ContextActivityCoordinator::scheduleTick() {
  timer_ = services_.loop.afterAbout(kTickInterval, kTickSlack, [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      // Re-arms before ticking, so a stop() reached from within tick() cancels the new timer
      // instead of being undone by it.
      self->scheduleTick();
      self->tick();
    }
  });
}

void ContextActivityCoordinator::tick() {
  const std::shared_ptr<PetController> controller = controller_.lock();
  if (!controller) {
    return;
  }
  const MainLoop::Clock::time_point now = services_.loop.now();
  const ContextResult sample = detector_.sample(now);
  // Only a change of the primary kind restarts the debounce; a new overlay or reason does not.
  // With a debounce of 3 s and a kind first sampled at 10 s, ticks at 11 and 12 s wait and one at
  // 13 s may commit.
  if (sample.primary != candidate_) {
    candidate_ = sample.primary;
    candidateSince_ = now;
  }
  lastReason_ = sample.reason;
  lastOverlay_ = sample.overlay;
  const double held = candidateSince_ ? secondsBetween(*candidateSince_, now)
                                      : std::numeric_limits<double>::infinity();

  const ActivityState activity = controller->activityState();
  const PetSnapshot snapshot = controller->snapshot();
  // Returns without clearing inActivity_, so a session seen earlier and stopped here gets its
  // break actions and cooldown on the first tick outside this mode that finds no session running.
  if (snapshot.mode == BehaviorMode::doNotDisturb) {
    if (activity == ActivityState::activity) {
      controller->stopSystemActivity();
    }
    return;
  }
  // Looks at the controller's state rather than at what commit() started, so sessions begun
  // elsewhere are followed too.
  if (activity == ActivityState::activity) {
    inActivity_ = true;
    commitLoggedFor_ = SystemActivity::idle;
    return;
  }
  if (inActivity_) {
    handleSessionEnd(*controller, now);
    return;
  }
  if (cooldownUntil_ && now < *cooldownUntil_) {
    return;
  }
  // The hold time was measured above, so it keeps growing while the pet is not free or the
  // cooldown runs; a context that lasted through either can commit on the first free tick.
  if (activity != ActivityState::none || blocksCommit(snapshot.state) ||
      snapshot.mode != BehaviorMode::autonomous) {
    return;
  }
  if (held < debounce_ || candidate_ == SystemActivity::idle) {
    commitLoggedFor_ = SystemActivity::idle;
    return;
  }
  commit(*controller);
}

void ContextActivityCoordinator::handleSessionEnd(PetController& controller,
                                                  MainLoop::Clock::time_point now) {
  inActivity_ = false;
  // Below 1 the range would be empty, so no number is drawn and the count is 0.
  const int64_t count = breakCount_ >= 1 ? services_.random.uniformInt(1, breakCount_) : 0;
  if (count >= 1) {
    controller.playBreakActions(count);
    // With a cooldown of 60 s and 2 break actions, the next commit waits 60 + 3 * 2 = 66 s, while
    // the log line names the 60 s alone.
    cooldownUntil_ = later(now, cooldown_ + kSecondsPerBreakAction * static_cast<double>(count));
    services_.log.info("system activity ended -> play " + std::to_string(count) +
                       " break action(s) then cooldown " + logInteger(cooldown_) + "s");
  } else {
    cooldownUntil_ = later(now, cooldown_);
    services_.log.info("system activity ended -> cooldown " + logInteger(cooldown_) +
                       "s (let autonomy play)");
  }
}

void ContextActivityCoordinator::commit(PetController& controller) {
  // True when this kind was already logged and neither a running session nor a lapse of the
  // context has reset the marker since. The first attempt therefore always reaches the controller,
  // and later ticks retry only while a usable variant exists.
  const bool repeated = candidate_ == commitLoggedFor_;
  if (!repeated) {
    services_.log.info("context committed: " + std::string(toString(candidate_)) +
                       " (overlay=" + std::string(toString(lastOverlay_)) + ", " + lastReason_ +
                       ") -> start session");
    commitLoggedFor_ = candidate_;
  }
  // A kind without a usable variant would only log its skip again: ask once per commit line.
  if (repeated && controller.usableVariants(candidate_).empty()) {
    return;
  }
  controller.startSystemActivity(candidate_, false);
}

}  // namespace KivoApp
