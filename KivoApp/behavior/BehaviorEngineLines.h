// Every log line of the behaviour engine, in one place: the engine's operations call these and
// write the result with Log::info. Numbers print as the lines require (see LogNumbers.h).
//
//   log.info(BehaviorEngineLines::userActionPlaysNow("groom"));  // "user action groom plays now"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KivoApp::BehaviorEngineLines {

// ---- Action dispatch.
std::string userActionDeferred(const std::string& name);
// Tells apart the case where the running activity must be left first from the plain queued case
// below.
std::string userActionExitsFirst(const std::string& name);
std::string userActionQueued(const std::string& name);
std::string userActionPlaysNow(const std::string& name);
std::string actionQueueFull(const std::string& name);
std::string actionEnqueued(const std::string& name, std::size_t queueSize);
std::string introPlays();
std::string farewellPlays();

// ---- Rest, sleep and work.
std::string alreadyResting();
// requestRest logs this only for a rest that is not autonomous; an autonomous one doesn't wait.
std::string restQueued(const std::string& id);
std::string restEnters(const std::string& id);
// When no persistent action is recorded, the id passed here is the one for plain sleep.
std::string wakeFromRest(const std::string& id);
// Receives the variant as requested, before it is checked for usable clips.
std::string workQueued(const std::string& variant);
// Receives the variant actually chosen, which can differ from the requested one after a fallback.
std::string workEnters(const std::string& variant);

// ---- Posture changes.
std::string swapToSitRefused();
std::string swapToStandRefused();

// ---- Fish, play, system activity and wall.
std::string fishQueued();
std::string noUsableFish();
// Pass the complete list, because the printed count is taken from its size.
std::string fishEnters(const std::vector<std::string>& variants);
std::string fishClip(const std::string& clip);
std::string fishFinished();
std::string fishStopped(const std::string& doneClip);
std::string playQueued();
std::string noUsablePlay();
std::string playEnters(const std::vector<std::string>& actions);
std::string playFinished();
std::string playStopped();
std::string breakActions(const std::vector<std::string>& actions);
std::string activityQueued(const std::string& id);
std::string activityAssetsMissing(const std::string& id, const std::string& variant);
std::string activityEntersPersistent(const std::string& id, const std::string& variant);
// The hold is given in seconds.
std::string activityEntersTimed(const std::string& id, const std::string& variant, double hold);
std::string activityFinished(const std::string& id);
std::string activityStopped(const std::string& doneClip);
// Mind the order of the two flags, walk and then mirror: swapping them compiles without a warning.
std::string wallHide(const std::string& side, bool walk, bool mirror);
std::string comeOut(bool mirror);

// ---- Idle choice and tick.
std::string idleFiller(const std::string& clip);
// The label is the idle state's action or, without a configured state, the default idle of the
// sprites.
std::string idleAction(const std::string& label, const std::string& action, double duration);
std::string inputWakesAutoRest(double idleSeconds);
std::string runPendingUserAction(const std::string& name);
std::string runQueuedState();
// The count is what remains after the removal.
std::string dequeued(const std::string& name, std::size_t left);
std::string cursorReaction(const std::string& clip, double dist, double dx, double dy);
std::string sameLookThrice(const std::string& action);
// The argument order differs from cursorReaction: dist is last here and directly follows the clip
// there.
std::string lookAtCursor(const std::string& clip, int64_t same, double dx, double dy, double dist);
std::string awayDeepSleep(double away, double scale);
// Away time first, hold second; both are plain doubles.
std::string awayShortRest(double away, double hold, const std::string& variant);
std::string awayForcedAction(double away, const std::string& action);

}  // namespace KivoApp::BehaviorEngineLines
