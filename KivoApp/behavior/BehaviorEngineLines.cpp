/*
 * Turns the engine's events into finished log texts by joining fixed wording with the values
 * passed in. The functions keep no state and write nothing themselves, so they can be called in
 * any order and the caller decides whether the text is logged. Counts go through std::to_string,
 * while measured values go through logFixed or logInteger, which keeps the precision of each line
 * fixed here and not at the call site. Two local helpers spell out name lists and booleans.
 */
#include "KivoApp/behavior/BehaviorEngineLines.h"

#include <cstdint>

#include "KivoApp/behavior/LogNumbers.h"

namespace KivoApp::BehaviorEngineLines {

namespace {
// Separates with a bare comma, so {"a", "b"} gives "a,b" and an empty list gives an empty text.
// The comma depends on text already being there, not on the position in the list.
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) {
      text += ",";
    }
    text += name;
  }
  return text;
}

// Gives the word because std::to_string would print a bool as 1 or 0.
const char* flag(bool value) {
  return value ? "true" : "false";
}
}  // namespace

std::string userActionDeferred(const std::string& name) {
  return "user action " + name + " deferred during exit transition";
}
std::string userActionExitsFirst(const std::string& name) {
  return "user action " + name + " -> exit current activity first, then play";
}
std::string userActionQueued(const std::string& name) {
  return "user action " + name + " queued, jump in right after current action";
}
std::string userActionPlaysNow(const std::string& name) {
  return "user action " + name + " plays now";
}
std::string actionQueueFull(const std::string& name) {
  return "action queue full, drop " + name;
}
// The size is printed exactly as passed, so the caller decides whether it counts the new entry:
// ("groom", 2) gives "enqueue action groom (queue size=2)".
std::string actionEnqueued(const std::string& name, std::size_t queueSize) {
  return "enqueue action " + name + " (queue size=" + std::to_string(queueSize) + ")";
}
std::string introPlays() {
  return "play portal intro on launch";
}
std::string farewellPlays() {
  return "play portal farewell before quit";
}

std::string alreadyResting() {
  return "already resting, skip";
}
std::string restQueued(const std::string& id) {
  return "rest(" + id + ") queued, run after current action";
}
std::string restEnters(const std::string& id) {
  return "enter rest sequence: " + id;
}
std::string wakeFromRest(const std::string& id) {
  return "wake from rest: " + id;
}
std::string workQueued(const std::string& variant) {
  return "work(" + variant + ") queued, run after current action";
}
std::string workEnters(const std::string& variant) {
  return "enter work sequence variant=" + variant;
}

std::string swapToSitRefused() {
  return "posture already sitting, skip swap to sit";
}
std::string swapToStandRefused() {
  return "posture already standing, skip swap to stand";
}

