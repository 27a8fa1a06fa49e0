// The pet of kivo-harness: a PetController over a generated sprite set (the test behaviour
// file and one clip per clip the default actions play) or a given sprite folder, with the
// default action table registered and the autonomous loop running, on a ThreadedLoop of its
// own (headless) or on the caller's main loop (the window mode). No X11, no logind.
//
//   HarnessPet pet(spritesFolder, Log::shared());   // spritesFolder may be empty
//   KivoServer server(pet.service(), host, port, Log::shared());
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/SystemRandom.h"
#include "KivoApp/behavior/SystemWallClock.h"
#include "KivoApp/behavior/ThreadedLoop.h"
#include "KivoApp/control/KivoService.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/platform/KeepAwake.h"
#include "tests/support/FakeIdleTimeSource.h"
#include "tests/support/SpriteSetFixture.h"
#include "tests/support/TempFolder.h"

namespace KivoTest {

class HarnessPet {
 public:
  // `spritesFolder`: a folder with behavior.json, manifest.json and action folders; empty for
  // the generated set.
  HarnessPet(const std::optional<std::filesystem::path>& spritesFolder, KivoApp::Log& log);
  // On `loop`, which outlives the pet; build and destroy it on that loop's thread.
  HarnessPet(const std::optional<std::filesystem::path>& spritesFolder, KivoApp::Log& log,
             KivoApp::MainLoop& loop);
  // Releases the controller on its loop, then stops a loop of its own.
  ~HarnessPet();
  HarnessPet(const HarnessPet&) = delete;
  HarnessPet& operator=(const HarnessPet&) = delete;

  const std::shared_ptr<KivoApp::KivoService>& service() const { return service_; }
  // Main thread only.
  const std::shared_ptr<KivoApp::PetController>& controller() const { return controller_; }
  KivoApp::SpriteLibrary& sprites() { return sprites_; }
  KivoApp::MainLoop& loop() { return loop_; }

 private:
  HarnessPet(const std::optional<std::filesystem::path>& spritesFolder, KivoApp::Log& log,
             KivoApp::MainLoop* loop);
  // Fills `generated` when there is no `folder`, else links `folder` into `links`.
  static KivoApp::BundleLocation prepareSprites(const std::optional<std::filesystem::path>& folder,
                                                SpriteSetFixture& generated,
                                                const TempFolder& links);
  // Runs `task` on the pet's loop and waits for it.
  void onLoop(const std::function<void()>& task);

  KivoApp::Log& log_;
  TempFolder links_;
  SpriteSetFixture generated_;
  KivoApp::BundleLocation location_;
  KivoApp::SpriteLibrary sprites_;
  KivoApp::BehaviorConfigLoader loader_;
  KivoApp::SystemRandom random_;
  KivoApp::SystemWallClock wallClock_;
  FakeIdleTimeSource idle_;
  KivoApp::KeepAwake keepAwake_;
  // After everything the controller uses, before the controller.
  std::unique_ptr<KivoApp::ThreadedLoop> ownLoop_;  // absent on the caller's loop
  KivoApp::MainLoop& loop_;
  std::shared_ptr<KivoApp::PetController> controller_;
  std::shared_ptr<KivoApp::KivoService> service_;
};

}  // namespace KivoTest
