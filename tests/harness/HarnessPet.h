// The pet of kivo-harness: a PetController over a generated sprite set (the test behaviour
// file and one clip per clip the default actions play) or a given sprite folder, with the
// default action table registered and the autonomous loop running, on a ThreadedLoop of its
// own (headless) or on the caller's main loop (the window mode). Its idle time and keep-awake
// are quiet stand-ins, or the desktop's (X11, logind).
//
//   HarnessPet pet(spritesFolder, HarnessPet::SystemServices::quiet, Log::shared());
//   KivoServer server(pet.service(), host, port, Log::shared());
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "KivoApp/behavior/IdleTimeSource.h"
#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/SystemRandom.h"
#include "KivoApp/behavior/SystemWallClock.h"
#include "KivoApp/behavior/ThreadedLoop.h"
#include "KivoApp/control/KivoService.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "tests/support/behavior/FakeIdleTimeSource.h"
#include "tests/support/model/SpriteSetFixture.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {

class HarnessPet {
 public:
  // Where the pet learns the user's idle time and how keep-awake holds the machine awake.
  enum class SystemServices {
    quiet,    // a user who is always present; keep-awake over an inhibitor that reaches no bus
    desktop,  // the X display's idle time; keep-awake over logind on a worker thread
  };

  // `spritesFolder`: a folder with behavior.json, manifest.json and action folders; empty for
  // the generated set.
  HarnessPet(const std::optional<std::filesystem::path>& spritesFolder, SystemServices services,
             KivoApp::Log& log);
  // On `loop`, which outlives the pet; build and destroy it on that loop's thread.
  HarnessPet(const std::optional<std::filesystem::path>& spritesFolder, SystemServices services,
             KivoApp::Log& log, KivoApp::MainLoop& loop);
  // Releases the controller on its loop, then stops a loop of its own.
  ~HarnessPet();
  HarnessPet(const HarnessPet&) = delete;
  HarnessPet& operator=(const HarnessPet&) = delete;

  const std::shared_ptr<KivoApp::KivoService>& service() const { return service_; }
  // Main thread only.
  const std::shared_ptr<KivoApp::PetController>& controller() const { return controller_; }
  KivoApp::SpriteLibrary& sprites() { return sprites_; }
  // Where the pet's sprite set is found, as the application's own location finds it.
  const KivoApp::BundleLocation& location() const { return location_; }
  KivoApp::MainLoop& loop() { return loop_; }

 private:
  HarnessPet(const std::optional<std::filesystem::path>& spritesFolder, SystemServices services,
             KivoApp::Log& log, KivoApp::MainLoop* loop);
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
  FakeIdleTimeSource presentUser_;
  KivoApp::IdleTimeSource& idle_;  // presentUser_ or the X display's
  // After everything the controller uses, before the controller.
  std::unique_ptr<KivoApp::ThreadedLoop> ownLoop_;  // absent on the caller's loop
  KivoApp::MainLoop& loop_;
  // keep-awake's worker: loop_ for the quiet stand-in, a thread of its own for logind
  std::optional<KivoApp::ThreadedLoop> logindWorker_;
  std::optional<KivoApp::KeepAwake> keepAwake_;
  std::shared_ptr<KivoApp::PetController> controller_;
  std::shared_ptr<KivoApp::KivoService> service_;
};

}  // namespace KivoTest
