// Cost of one broadcast of the pet's snapshot: the change handler plus one push into each open
// state stream, with 0, 1 and 100 streams open (target: under 50 microseconds at 100).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/SystemRandom.h"
#include "KivoApp/behavior/SystemWallClock.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/platform/KeepAwake.h"
#include "tests/support/FakeIdleTimeSource.h"
#include "tests/support/FakePowerInhibitor.h"

namespace {

using KivoApp::PetController;
using KivoApp::SnapshotStream;

// Broadcasts between two drains of the streams: far below the backlog limit.
constexpr int64_t kDrainEvery = 1000;

// A main loop that never runs anything: the benchmark calls the controller directly.
class IdleLoop final : public KivoApp::MainLoop {
 public:
  void post(std::function<void()>) override {}
  KivoApp::Timer after(double, std::function<void()>) override {
    return KivoApp::Timer(std::make_shared<bool>(false));
  }
  Clock::time_point now() const override { return Clock::now(); }
};

// The controller over no sprite folder (the fallback profile), logging nowhere.
struct Pet {
  Pet()
      : log(KivoApp::Log::Options{.filePath = std::filesystem::path("/dev/null"),
                                  .standardError = false,
                                  .systemLog = false,
                                  .observer = {}}),
        location{.bundleFolder = "/nonexistent/kivo-bench", .resourcesFolder = std::nullopt},
        sprites(location, log),
        loader(location, log),
        keepAwake(log, std::make_unique<KivoTest::FakePowerInhibitor>()),
        controller(PetController::create("cat", {.loop = loop,
                                                 .sprites = sprites,
                                                 .loader = loader,
                                                 .random = random,
                                                 .wallClock = clock,
                                                 .log = log,
                                                 .keepAwake = keepAwake,
                                                 .idleTime = idle})) {}

  IdleLoop loop;
  KivoApp::SystemRandom random;
  KivoApp::SystemWallClock clock;
  KivoTest::FakeIdleTimeSource idle;  // the user is present
  KivoApp::Log log;
  KivoApp::BundleLocation location;
  KivoApp::SpriteLibrary sprites;
  KivoApp::BehaviorConfigLoader loader;
  KivoApp::KeepAwake keepAwake;
  std::shared_ptr<PetController> controller;
};

void BM_Broadcast(benchmark::State& state) {
  Pet pet;
  PetController& controller = *pet.controller;
  int64_t redraws = 0;
  controller.onChange = [&redraws](const KivoApp::PetSnapshot&) { ++redraws; };
  controller.say("meow, the build is green", 3);
  controller.updatePosition(1640, 24);
  std::vector<std::shared_ptr<SnapshotStream>> streams;
  for (int64_t i = 0; i < state.range(0); ++i) {
    streams.push_back(controller.stateUpdates());
  }
  int64_t sinceDrain = 0;
  for (auto _ : state) {
    controller.broadcast();
    if (++sinceDrain == kDrainEvery) {
      state.PauseTiming();
      for (const auto& stream : streams) {
        while (stream->tryPop()) {
        }
      }
      sinceDrain = 0;
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(redraws);
  state.counters["streams"] = static_cast<double>(streams.size());
}
BENCHMARK(BM_Broadcast)->Arg(0)->Arg(1)->Arg(100);

}  // namespace
