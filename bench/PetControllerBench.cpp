// Cost of one broadcast of the pet's snapshot: the change handler plus one push into each open
// state stream, with 0, 1 and 100 streams open (target: under 50 microseconds at 100).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/model/Log.h"
#include "tests/support/behavior/QuietPetServices.h"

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
  IdleLoop loop;
  KivoTest::QuietPetServices services;
  std::shared_ptr<PetController> controller = PetController::create("cat", services.over(loop));
};

void BM_Broadcast(benchmark::State& state) {
  Pet pet;
  PetController& controller = *pet.controller;
  int64_t redraws = 0;
  const KivoApp::Subscription redrawing =
      controller.addChangeListener([&redraws](const KivoApp::PetSnapshot&) { ++redraws; });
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
