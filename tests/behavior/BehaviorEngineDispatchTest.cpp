// Action dispatch: command words, gates, the priority slot, the queue of three and the neutral
// gap, the start and end of an action clip, the resets, the launch and quit clips.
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

// Each clip is a name and a length in seconds; the tests' time steps are sums of these lengths.
// The third value makes heart sticky, so it has no end of its own. There is no writedone here, so
// a test that needs a closing clip after work adds it through withDone.
const std::vector<Clip> kClips{
    {"groom", 2},      {"happy1", 1},    {"jump", 1.5},   {"sleepenter", 1}, {"sleeploop", 1},
    {"writeenter", 1}, {"writeloop", 1}, {"portalin", 1}, {"portalout", 1},  {"heart", 1, true}};

// Takes the list by value, so the shared kClips stays as it is for the other tests.
std::vector<Clip> withDone(std::vector<Clip> clips) {
  clips.push_back({"writedone", 1});
  return clips;
}

TEST(BehaviorEngineDispatch, UserActionOnIdleCatPlaysAtOnceAndReturnsToIdle) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();

  // The request is written "Groom" while the clip is "groom": names are matched without regard to
  // case, and the log shows the catalogue's spelling.
  engine.requestPlayAction("Groom", false, true);

  EXPECT_EQ(world.changes(), 3) << "three notifications before the request returns";
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO user action groom plays now"));
  EXPECT_EQ(engine.phase(), Phase::action);
  EXPECT_EQ(engine.activeAnimation(), "groom");
  EXPECT_EQ(engine.inputs.petState, PetState::emoting);

  // Groom lasts 2 s, so 1.99 s is still inside it and the next 0.01 s lands exactly on its end.
  world.advance(1.99);
  EXPECT_EQ(engine.phase(), Phase::action);
  world.advance(0.01);
  EXPECT_EQ(world.changes(), 4);
  EXPECT_EQ(engine.phase(), Phase::idle);
  EXPECT_EQ(engine.activeAnimation(), "");
  EXPECT_EQ(engine.inputs.petState, PetState::idle);
  // The end of an action opens the neutral gap, 0.5 s with the default settings, during which
  // autonomous requests queue instead of playing.
  EXPECT_DOUBLE_EQ(world.secondsUntil(world.inspect().neutralUntil()), 0.5);
  EXPECT_THAT(world.shown(), ElementsAre("groom", ""));
}

TEST(BehaviorEngineDispatch, WakeWordActsOnlyOnASleepingCat) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();

  // The cat is standing, so the word is swallowed without a notification or a log line; mixed case
  // shows that command words ignore case too.
  engine.requestPlayAction("WaKe", false, true);
  EXPECT_EQ(world.changes(), 0);
  EXPECT_THAT(world.takeLines(), IsEmpty());

  engine.requestSleep(std::nullopt);
  world.advance(0);
  engine.requestPlayAction("WAKE", false, false);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO wake from rest: sleep"));
  EXPECT_EQ(engine.posture(), Posture::standing);
}

TEST(BehaviorEngineDispatch, IdleWordStandsAWorkingCatAtOnceAndKeepsSessionState) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestWork("write");
  // Writeenter lasts 1 s, so the cat is halfway through its entry clip when the idle word arrives,
  // and already counts as working.
  world.advance(0.5);
  ASSERT_EQ(engine.posture(), Posture::working);

  // Unlike a user action, which lets work finish through its exit, this word cuts it short:
  // posture, phase and clip are all reset before the call returns.
  engine.requestPlayAction("idle", false, false);

  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_EQ(engine.phase(), Phase::idle);
  EXPECT_EQ(engine.idleStateId(), "stand");
  EXPECT_EQ(engine.activeAnimation(), "");
  EXPECT_FALSE(world.inspect().runnerBusy()) << "the work clip is cancelled";
  EXPECT_EQ(world.inspect().persistentActionId(), std::nullopt);
  // A minute is far longer than the 1 s entry and 1 s loop, so a timer that survived the cancel
  // would have shown a clip by then.
  world.advance(60);
  EXPECT_EQ(engine.activeAnimation(), "") << "the cancelled loop never shows again";
}