std::string fishQueued() {
  return "fish queued, run after current action";
}
std::string noUsableFish() {
  return "no usable fish variant, skip";
}
// The count comes from the list itself and can't disagree with the names: {"a", "b"} gives "enter
// fish session (2 fish): a,b".
std::string fishEnters(const std::vector<std::string>& variants) {
  return "enter fish session (" + std::to_string(variants.size()) + " fish): " + joined(variants);
}
std::string fishClip(const std::string& clip) {
  return "fish clip -> " + clip;
}
std::string fishFinished() {
  return "fish session finished, return to idle";
}
std::string fishStopped(const std::string& doneClip) {
  return "stop fish session (user) -> " + doneClip;
}
std::string playQueued() {
  return "play queued, run after current action";
}
std::string noUsablePlay() {
  return "play session has no usable actions, skip";
}
std::string playEnters(const std::vector<std::string>& actions) {
  return "enter play session (" + std::to_string(actions.size()) + " actions): " + joined(actions);
}
std::string playFinished() {
  return "play session finished, return to idle";
}
std::string playStopped() {
  return "stop play session (user)";
}
// The brackets keep an empty list readable: it prints "play 0 action(s) []", while two names print
// "play 2 action(s) [a,b]".
std::string breakActions(const std::vector<std::string>& actions) {
  return "work break: play " + std::to_string(actions.size()) + " action(s) [" + joined(actions) +
         "] before resume";
}
std::string activityQueued(const std::string& id) {
  return "system activity " + id + " queued, run after current action";
}
// Id and variant are joined by a slash here, whereas the two enter lines below label the variant
// separately.
std::string activityAssetsMissing(const std::string& id, const std::string& variant) {
  return "system activity " + id + "/" + variant + " assets missing, skip";
}
// Has no duration to print, since this form holds until it is stopped; the timed form below prints
// its hold instead.
std::string activityEntersPersistent(const std::string& id, const std::string& variant) {
  return "enter system activity " + id + " variant=" + variant + " persistent (hold until stop)";
}
// The hold is in seconds and is formatted with one decimal.
std::string activityEntersTimed(const std::string& id, const std::string& variant, double hold) {
  return "enter system activity " + id + " variant=" + variant + " hold=" + logFixed(hold, 1) + "s";
}
std::string activityFinished(const std::string& id) {
  return "system activity " + id + " finished, return to idle";
}
std::string activityStopped(const std::string& doneClip) {
  return "stop system activity (user) -> " + doneClip;
}
// For ("left", true, false) the text is "enter wall-hide (side=left walk=true mirror=false)".
std::string wallHide(const std::string& side, bool walk, bool mirror) {
  return "enter wall-hide (side=" + side + " walk=" + flag(walk) + " mirror=" + flag(mirror) + ")";
}
// The explicit std::string is needed: flag returns a const char*, and two character pointers can't
// be added.
std::string comeOut(bool mirror) {
  return std::string("come out from wall (mirror=") + flag(mirror) + ")";
}

std::string idleFiller(const std::string& clip) {
  return "idle filler plays " + clip;
}
// The label names the idle state being left and the action is what plays next: ("sit", "groom",
// 2.5) gives "[idle] sit -> [action] groom dur=2.5s".
std::string idleAction(const std::string& label, const std::string& action, double duration) {
  return "[idle] " + label + " -> [action] " + action + " dur=" + logFixed(duration, 1) + "s";
}
std::string inputWakesAutoRest(double idleSeconds) {
  return "input detected, wake from auto-rest (idle=" + logFixed(idleSeconds, 1) + "s)";
}
std::string runPendingUserAction(const std::string& name) {
  return "run pending user action " + name + " (priority, jump queue)";
}
std::string runQueuedState() {
  return "run queued state request";
}
// Prints the number still waiting, so the caller has to take the entry out before it measures the
// queue.
std::string dequeued(const std::string& name, std::size_t left) {
  return "dequeue action " + name + " (queue left=" + std::to_string(left) + ")";
}
// Distance comes before the offsets, both in the parameters and in the text.
std::string cursorReaction(const std::string& clip, double dist, double dx, double dy) {
  return "[idle] cursor lingered near -> react " + clip + " (dist=" + logInteger(dist) +
         " dx=" + logInteger(dx) + " dy=" + logInteger(dy) + ")";
}
// The "x3" is fixed wording. Counting the repeats is up to the caller, so a changed limit there
// needs a change here too.
std::string sameLookThrice(const std::string& action) {
  return "[idle] same look dir x3 -> other action " + action + " (avoid repeat)";
}
// Here the distance comes last, unlike in cursorReaction. All three are doubles, so a mixed-up
// call would still compile and just log wrong values.
std::string lookAtCursor(const std::string& clip, int64_t same, double dx, double dy, double dist) {
  return "[idle] look at cursor -> " + clip + " (same=" + std::to_string(same) +
         ", dx=" + logInteger(dx) + " dy=" + logInteger(dy) + " dist=" + logInteger(dist) + ")";
}
// The scale keeps two decimals while the away time goes through logInteger.
std::string awayDeepSleep(double away, double scale) {
  return "away " + logInteger(away) +
         "s -> auto deep sleep until activity (scale=" + logFixed(scale, 2) + ")";
}
// Both times are in seconds, first how long the user has been away, then how long the rest lasts.
std::string awayShortRest(double away, double hold, const std::string& variant) {
  return "away " + logInteger(away) + "s -> short rest " + logInteger(hold) + "s via " + variant;
}
std::string awayForcedAction(double away, const std::string& action) {
  return "away " + logInteger(away) + "s -> force one action " + action;
}

}  // namespace KivoApp::BehaviorEngineLines
