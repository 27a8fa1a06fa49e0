// A behaviour engine in a test world: a generated sprite set, a behaviour file given as JSON
// text, virtual time, a seeded random source, a pinned wall clock and a recording log, with a
// record of every change notification and of the clips shown.
//
//   EngineWorld world({{"groom", 2.0}}, EngineWorld::behavior());  // groom lasts 2 s
//   world.engine().requestPlayAction("groom", false, true);
//   world.run(2.0);  // ticks every kTick seconds of virtual time
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "tests/support/behavior/BehaviorEngineInspector.h"
#include "tests/support/behavior/FixedWallClock.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/behavior/SeededRandom.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace KivoTest {

// One clip of the generated sprite set: its one-pass duration and whether it is sticky.
struct Clip {
  std::string name;
  double seconds = 1;
  bool sticky = false;
};

class EngineWorld {
 public:
  static constexpr double kTick = 0.25;

  // The behaviour file: a profile with the idle states "stand" (standing, the default) and
  // "sit" (sitting), any further profile keys given as JSON members, and the actions list.
  static std::string behavior(const std::string& profileMembers = "",
                              const std::string& actions = "");

  // Builds the sprite set and the engine; `randomClick` goes into the manifest and `seed` seeds
  // the random source. The engine's
  // inputs start as a controller would leave them with the user present: no idle seconds and
  // the cursor far away straight to the right.
  EngineWorld(const std::vector<Clip>& clips, const std::string& behaviorJson,
              const std::vector<std::string>& randomClick = {},
              uint64_t seed = SeededRandom::kDefaultSeed);
  ~EngineWorld();

  KivoApp::BehaviorEngine& engine() { return *engine_; }
  KivoApp::BehaviorEngineInspector inspect() { return KivoApp::BehaviorEngineInspector(*engine_); }
  ManualLoop& loop() { return loop_; }
  FixedWallClock& clock() { return clock_; }
  SeededRandom& random() { return random_; }

  // Change notifications so far.
  int changes() const { return changes_; }
  // The active animation at each notification, without consecutive repeats ("" included).
  const std::vector<std::string>& shown() const { return shown_; }
  void clearShown() { shown_.clear(); }
  // The engine's log lines so far, as "INFO <message>"; `take` also forgets them.
  std::vector<std::string> lines() const { return log_.messages(); }
  std::vector<std::string> takeLines();

  // Moves virtual time without ticking.
  void advance(double seconds) { loop_.advance(seconds); }
  // Moves virtual time by `seconds` in steps of kTick, ticking the engine after each step.
  void run(double seconds);
  // Seconds from now until `at` (negative when it has passed).
  double secondsUntil(KivoApp::BehaviorEngine::TimePoint at) const;

 private:
  ManualLoop loop_;
  FixedWallClock clock_;
  SeededRandom random_;
  LogRecorder catalogueLog_;
  LogRecorder log_;
  SpriteSetFixture spriteSet_;
  std::unique_ptr<KivoApp::SpriteLibrary> sprites_;
  std::unique_ptr<KivoApp::BehaviorEngine> engine_;
  int changes_ = 0;
  std::vector<std::string> shown_;
};

}  // namespace KivoTest