TEST(BehaviorEngineDispatch, EmotePlaysHappyWithTheSameFlags) {
  EngineWorld world(kClips, EngineWorld::behavior());
  // The word is replaced by a happy clip from the catalogue. The "user action" wording in the log
  // proves that the user flag went along with it.
  world.engine().requestPlayAction("emote", false, true);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO user action happy1 plays now"));

  // With no happy clip in the catalogue the word has nothing to turn into, and the request ends
  // without a trace.
  EngineWorld bare({{"groom", 1}}, EngineWorld::behavior());
  bare.engine().requestPlayAction("emote", false, true);
  EXPECT_EQ(bare.changes(), 0);
  EXPECT_THAT(bare.takeLines(), IsEmpty());
}

TEST(BehaviorEngineDispatch, UncataloguedNameChangesNothing) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  // User and autonomous requests take different paths, the priority slot and the queue, so both
  // are tried and both stores are checked below.
  for (const bool user : {true, false}) {
    engine.requestPlayAction("nosuchclip", false, user);
  }
  EXPECT_EQ(world.changes(), 0);
  EXPECT_THAT(world.takeLines(), IsEmpty());
  EXPECT_THAT(world.inspect().actionQueue(), IsEmpty());
  EXPECT_EQ(world.inspect().pendingUserAction(), std::nullopt);
}

TEST(BehaviorEngineDispatch, UserActionDuringActionWaitsInSlotAndNewestWins) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestPlayAction("groom", false, true);
  engine.requestFish();  // waits in the session slot while the action plays
  world.takeLines();

  engine.requestPlayAction("happy1", false, true);
  // The slot holds one request, so jump overwrites happy1. Its lock flag is stored with it as the
  // true in QueuedAction, and still applies when the clip starts later.
  engine.requestPlayAction("jump", true, true);

  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO user action happy1 queued, jump in right after current action",
                          "INFO user action jump queued, jump in right after current action"));
  EXPECT_EQ(world.inspect().pendingUserAction(), (BehaviorEngine::QueuedAction{"jump", true}));
  EXPECT_EQ(world.inspect().pendingState(), std::nullopt) << "storing drops the session request";

  // Groom's 2 s are over and jump starts in the same run: a pending user action does not wait for
  // the 0.5 s neutral gap.
  world.run(2.0);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO run pending user action jump (priority, jump queue)"));
  EXPECT_EQ(engine.activeAnimation(), "jump");
  EXPECT_TRUE(world.inspect().clickLocked());
  world.run(1.5);
  EXPECT_FALSE(world.inspect().clickLocked()) << "the clip's end releases the lock";
}

TEST(BehaviorEngineDispatch, UserActionWhileSleepingWakesFirstThenPlays) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestSleep(std::nullopt);
  world.advance(1);
  world.takeLines();

  // Waking and playing are two steps. The call itself wakes the cat and stores groom in the slot;
  // the clip starts on the next tick, which is why one tick is run before the second check.
  engine.requestPlayAction("groom", false, true);

  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO wake from rest: sleep",
                          "INFO user action groom -> exit current activity first, then play"));
  world.run(EngineWorld::kTick);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO run pending user action groom (priority, jump queue)"));
  EXPECT_EQ(engine.activeAnimation(), "groom");
}

TEST(BehaviorEngineDispatch, UserActionDuringWorkPlaysAfterTheDoneClip) {
  EngineWorld world(withDone(kClips), EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestWork("write");
  // Five seconds cover the 1 s entry and several rounds of the 1 s loop. The shown list below
  // still has writeloop once, so repeats of a loop add no entry.
  world.advance(5);
  engine.requestPlayAction("groom", false, true);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO user action groom -> exit current activity first, then play"));
  EXPECT_TRUE(engine.isExiting());
  // Writedone lasts 1 s: after 0.75 s groom must still wait, and 0.25 s more completes it. The
  // empty name between writedone and groom in the shown list is the short return to idle.
  world.run(0.75);
  EXPECT_THAT(world.takeLines(), IsEmpty()) << "the done clip plays first";
  world.run(0.25);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO run pending user action groom (priority, jump queue)"));
  EXPECT_THAT(world.shown(), ElementsAre("writeenter", "writeloop", "writedone", "", "groom"));
}

TEST(BehaviorEngineDispatch, AutonomousRequestsQueueUpToThreeWithinTheNeutralGap) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestPlayAction("jump", false, false);
  world.advance(1.5);  // the action ends: neutralUntil is 0.5 s ahead
  world.takeLines();

  // The second groom equals the newest queued entry and is dropped without a log line. The one
  // after happy1 is accepted, since just the neighbour is compared. That fills the three places,
  // so jump is refused.
  for (const char* name : {"groom", "groom", "happy1", "groom", "jump"}) {
    engine.requestPlayAction(name, false, false);
  }

  EXPECT_THAT(world.takeLines(), ElementsAre("INFO enqueue action groom (queue size=1)",
                                             "INFO enqueue action happy1 (queue size=2)",
                                             "INFO enqueue action groom (queue size=3)",
                                             "INFO action queue full, drop jump"));
  // Each wait is the playing clip plus the 0.5 s gap: first the gap left by jump, then 2 + 0.5 s
  // for groom, then 1 + 0.5 s for happy1.
  world.run(0.5);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO dequeue action groom (queue left=2)"));
  world.run(2.5);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO dequeue action happy1 (queue left=1)"));
  world.run(1.5);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO dequeue action groom (queue left=0)"));
}

