// The two schedulers and fatigue: idle cadence with and without the rhythm, looks, the
// activity factor, and configured ranges that are reversed or not finite.
#include <cmath>
#include <limits>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/model/BehaviorConfigCodec.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

using KivoApp::BehaviorEngine;
using ::testing::AllOf;
using ::testing::Ge;
using ::testing::Le;

// The idle and look waits of fresh engines over the profile, each with its own seed: the idle
// wait as scheduled by the end of a 1 s action, the look wait as scheduled at construction.
struct Waits {
  std::vector<double> idle;
  std::vector<double> look;
};

// Each run builds its own engine, so one draw cannot affect the next. Profiles with random ranges
// need the 16 runs to sample the range, while profiles with a fixed wait pass 1.
Waits drawWaits(const std::string& profileMembers, int runs = 16) {
  Waits waits;
  for (int i = 0; i < runs; ++i) {
    EngineWorld world({{"groom", 1}}, EngineWorld::behavior(profileMembers), {},
                      SeededRandom::kDefaultSeed + i);
    // The clip lasts 1 s and the idle wait is drawn when it ends. Reading right after the advance
    // therefore gives the full wait, with nothing elapsed yet.
    world.engine().requestPlayAction("groom", false, true);
    world.advance(1);
    waits.idle.push_back(world.secondsUntil(*world.inspect().nextIdleActionAt()));
    // The look was scheduled 1 s earlier, so that second is added back: a wait of 3 s reads as 2 s
    // left. A look that falls due during the clip keeps its time, so a wait of 0.5 s reads as -0.5
    // and still comes out as 0.5.
    waits.look.push_back(world.secondsUntil(*world.inspect().nextLookAt()) + 1);
  }
  return waits;
}

TEST(BehaviorEngineConstruction, LoadsTheProfileThroughTheLoaderAndStartsInItsDefaultIdle) {
  ManualLoop loop;
  FixedWallClock clock;
  SeededRandom random;
  LogRecorder log;
  SpriteSetFixture set({{.name = "groom"}});
  // The configuration has to be on disk before the engine is built, because the constructor loads
  // it through the loader.
  set.writeBehavior(EngineWorld::behavior());
  KivoApp::SpriteLibrary sprites(set.location(), log.log());
  KivoApp::BehaviorConfigLoader loader(set.location(), log.log());

  BehaviorEngine engine(loop, sprites, loader, "cat", random, clock, log.log());

  EXPECT_EQ(engine.config().profile.id, "test");
  EXPECT_EQ(engine.idleStateId(), "stand");
  EXPECT_EQ(engine.posture(), KivoApp::Posture::standing);
  EXPECT_EQ(engine.phase(), BehaviorEngine::LoopPhase::idle);
  EXPECT_EQ(engine.activityState(), BehaviorEngine::ActivityState::none);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_THAT(log.messages()[0], ::testing::StartsWith("INFO behavior config loaded: "));
  KivoApp::BehaviorEngineInspector inspect(engine);
  EXPECT_TRUE(inspect.nextIdleActionAt() && inspect.nextLookAt()) << "both scheduled";
  EXPECT_EQ(engine.inputs.cursorDist, std::numeric_limits<double>::max());
  EXPECT_EQ(engine.inputs.systemIdleSeconds, 1'000'000);
}

TEST(BehaviorEngineConstruction, DestroyedEngineRunsNoHandlerOfItsSequence) {
  ManualLoop loop;
  FixedWallClock clock;
  SeededRandom random;
  LogRecorder log;
  SpriteSetFixture set(
      {{.name = "groom", .seconds = 2}, {.name = "writeenter"}, {.name = "writeloop"}});
  KivoApp::SpriteLibrary sprites(set.location(), log.log());
  const auto config = KivoApp::BehaviorConfigCodec::decode(EngineWorld::behavior()).value();
  int changes = 0;
  // The two rounds leave different work behind: the action has a 2 s clip running, and the session
  // has a first clip that is not yet shown.
  for (const bool session : {false, true}) {
    auto engine = std::make_unique<BehaviorEngine>(loop, sprites, config, random, clock, log.log());
    engine->onChanged = [&changes] { ++changes; };
    if (session) {
      engine->requestWork("write");  // its first clip shows on the loop's next turn
    } else {
      engine->requestPlayAction("groom", false, true);
    }
    // Starting an action or a session may notify too, so the count is cleared just before the
    // engine goes. Anything counted afterwards came from a handler that outlived it.
    changes = 0;
    engine.reset();
    // Long enough for the 2 s clip and the session's first clip to come due. The loop, the sprites
    // and the counter outlive the engine, so a leftover handler would show up in the count.
    loop.advance(10);
    EXPECT_EQ(changes, 0) << session;
    EXPECT_EQ(loop.pendingTimers(), 0u) << session;
  }
}

