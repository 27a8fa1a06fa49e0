// Cost of one broadcast of the pet's snapshot: the change handler plus one push into each open
// state stream, with 0, 1 and 100 streams open (target: under 50 microseconds at 100); and of one
// autonomous step of an idle cat, with and without the time-of-day rhythm.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/model/Log.h"
#include "bench/IdleCatBehavior.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/behavior/QuietPetServices.h"
#include "tests/support/model/SpriteSetFixture.h"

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

// One tick of the autonomous loop as the main loop runs it, in the steady state: the inputs
// handed to the engine, its tick and the next tick scheduled, for a present user and a cursor
// in view but out of reach, with nothing to broadcast.
void BM_AutonomousStep(benchmark::State& state) {
  const bool rhythm = state.range(0) != 0;
  KivoTest::SpriteSetFixture spriteSet({{.name = "groom", .seconds = 2}});
  spriteSet.writeBehavior(KivoBench::idleCatBehavior(rhythm));
  KivoTest::ManualLoop loop;
  KivoTest::QuietPetServices services(spriteSet.location());
  const std::shared_ptr<PetController> controller =
      PetController::create("cat", services.over(loop));
  controller->updateMouse({.x = 700, .y = 100});
  controller->startAutonomy();
  loop.advance(KivoBench::kIdleCatTick);  // the catalogue registers on first use
  int64_t broadcasts = 0;
  const KivoApp::Subscription counting =
      controller->addChangeListener([&broadcasts](const KivoApp::PetSnapshot&) { ++broadcasts; });
  for (auto _ : state) {
    loop.advance(KivoBench::kIdleCatTick);
  }
  state.counters["broadcasts"] = static_cast<double>(broadcasts);  // 0 in the steady state
  state.SetLabel(rhythm ? "rhythm and fatigue on" : "rhythm off");
}
BENCHMARK(BM_AutonomousStep)->Arg(0)->Arg(1);

}  // namespace