// A held cat refuses autonomous requests outright instead of queueing them, so nothing is left to
// play once it is free. Each case gets a fresh world, so no state carries over.
TEST(BehaviorEngineDispatch, AutonomousRequestIsDroppedWhileTheCatIsHeld) {
  struct Case {
    const char* what;
    std::function<void(BehaviorEngine&)> hold;
  };
  const std::vector<Case> cases{
      {"working", [](BehaviorEngine& e) { e.requestWork("write"); }},
      {"sleeping", [](BehaviorEngine& e) { e.requestSleep(std::nullopt); }},
      {"at a wall", [](BehaviorEngine& e) { e.requestHide(KivoApp::WallSide::right, false); }},
      {"playing", [](BehaviorEngine& e) { e.requestPlay(); }},
  };
  for (const Case& c : cases) {
    // The playActions setting gives requestPlay a clip to choose. It names happy1 and not groom,
    // so groom on screen could come just from the request under test.
    EngineWorld world(kClips, EngineWorld::behavior(R"("playActions": ["happy1"])"));
    c.hold(world.engine());
    world.advance(0.5);
    world.takeLines();
    world.engine().requestPlayAction("groom", false, false);
    EXPECT_THAT(world.takeLines(), IsEmpty()) << c.what;
    EXPECT_THAT(world.inspect().actionQueue(), IsEmpty()) << c.what;
    EXPECT_NE(world.engine().activeAnimation(), "groom") << c.what;
  }
}

TEST(BehaviorEngineDispatch, LockedClickRequestWaitsWhileTheLockIsHeld) {
  // With the gap at zero, heart leaves no neutral time behind it, so groom can start at once and
  // take the lock.
  EngineWorld world(kClips, EngineWorld::behavior(R"("actionGap": 0)"));
  auto& engine = world.engine();
  engine.requestPlayAction("heart", true, false);  // sticky: phase idle at once, lock released
  EXPECT_FALSE(world.inspect().clickLocked());
  engine.requestPlayAction("groom", true, false);
  EXPECT_TRUE(world.inspect().clickLocked());
  world.takeLines();
  // No time has passed, so groom is still playing and holds the lock; the new request joins the
  // queue although its own lock flag is set.
  engine.requestPlayAction("jump", true, false);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO enqueue action jump (queue size=1)"));
}

TEST(BehaviorEngineDispatch, StickyActionStaysUntilReplacedAndNeverCompletes) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestPlayAction("heart", false, true);
  EXPECT_EQ(engine.phase(), Phase::idle);
  EXPECT_EQ(engine.activeAnimation(), "heart");
  // Taken after the start's own notifications, so any later difference would come from a
  // completion.
  const int changes = world.changes();
  world.advance(30);
  EXPECT_EQ(world.changes(), changes) << "no completion ever runs";
  EXPECT_EQ(engine.activeAnimation(), "heart");

  // The phase is already idle while heart shows, so the user action plays at once instead of
  // waiting in the slot for an end that would not come.
  engine.requestPlayAction("groom", false, true);
  EXPECT_EQ(engine.activeAnimation(), "groom");
}

TEST(BehaviorEngineDispatch, FarewellLeavesTheExitStateForGood) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestPlayAction("groom", false, false);
  // The farewell does not wait for groom, which has 2 s to go: portalout replaces it within the
  // call.
  engine.playFarewell();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO play portal farewell before quit"));
  EXPECT_EQ(engine.activeAnimation(), "portalout");
  // Portalout lasts 1 s, yet after 5 s the engine is still in the action phase and exiting. The
  // exit state is kept so that nothing else starts before the program quits.
  world.run(5);
  EXPECT_EQ(engine.phase(), Phase::action);
  EXPECT_TRUE(engine.isExiting());

  // The request is stored in the slot but is not run: the log has the deferral and no "run
  // pending" line, and groom is still pending 5 s later.
  engine.requestPlayAction("groom", false, true);
  world.run(5);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO user action groom deferred during exit transition"));
  EXPECT_EQ(world.inspect().pendingUserAction(), (BehaviorEngine::QueuedAction{"groom", false}));
}

