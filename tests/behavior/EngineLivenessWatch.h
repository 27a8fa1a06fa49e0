// Liveness checks for long runs of the engine: a session without a stop ends by the time its
// start line implies; no exit or session flag stays set without the sequence that ends it; a
// passed nap wake of a sleeping cat does not survive a tick without a stop; and a waiting user
// action, session request or queued action does not outlive a couple of minutes of a cat that
// stands quiet. Runs that play the farewell are outside its scope (it keeps the exit flag).
//
//   EngineLivenessWatch watch(engine, loop, sprites, {.stopHolds = [&] { return stop; }});
//   engine.tick(seconds);
//   if (auto fault = watch.check(newLogLines)) FAIL() << *fault;
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace KivoTest {

class EngineLivenessWatch {
 public:
  struct Options {
    // True while a stop holds the autonomous stages (do not disturb, a task, a bubble), as the
    // last tick saw it.
    std::function<bool()> stopHolds;
    // How long a passed nap wake may stay owed after the first check that saw it, beyond the
    // tick that must take it: 0 when checks follow each tick, more when they do not.
    double napGraceSeconds = 0;
  };

  // How long an entry may wait while the cat stands quiet before it counts as stuck.
  static constexpr double kSlotPatienceSeconds = 120;
  // Leeway for a session's end over its computed time (holds are logged with one decimal).
  static constexpr double kEndLeewaySeconds = 0.1;

  EngineLivenessWatch(KivoApp::BehaviorEngine& engine, KivoApp::MainLoop& loop,
                      KivoApp::SpriteLibrary& sprites, Options options);

  // Reads the engine's log lines since the last call and its state now; gives a description of
  // the first liveness fault found, or nothing.
  std::optional<std::string> check(const std::vector<std::string>& newLines);

  // How many timed sessions of a kind ("fish", "play", "activity") were seen to end, by their
  // time or a stop, so a run can show that it put them to the test.
  int endsSeen(const std::string& kind) const;

 private:
  using TimePoint = KivoApp::MainLoop::Clock::time_point;

  // A session that must end by a computed time.
  struct Deadline {
    std::string kind;
    std::function<bool()> running;
    TimePoint by;
  };
  // Time an entry has waited while the cat stood quiet; reset when the entry goes.
  struct Patience {
    const char* what;
    double waited = 0;
  };

  void noteStarts(const std::vector<std::string>& lines, TimePoint now);
  void expectEnd(const std::string& kind, std::function<bool()> running, TimePoint by);
  // The time the runner gives a clip step without a hold.
  double stepSeconds(const std::string& clip);
  std::optional<std::string> endsInTime(TimePoint now);
  std::optional<std::string> flagsHaveASequence();
  std::optional<std::string> napWakeTaken(double elapsed);
  std::optional<std::string> waitsServed(double elapsed);

  KivoApp::BehaviorEngine& engine_;
  KivoApp::MainLoop& loop_;
  KivoApp::SpriteLibrary& sprites_;
  Options options_;
  std::vector<Deadline> deadlines_;
  std::map<std::string, int> ends_;
  std::optional<TimePoint> lastCheck_;
  double napOwed_ = 0;
  bool napWasOwed_ = false;
  Patience userAction_{"the pending user action"};
  Patience sessionRequest_{"the pending session request"};
  Patience queueFront_{"the first queued action"};
  std::size_t lastQueueSize_ = 0;
};

}  // namespace KivoTest
