// Lie rest and the posture swaps: configured actions with their hold settings, the built-in
// fallbacks, and the refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

using KivoApp::BehaviorEngine;
using KivoApp::PetState;
using KivoApp::Posture;
using Phase = BehaviorEngine::LoopPhase;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Follows the cat into and out of lying and sitting. A request plays its clips and then applies a
// hold: a posture, an idle state and often a clip such as sitrest that stays up in the idle phase.
// Behavior without a matching action id uses the built-in lists, and a configured action brings
// its own sequence and hold settings. The tests step the clock by exact clip lengths, so changing
// a length in this list means changing the times below.
const std::vector<Clip> kClips{{"lie", 0.5}, {"restenter", 1}, {"swapsit", 1},    {"swapstand", 1},
                               {"groom", 2}, {"sitrest", 1},   {"writeenter", 1}, {"writeloop", 1}};

TEST(BehaviorEnginePosture, FallbackLieRestLiesDownThenSitsInTheSitState) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.inputs.hasTask = true;
  engine.requestLieRest();
  EXPECT_EQ(engine.phase(), Phase::action);
  // Just short of the change at 0.5 + 1 = 1.5 seconds. The next step of 0.01 reaches it, which
  // pins the pause to its exact length.
  world.advance(1.49);
  EXPECT_EQ(engine.activeAnimation(), "lie") << "lie plays 0.5 s and pauses 1 s more";
  world.advance(0.01);
  EXPECT_EQ(engine.activeAnimation(), "restenter");
  // restenter lasts 1 second, so 2.5 seconds after the request the sequence is over and the hold
  // applies.
  world.advance(1);
  EXPECT_EQ(engine.posture(), Posture::sitting);
  EXPECT_EQ(engine.idleStateId(), "sit");
  EXPECT_EQ(engine.activeAnimation(), "sitrest");
  EXPECT_EQ(engine.phase(), Phase::idle);
  EXPECT_EQ(engine.inputs.petState, PetState::idle) << "idle even while a task is open";
  EXPECT_THAT(world.takeLines(), IsEmpty());
}

// restenter alone is not enough: without its first clip the sequence does not start halfway, and
// not even a change is reported.
TEST(BehaviorEnginePosture, FallbackLieRestWithoutTheLieClipDoesNothing) {
  EngineWorld world({{"restenter", 1}}, EngineWorld::behavior());
  world.engine().requestLieRest();
  EXPECT_EQ(world.changes(), 0);
  EXPECT_EQ(world.engine().phase(), Phase::idle);
}

// A configured lie rest gives way to a playing action and to a work session, and does so without a
// log line. The built-in one differs: it cancels a running session.
TEST(BehaviorEnginePosture, ConfiguredLieRestIsRefusedWhileTheCatIsBusy) {
  const std::string lieRest = R"({"id": "lierest", "clip": "lie"})";
  for (const bool working : {false, true}) {
    EngineWorld world(kClips, EngineWorld::behavior("", lieRest));
    auto& engine = world.engine();
    if (working) {
      engine.requestWork("write");
    } else {
      // groom lasts 2 seconds, so it is still playing when lie rest is requested half a second
      // later.
      engine.requestPlayAction("groom", false, true);
    }
    world.advance(0.5);
    world.takeLines();
    // The count is taken just before the request, so that changes made by starting groom or work
    // are not blamed on it.
    const int changes = world.changes();
    engine.requestLieRest();
    // The small step gives a start put off until the next moment a chance to show.
    world.advance(0.01);
    EXPECT_EQ(world.changes(), changes) << working;
    EXPECT_THAT(world.takeLines(), IsEmpty());
  }
}

TEST(BehaviorEnginePosture, ConfiguredLieRestAppliesItsHoldSettings) {
  const std::string lieRest = R"({"id": "lierest", "sequence": [{"clip": "lie"}],
      "holdAction": "sitrest", "holdIdle": "sit", "holdPosture": "sitting"})";
  EngineWorld world(kClips, EngineWorld::behavior(R"("actionGap": 0.75)", lieRest));
  auto& engine = world.engine();
  engine.requestLieRest();
  world.advance(0.5);
  EXPECT_EQ(engine.activeAnimation(), "sitrest");
  EXPECT_EQ(engine.idleStateId(), "sit");
  EXPECT_EQ(engine.posture(), Posture::sitting);
  EXPECT_EQ(engine.phase(), Phase::idle);
  // The configured actionGap counts from the end of the sequence, the moment the hold takes
  // effect, not from the request.
  EXPECT_DOUBLE_EQ(world.secondsUntil(world.inspect().neutralUntil()), 0.75);
}

TEST(BehaviorEnginePosture, EmptySequenceAppliesTheHoldInsideTheCall) {
  // A sequence that is present but empty wins over the clip, so swapsit never plays and the hold
  // applies at once.
  const std::string swap = R"({"id": "swaptosit", "sequence": [], "clip": "swapsit",
      "holdIdle": "sit", "holdPosture": "lounging"})";
  EngineWorld world(kClips, EngineWorld::behavior("", swap));
  auto& engine = world.engine();
  engine.requestSwapToSit();
  EXPECT_EQ(engine.idleStateId(), "sit");
  // The swap itself has already made the posture sitting, and "lounging" does not replace it.
  EXPECT_EQ(engine.posture(), Posture::sitting) << "an unknown hold posture keeps the posture";
  EXPECT_EQ(engine.activeAnimation(), "");
  EXPECT_EQ(world.changes(), 1);
}

