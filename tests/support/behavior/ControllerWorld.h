// A pet controller in a test world: a generated sprite set with a behaviour file beside it,
// virtual time, a seeded random source, a pinned wall clock, fake idle time and power
// inhibitor (whose answers arrive at the loop's next turn), and a recording log; a change
// listener records every broadcast snapshot.
//
//   ControllerWorld world({{.name = "groom", .seconds = 2}}, EngineWorld::behavior());
//   world.pet().playAnimation("groom", false, true);
//   world.loop().advance(2);  // world.broadcasts() counts what was published
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/Subscription.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "tests/support/behavior/FakeIdleTimeSource.h"
#include "tests/support/behavior/FakePowerInhibitor.h"
#include "tests/support/behavior/FixedWallClock.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/behavior/PetControllerInspector.h"
#include "tests/support/behavior/SeededRandom.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace KivoTest {

class ControllerWorld {
 public:
  // Lets a world write its own files (frames, manifest) into the sprite set before it is used.
  using Furnish = std::function<void(SpriteSetFixture&)>;

  // Builds the sprite set from `clips`, writes `behaviorJson` as the behaviour file, runs
  // `furnish` and creates the controller for the profile "cat" with the recording listener
  // added, on a loop that wakes as `wakes` says.
  ControllerWorld(const std::vector<FixtureClip>& clips, const std::string& behaviorJson,
                  uint64_t seed = SeededRandom::kDefaultSeed, const Furnish& furnish = {},
                  ManualLoop::Wakes wakes = ManualLoop::Wakes::atEveryDueTime);
  ~ControllerWorld();

  KivoApp::PetController& pet() { return *pet_; }
  const std::shared_ptr<KivoApp::PetController>& petPointer() const { return pet_; }
  // Lets go of the controller, as the application does at exit; pet() is unusable afterwards.
  void releasePet() { pet_.reset(); }
  KivoApp::BehaviorEngine& engine() { return KivoApp::PetControllerInspector(*pet_).engine(); }
  KivoApp::PetControllerInspector inspect() { return KivoApp::PetControllerInspector(*pet_); }
  ManualLoop& loop() { return loop_; }
  FixedWallClock& clock() { return clock_; }
  FakeIdleTimeSource& idle() { return idle_; }
  FakePowerInhibitor& inhibitor() { return *inhibitor_; }
  KivoApp::SpriteLibrary& sprites() { return *sprites_; }
  SeededRandom& random() { return random_; }

  // Snapshots the recording listener received, in order; `broadcasts()` counts them.
  const std::vector<KivoApp::PetSnapshot>& published() const { return published_; }
  int64_t broadcasts() const { return static_cast<int64_t>(published_.size()); }
  // Broadcasts since the last call (the first call counts from construction).
  int64_t takeBroadcasts();
  // The published snapshots, forgetting them (long runs keep memory flat this way).
  std::vector<KivoApp::PetSnapshot> takePublished();

  // The controller's and engine's log lines, as "INFO <message>"; `take` also forgets them.
  std::vector<std::string> lines() const { return log_.messages(); }
  std::vector<std::string> takeLines();

 private:
  ManualLoop loop_;
  FixedWallClock clock_;
  SeededRandom random_;
  FakeIdleTimeSource idle_;
  LogRecorder resourceLog_;
  LogRecorder log_;
  SpriteSetFixture spriteSet_;
  std::unique_ptr<KivoApp::SpriteLibrary> sprites_;
  std::unique_ptr<KivoApp::BehaviorConfigLoader> loader_;
  FakePowerInhibitor* inhibitor_ = nullptr;  // owned by keepAwake_
  std::unique_ptr<KivoApp::KeepAwake> keepAwake_;
  std::vector<KivoApp::PetSnapshot> published_;
  int64_t counted_ = 0;
  std::shared_ptr<KivoApp::PetController> pet_;
  KivoApp::Subscription recording_;
};

}  // namespace KivoTest