TEST(BehaviorEngineScheduling, RhythmWaitIsSixtyOverApmCutToTheDelayRange) {
  // At 8 actions a minute the base wait is 60 / 8 = 7.5 s. The lower bound 5.25 is 0.7 of that,
  // which allows for the random spread, and longer draws are cut to delayMax, 6 s.
  const std::string slow = R"("activityRhythm": {"enabled": true,
      "defaults": {"apm": 8, "delayMin": 2, "delayMax": 6}},
      "lookAtCursorEvery": {"min": 1000, "max": 1000})";
  for (const double wait : drawWaits(slow).idle) {
    EXPECT_THAT(wait, AllOf(Ge(5.25 - 1e-9), Le(6 + 1e-9)));
  }
  // Here 60 / 60 gives 1 s, which is raised to delayMin in every run, so the wait is exactly 2 s
  // in spite of the random spread.
  const std::string fast = R"("activityRhythm": {"enabled": true,
      "defaults": {"apm": 60, "delayMin": 2, "delayMax": 6}},
      "lookAtCursorEvery": {"min": 1000, "max": 1000})";
  for (const double wait : drawWaits(fast).idle) {
    EXPECT_NEAR(wait, 2, 1e-9);
  }
}

TEST(BehaviorEngineScheduling, ActivityFactorDividesBothWaits) {
  // Equal bounds remove the randomness, so one run is enough. The factor 0.05 is raised to 0.1,
  // giving 1 / 0.1 = 10 s for the idle wait and 3 / 0.1 = 30 s for the look.
  const auto calm = drawWaits(R"("activity": 0.05, "idleActionEvery": {"min": 1, "max": 1},
      "lookAtCursorEvery": {"min": 3, "max": 3})",
                              1);
  EXPECT_NEAR(calm.idle[0], 10, 1e-9) << "0.05 acts as 0.1";
  EXPECT_NEAR(calm.look[0], 30, 1e-9);
  const auto lively = drawWaits(R"("activity": 4, "idleActionEvery": {"min": 1, "max": 1},
      "lookAtCursorEvery": {"min": 1, "max": 1})",
                                1);
  // The idle wait is 1 / 4 = 0.25 s and has no floor at that size, while the look, also 0.25 s by
  // the division, is raised to 0.5 s.
  EXPECT_NEAR(lively.idle[0], 0.25, 1e-9);
  EXPECT_NEAR(lively.look[0], 0.5, 1e-9) << "a look waits at least 0.5 s";
}

TEST(BehaviorEngineScheduling, FatigueSlowsTheWaitsUpToItsMaximum) {
  // One action already costs the full fatigue of 1, so a second one would pass the cap. The
  // slowdown is 1 + 1 * 0.8 = 1.8, which turns the fixed idle wait of 1 s into 1.8 s.
  const std::string tired = R"("activityRhythm": {"fatigue": {"enabled": true,
      "perActionCost": 1, "maxSlow": 0.8}}, "idleActionEvery": {"min": 1, "max": 1},
      "lookAtCursorEvery": {"min": 1000, "max": 1000})";
  EngineWorld world({{"groom", 1}, {"happy1", 1}}, EngineWorld::behavior(tired));
  world.engine().requestPlayAction("groom", false, true);
  world.advance(1);
  world.engine().requestPlayAction("happy1", false, true);
  EXPECT_DOUBLE_EQ(world.inspect().fatigue(), 1) << "capped at 1";
  EXPECT_DOUBLE_EQ(world.inspect().fatigueSlow(), 1.8);
  world.advance(1);
  EXPECT_NEAR(world.secondsUntil(*world.inspect().nextIdleActionAt()), 1.8, 1e-9);
}

TEST(BehaviorEngineScheduling, ReversedRangeIsDrawnFromTheOrderedPair) {
  const auto waits = drawWaits(R"("idleActionEvery": {"min": 3, "max": 1},
      "lookAtCursorEvery": {"min": 9, "max": 4})");
  for (const double wait : waits.idle) {
    EXPECT_THAT(wait, AllOf(Ge(1), Le(3)));
  }
  for (const double wait : waits.look) {
    EXPECT_THAT(wait, AllOf(Ge(4), Le(9)));
  }
}

TEST(BehaviorEngineScheduling, NonFiniteBoundTakesTheDefaultBound) {
  // The bounds are set on the decoded configuration because JSON has no way to write NaN or
  // infinity as a number.
  auto config = KivoApp::BehaviorConfigCodec::decode(EngineWorld::behavior()).value();
  config.profile.idleActionEvery =
      KivoApp::RangeDef{.min = std::nan(""), .max = std::numeric_limits<double>::infinity()};
  // Each bound is replaced by itself: the infinite min becomes the default 3, while the valid max
  // of 4 is kept.
  config.profile.lookAtCursorEvery =
      KivoApp::RangeDef{.min = -std::numeric_limits<double>::infinity(), .max = 4};
  ManualLoop loop;
  FixedWallClock clock;
  SeededRandom random;
  LogRecorder log;
  SpriteSetFixture set;
  KivoApp::SpriteLibrary sprites(set.location(), log.log());
  const auto until = [&](BehaviorEngine::TimePoint at) {
    return std::chrono::duration<double>(at - loop.now()).count();
  };
  // All engines share one random source, so each draws new values. The loop never advances, so the
  // time left is the whole wait as scheduled at construction.
  for (int i = 0; i < 40; ++i) {
    BehaviorEngine engine(loop, sprites, config, random, clock, log.log());
    KivoApp::BehaviorEngineInspector inspect(engine);
    EXPECT_THAT(until(*inspect.nextIdleActionAt()), AllOf(Ge(1), Le(3))) << "default 1 ... 3";
    EXPECT_THAT(until(*inspect.nextLookAt()), AllOf(Ge(3), Le(4))) << "default min 3";
  }
}

}  // namespace
}  // namespace KivoTest