// The log line names the posture asked for, not the current one. A working cat refuses both swaps,
// so it is told it is "already sitting" as well as "already standing", and it stays working.
TEST(BehaviorEnginePosture, SwapsAreRefusedInTheWrongPostureWithTheirLines) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestSwapToStand();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO posture already standing, skip swap to stand"));
  engine.requestWork("write");
  engine.requestSwapToSit();
  engine.requestSwapToStand();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO posture already sitting, skip swap to sit",
                                             "INFO posture already standing, skip swap to stand"));
  EXPECT_EQ(engine.posture(), Posture::working);
}

TEST(BehaviorEnginePosture, SitThenStandRestoresTheIdleStateFromBeforeTheSit) {
  // swaptostand has no hold settings on purpose: the return to "stand" must come from the idle
  // state remembered when the cat sat down.
  const std::string actions = R"({"id": "swaptosit", "clip": "swapsit", "holdIdle": "sit",
      "holdAction": "sitrest", "holdPosture": "sitting"},
      {"id": "swaptostand", "clip": "swapstand"})";
  EngineWorld world(kClips, EngineWorld::behavior("", actions));
  auto& engine = world.engine();
  engine.requestSwapToSit();
  world.advance(1);
  ASSERT_EQ(engine.idleStateId(), "sit");
  engine.requestSwapToStand();
  // The posture changes inside the call, while the idle state waits for swapstand to end a second
  // later. Code that reads both sees them disagree in between.
  EXPECT_EQ(engine.posture(), Posture::standing);
  world.advance(1);
  EXPECT_EQ(engine.idleStateId(), "stand");
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_EQ(engine.phase(), Phase::idle);
  // The empty name at the end means no clip is active: standing has no hold clip, so sitrest must
  // not come back.
  EXPECT_THAT(world.shown(), ElementsAre("swapsit", "sitrest", "swapstand", ""));
}

TEST(BehaviorEnginePosture, FallbackSwapsSitIntoSitrestAndStandBackToIdle) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestSwapToSit();
  // As with the configured swap, the posture is set by the request itself; sitrest and the idle
  // state "sit" follow when swapsit ends after 1 second.
  EXPECT_EQ(engine.posture(), Posture::sitting);
  world.advance(1);
  EXPECT_EQ(engine.activeAnimation(), "sitrest");
  EXPECT_EQ(engine.idleStateId(), "sit");
  engine.requestSwapToStand();
  world.advance(1);
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_EQ(engine.idleStateId(), "stand");
  EXPECT_THAT(world.shown(), ElementsAre("swapsit", "sitrest", "swapstand", ""));
}

// Once sitrest holds, neither time nor cadence ends it, and a work request is queued behind it as
// if the hold were a running action. The user's reset is what releases both.
TEST(BehaviorEnginePosture, SitrestHoldsUntilAResetWhileAWorkRequestWaits) {
  // Busy cadences and an autonomous action, which never replace the hold.
  const std::string busyIdle = R"("idleActionEvery": {"min": 1, "max": 2},
      "lookAtCursorEvery": {"min": 1, "max": 2}, "awayForceActionAfter": 5)";
  const std::string autonomy = R"({"id": "groom", "clip": "groom"})";
  // These pauses add up with the clips: 0.5 + 1 for lie, then 0.2 + 1 for restenter, so the hold
  // starts after 2.7 seconds, within the 5 seconds run below.
  const std::string lieRest = R"({"id": "lierest", "sequence": [{"clip": "lie",
      "postPause": 1.0}, {"clip": "restenter", "pause": 0.2}], "holdAction": "sitrest",
      "holdIdle": "sit", "holdPosture": "sitting"})";
  struct Case {
    const char* what;
    std::string actions;
    // A pointer to a member function, so both rows share one body although they call different
    // requests.
    void (BehaviorEngine::*request)();
  };
  const std::vector<Case> cases{
      {"configured lie rest", autonomy + ", " + lieRest, &BehaviorEngine::requestLieRest},
      {"built-in swap to sit", autonomy, &BehaviorEngine::requestSwapToSit},
  };
  for (const Case& c : cases) {
    EngineWorld world(kClips, EngineWorld::behavior(busyIdle, c.actions));
    auto& engine = world.engine();
    (engine.*c.request)();
    world.run(5);
    ASSERT_EQ(engine.activeAnimation(), "sitrest") << c.what;
    engine.requestWork("write");
    EXPECT_THAT(world.takeLines(), ElementsAre("INFO work(write) queued, run after current action"))
        << c.what;
    world.clearShown();

    // First with the user present, then with 1000 seconds without input, far beyond the 5 after
    // which an action would be forced. Each state runs for ten minutes.
    for (const double away : {0.0, 1000.0}) {
      engine.inputs.systemIdleSeconds = away;
      world.run(600);
    }
    EXPECT_THAT(world.shown(), IsEmpty()) << c.what << ": nothing replaces the hold";
    EXPECT_EQ(engine.posture(), Posture::sitting) << c.what;
    EXPECT_THAT(world.takeLines(), IsEmpty()) << c.what << ": the work request still waits";

    engine.requestPlayAction("idle", false, true);
    // One tick after the reset the queued work request runs by itself; it is not sent again.
    world.run(EngineWorld::kTick);
    EXPECT_THAT(world.takeLines(), ElementsAre("INFO run queued state request")) << c.what;
    EXPECT_EQ(engine.posture(), Posture::working) << c.what;
  }
}

}  // namespace
}  // namespace KivoTest
