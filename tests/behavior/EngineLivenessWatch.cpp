/*
 * Watches a running engine from outside for states that never end. Each check() first turns new
 * start lines from the log into deadlines, then looks for an overdue session, a flag with no
 * running sequence, an untaken nap wake and a stuck request, and returns the first one found.
 * Times come from the loop's clock, so they follow whatever time that loop keeps. The waiting
 * checks add up the time between calls, which makes a result depend on the calls before it: use
 * one watch for a whole run and hand it each log line once.
 */
#include "tests/behavior/EngineLivenessWatch.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "tests/support/behavior/BehaviorEngineInspector.h"

namespace KivoTest {

namespace {

using KivoApp::BehaviorEngine;
using KivoApp::BehaviorEngineInspector;
using KivoApp::Posture;

constexpr double kShortestStep = 0.2;  // the runner's floor for a clip's own time

std::vector<std::string> splitNames(const std::string& joined) {
  std::vector<std::string> names;
  std::stringstream in(joined);
  for (std::string name; std::getline(in, name, ',');) {
    names.push_back(name);
  }
  return names;
}

// The names a session's start line lists after its colon.
std::vector<std::string> listedNames(const std::string& line) {
  // Takes what follows the first ": ", so the caller must pass a line that has one. With "...:
  // a,b" the result is {"a", "b"}.
  return splitNames(line.substr(line.find(": ") + 2));
}

// The word after `key` in `line`, up to the next space, when `key` occurs.
std::optional<std::string> wordAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t from = at + key.size();
  // When no space follows, find() gives npos and the length becomes huge; substr() cuts that to
  // the end of the line, so a last word is still found.
  return line.substr(from, line.find(' ', from) - from);
}

KivoApp::MainLoop::Clock::duration seconds(double s) {
  // The cast drops what is finer than the clock's tick.
  return std::chrono::duration_cast<KivoApp::MainLoop::Clock::duration>(
      std::chrono::duration<double>(s));
}

double secondsBetween(KivoApp::MainLoop::Clock::time_point from,
                      KivoApp::MainLoop::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

EngineLivenessWatch::EngineLivenessWatch(BehaviorEngine& engine, KivoApp::MainLoop& loop,
                                         KivoApp::SpriteLibrary& sprites, Options options)
    : engine_(engine), loop_(loop), sprites_(sprites), options_(std::move(options)) {}

int EngineLivenessWatch::endsSeen(const std::string& kind) const {
  const auto seen = ends_.find(kind);
  // Looks up without operator[], which could not be used in a const method and would add an empty
  // entry.
  return seen == ends_.end() ? 0 : seen->second;
}

double EngineLivenessWatch::stepSeconds(const std::string& clip) {
  // A clip shorter than the floor still takes 0.2 s in the runner, so summing raw durations would
  // put the deadline too early.
  return std::max(sprites_.duration(clip), kShortestStep);
}

void EngineLivenessWatch::expectEnd(const std::string& kind, std::function<bool()> running,
                                    TimePoint by) {
  // At most one deadline exists per kind. A new start replaces the old deadline, and the session
  // it stood for is then not counted in ends_.
  std::erase_if(deadlines_, [&](const Deadline& d) { return d.kind == kind; });
  deadlines_.push_back({kind, std::move(running), by});
}

void EngineLivenessWatch::noteStarts(const std::vector<std::string>& lines, TimePoint now) {
  const KivoApp::ProfileConfig& profile = engine_.config().profile;
  for (const std::string& line : lines) {
    if (line.starts_with("INFO enter fish session (")) {
      double total = 0;
      for (const std::string& variant : listedNames(line)) {
        const double enter = sprites_.duration(variant + "enter");
        const double done = sprites_.duration(variant + "done");
        // The hold fills the action up to the configured time but lasts at least 2 s. With enter
        // and done clips of 1 s each, a setting of 10 gives 1 + 8 + 1 = 10 s, while a setting of 3
        // gives 1 + 2 + 1 = 4 s. The hold subtracts the raw durations, and only the clip steps get
        // the floor.
        total += stepSeconds(variant + "enter") +
                 std::max(profile.fishPerActionSec() - (enter + done), 2.0) +
                 stepSeconds(variant + "done");
      }
      expectEnd(
          "fish", [this] { return engine_.fishSession(); }, now + seconds(total));
    } else if (line.starts_with("INFO enter play session (")) {
      double total = 0;
      for (const std::string& action : listedNames(line)) {
        // The gap is counted after the last action too; a negative setting counts as no gap.
        total += stepSeconds(action) + std::max(profile.playGapSec(), 0.0);
      }
      expectEnd(
          "play", [this] { return engine_.isPlaying(); }, now + seconds(total));
    } else if (line.starts_with("INFO enter system activity ")) {
      const auto variant = wordAfter(line, " variant=");
      const auto hold = wordAfter(line, " hold=");  // "25.0s"; a persistent one has none
      if (variant && hold) {
        // atof() stops at the "s", so "25.0s" reads as 25. Without a hold no end can be computed,
        // and no deadline is set.
        const double total = stepSeconds(*variant + "enter") + std::atof(hold->c_str()) +
                             stepSeconds(*variant + "done");
        expectEnd(
            "activity", [this] { return engine_.systemActivityId().has_value(); },
            now + seconds(total));
      }
    }
  }
}

std::optional<std::string> EngineLivenessWatch::endsInTime(TimePoint now) {
  for (auto it = deadlines_.begin(); it != deadlines_.end();) {
    // Asked before the lateness, so a session that is already over counts as ended even if this
    // check comes after its deadline.
    if (!it->running()) {
      ++ends_[it->kind];
      it = deadlines_.erase(it);
      continue;
    }
    // Negative until the deadline passes. For a deadline at 40.0 s, a check at 40.05 s is within
    // the leeway and one at 40.2 s reports the session.
    const double late = secondsBetween(it->by, now);
    if (late > kEndLeewaySeconds) {
      return "the " + it->kind + " session runs " + std::to_string(late) +
             " s past the end its start implies";
    }
    ++it;
  }
  return std::nullopt;
}

std::optional<std::string> EngineLivenessWatch::flagsHaveASequence() {
  // While the runner is busy, a set flag may belong to what it is playing, so the flags are judged
  // only when it is idle.
  if (BehaviorEngineInspector(engine_).runnerBusy()) {
    return std::nullopt;
  }
  if (engine_.isExiting()) {
    return "isExiting is set but no exit clip plays";
  }
  if (engine_.isPlaying()) {
    return "a play session is set but none plays";
  }
  if (engine_.fishSession()) {
    return "a fish session is set but none plays";
  }
  if (engine_.systemActivityId()) {
    return "a system activity is set but none plays";
  }
  return std::nullopt;
}

std::optional<std::string> EngineLivenessWatch::napWakeTaken(double elapsed) {
  const auto& napWakeAt = BehaviorEngineInspector(engine_).napWakeAt();
  // Owed means asleep, with the wake time reached (equal counts) and no stop holding. stopHolds is
  // called without a test for empty, so the options must supply it.
  const bool owed = engine_.posture() == Posture::sleeping && napWakeAt &&
                    !(loop_.now() < *napWakeAt) && !options_.stopHolds();
  // Time counts only between two checks in a row that both saw the wake owed. With checks 1 s
  // apart and no grace, the first gives 0 and passes, the second gives 1 and reports; one check
  // that finds it not owed starts over.
  napOwed_ = owed && napWasOwed_ ? napOwed_ + elapsed : 0;
  napWasOwed_ = owed;
  if (napOwed_ > options_.napGraceSeconds) {
    return "a passed nap wake stays owed for " + std::to_string(napOwed_) + " s without a stop";
  }
  return std::nullopt;
}

std::optional<std::string> EngineLivenessWatch::waitsServed(double elapsed) {
  BehaviorEngineInspector inspect(engine_);
  // The cat is free to serve a request only if all of these hold; time spent otherwise is not held
  // against the engine.
  const bool quietStanding = engine_.phase() == BehaviorEngine::LoopPhase::idle &&
                             !inspect.runnerBusy() && engine_.activeAnimation().empty() &&
                             engine_.posture() == Posture::standing;
  const std::size_t queueSize = inspect.actionQueue().size();
  if (queueSize < lastQueueSize_) {
    queueFront_.waited = 0;  // an entry left: the next one starts waiting
  }
  lastQueueSize_ = queueSize;
  const auto served = [elapsed](Patience& patience, bool waiting,
                                bool free) -> std::optional<std::string> {
    // A wait grows in quiet time, pauses while the cat is busy and returns to zero once nothing
    // waits. So 70 s quiet, 30 s busy and 60 s quiet make 130 s, over the limit of 120.
    patience.waited = waiting ? patience.waited + (free ? elapsed : 0) : 0;
    if (patience.waited > kSlotPatienceSeconds) {
      return std::string(patience.what) + " has waited " + std::to_string(patience.waited) +
             " s while the cat stood quiet";
    }
    return std::nullopt;
  };
  if (auto fault = served(userAction_, inspect.pendingUserAction().has_value(), quietStanding)) {
    return fault;
  }
  if (auto fault = served(sessionRequest_, inspect.pendingState().has_value(), quietStanding)) {
    return fault;
  }
  // A stop pauses only the queue's clock; the user action and the session request above keep
  // counting through it.
  return served(queueFront_, queueSize > 0, quietStanding && !options_.stopHolds());
}

std::optional<std::string> EngineLivenessWatch::check(const std::vector<std::string>& newLines) {
  const TimePoint now = loop_.now();
  // The first call has no earlier one to measure from, so it adds no waiting time.
  const double elapsed = lastCheck_ ? secondsBetween(*lastCheck_, now) : 0;
  lastCheck_ = now;
  // Must come before endsInTime(), so that a session that began and ended since the last call
  // still gets a deadline and is counted as ended. Deadlines start from this check, not from the
  // moment the line was logged.
  noteStarts(newLines, now);
  if (auto fault = endsInTime(now)) {
    return fault;
  }
  if (auto fault = flagsHaveASequence()) {
    return fault;
  }
  if (auto fault = napWakeTaken(elapsed)) {
    return fault;
  }
  return waitsServed(elapsed);
}

}  // namespace KivoTest
