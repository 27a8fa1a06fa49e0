// Cost of the engine's decision step on an idle cat (the pet's steady state, once per tick) and
// of one user action started on an idle cat, with and without the time-of-day rhythm.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/model/BehaviorConfigCodec.h"
#include "KivoApp/model/Log.h"
#include "bench/IdleCatBehavior.h"
#include "tests/support/behavior/FixedWallClock.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/behavior/SeededRandom.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace {

using KivoApp::BehaviorEngine;

constexpr double kTick = KivoBench::kIdleCatTick;

class BenchWorld {
 public:
  explicit BenchWorld(bool rhythm)
      : log_({.filePath = "/dev/null", .standardError = false, .systemLog = false, .observer = {}}),
        spriteSet_({{.name = "groom", .seconds = 2}, {.name = "idleloop", .seconds = 2}}),
        sprites_(spriteSet_.location(), log_) {
    engine_ = std::make_unique<BehaviorEngine>(
        loop_, sprites_,
        KivoApp::BehaviorConfigCodec::decode(KivoBench::idleCatBehavior(rhythm)).value(), random_,
        clock_, log_);
    engine_->inputs.systemIdleSeconds = 0.2;
    engine_->inputs.cursorDX = 600;
    engine_->inputs.cursorDY = 100;
    engine_->inputs.cursorDist = 608;
    int changes = 0;
    engine_->onChanged = [changes]() mutable { ++changes; };
    engine_->tick(kTick);  // the catalogue registers on first use
  }

  BehaviorEngine& engine() { return *engine_; }

 private:
  KivoTest::ManualLoop loop_;
  KivoTest::FixedWallClock clock_;
  KivoTest::SeededRandom random_;
  KivoApp::Log log_;
  KivoTest::SpriteSetFixture spriteSet_;
  KivoApp::SpriteLibrary sprites_;
  std::unique_ptr<BehaviorEngine> engine_;
};

void BM_TickIdleCat(benchmark::State& state) {
  BenchWorld world(state.range(0) != 0);
  auto& engine = world.engine();
  for (auto _ : state) {
    engine.tick(kTick);
  }
  state.SetLabel(state.range(0) ? "rhythm and fatigue on" : "rhythm off");
}
BENCHMARK(BM_TickIdleCat)->Arg(0)->Arg(1);

// One user action started at once on an idle cat (lower-casing, gates, the "plays now" log
// line, three change notifications, the runner's timer), then the reset that makes the cat
// idle again for the next iteration.
void BM_UserActionStart(benchmark::State& state) {
  BenchWorld world(state.range(0) != 0);
  auto& engine = world.engine();
  for (auto _ : state) {
    engine.requestPlayAction("Groom", false, true);
    engine.requestPlayAction("idle", false, true);
  }
  state.SetLabel(state.range(0) ? "rhythm and fatigue on" : "rhythm off");
}
BENCHMARK(BM_UserActionStart)->Arg(0)->Arg(1);

// The reset alone, to separate its share from the start above.
void BM_ResetToIdle(benchmark::State& state) {
  BenchWorld world(false);
  auto& engine = world.engine();
  for (auto _ : state) {
    engine.requestPlayAction("idle", false, true);
  }
}
BENCHMARK(BM_ResetToIdle);

}  // namespace
