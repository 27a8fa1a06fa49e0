// Everything a PetController needs besides its main loop, for benchmarks: no sprite folder (so
// the fallback profile) unless one is given, a log that writes nowhere, the system random source
// and clock, a user who is present and a keep-awake that never reaches a bus (answering on the
// controller's loop).
//
//   QuietPetServices services;
//   auto controller = PetController::create("cat", services.over(loop));
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/SystemRandom.h"
#include "KivoApp/behavior/SystemWallClock.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "tests/support/behavior/FakeIdleTimeSource.h"
#include "tests/support/behavior/FakePowerInhibitor.h"

namespace KivoTest {

struct QuietPetServices {
  QuietPetServices()
      : QuietPetServices(KivoApp::BundleLocation{.bundleFolder = "/nonexistent/kivo-bench",
                                                 .resourcesFolder = std::nullopt}) {}
  // The sprite set and behaviour file found at `location` in place of none.
  explicit QuietPetServices(KivoApp::BundleLocation bundle)
      : log(KivoApp::Log::Options{.filePath = std::filesystem::path("/dev/null"),
                                  .standardError = false,
                                  .systemLog = false,
                                  .observer = {}}),
        location(std::move(bundle)),
        sprites(location, log),
        loader(location, log) {}

  // The services for a controller on `loop`; they refer to this object, which must outlive it.
  // Called once.
  KivoApp::PetController::Services over(KivoApp::MainLoop& loop) {
    keepAwake.emplace(log, loop, loop, std::make_unique<FakePowerInhibitor>());
    return {.loop = loop,
            .sprites = sprites,
            .loader = loader,
            .random = random,
            .wallClock = clock,
            .log = log,
            .keepAwake = *keepAwake,
            .idleTime = idle};
  }

  KivoApp::Log log;
  KivoApp::BundleLocation location;
  KivoApp::SpriteLibrary sprites;
  KivoApp::BehaviorConfigLoader loader;
  KivoApp::SystemRandom random;
  KivoApp::SystemWallClock clock;
  FakeIdleTimeSource idle;                      // seconds 0: the user is present
  std::optional<KivoApp::KeepAwake> keepAwake;  // made by over()
};

}  // namespace KivoTest