TEST(BehaviorEngineDispatch, IntroPlaysPortalThenReturnsToIdle) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.playIntro();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO play portal intro on launch"));
  EXPECT_EQ(engine.activeAnimation(), "portalin");
  EXPECT_EQ(engine.inputs.petState, PetState::emoting);
  world.advance(1);
  EXPECT_EQ(engine.phase(), Phase::idle);
  EXPECT_THAT(world.shown(), ElementsAre("portalin", ""));

  // Without the portal clips both calls do nothing, so a catalogue that lacks them leaves the
  // engine in its normal state and not stuck in an exit.
  EngineWorld bare({{"groom", 1}}, EngineWorld::behavior());
  bare.engine().playIntro();
  bare.engine().playFarewell();
  EXPECT_EQ(bare.changes(), 0);
}

TEST(BehaviorEngineDispatch, UnknownRememberedIdleStateIsAdoptedWithThePostureKept) {
  const std::string lieRest = R"({"id": "lierest", "sequence": [],
      "holdIdle": "nowhere", "holdPosture": "sitting"})";
  EngineWorld world(kClips, EngineWorld::behavior(R"("actionGap": 0)", lieRest));
  auto& engine = world.engine();
  engine.requestLieRest();  // empty sequence: the hold applies at once
  ASSERT_EQ(engine.idleStateId(), "nowhere");
  // Starting an action remembers the idle state, and its end restores it. "nowhere" has to survive
  // that round trip as it is, with the sitting posture and not a fallback to standing.
  engine.requestPlayAction("groom", false, false);
  world.advance(2);
  EXPECT_EQ(engine.idleStateId(), "nowhere");
  EXPECT_EQ(engine.posture(), Posture::sitting);
}

TEST(BehaviorEngineDispatch, ResetStandsTheCatAndLeavesTheRememberedState) {
  // The hold values apply once the clip has ended: jump takes 1.5 s, then the cat sits in idle
  // state "sit" with the sticky heart showing.
  const std::string swapToSit = R"({"id": "swaptosit", "clip": "jump", "holdIdle": "sit",
      "holdPosture": "sitting", "holdAction": "heart"})";
  EngineWorld world(kClips, EngineWorld::behavior(R"("actionGap": 0)", swapToSit));
  auto& engine = world.engine();
  engine.requestSwapToSit();
  world.advance(1.5);
  ASSERT_EQ(engine.posture(), Posture::sitting);
  ASSERT_EQ(engine.activeAnimation(), "heart");

  engine.requestPlayAction("groom", false, true);  // remembers "sit"
  // This name is no clip in kClips but a command word, so it resets the cat in the middle of groom
  // instead of being ignored or stored in the slot.
  engine.requestPlayAction("stand_sit", false, true);
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_EQ(engine.idleStateId(), "stand");
  EXPECT_EQ(world.inspect().rememberedIdleStateId(), "sit") << "the reset leaves it";
}

TEST(BehaviorEngineDispatch, ActionEndRestoresTheSittingIdleState) {
  // There is no holdAction here, so the cat sits without a clip when groom is requested.
  const std::string swapToSit = R"({"id": "swaptosit", "clip": "jump", "holdIdle": "sit",
      "holdPosture": "sitting"})";
  EngineWorld world(kClips, EngineWorld::behavior(R"("actionGap": 0)", swapToSit));
  auto& engine = world.engine();
  engine.requestSwapToSit();
  world.advance(1.5);
  engine.requestPlayAction("groom", false, true);
  EXPECT_EQ(world.inspect().rememberedIdleStateId(), "sit");
  // Groom's full 2 s pass, so its normal end runs: it restores "sit" and then clears the
  // remembered value. A reset in the middle of the action leaves that value set.
  world.advance(2);
  EXPECT_EQ(engine.idleStateId(), "sit");
  EXPECT_EQ(engine.posture(), Posture::sitting);
  EXPECT_EQ(world.inspect().rememberedIdleStateId(), std::nullopt);
}

}  // namespace
}  // namespace KivoTest
