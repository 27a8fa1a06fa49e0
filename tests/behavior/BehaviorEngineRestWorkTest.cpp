// Rest, sleep and work sessions: configured and built-in lists, the pending slot, waking with
// and without an exit sequence, work variants and stopping work.
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

using KivoApp::BehaviorEngine;
using KivoApp::PetState;
using KivoApp::Posture;
using Phase = BehaviorEngine::LoopPhase;
using Activity = BehaviorEngine::ActivityState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each entry is a clip name and its length in seconds. The set is uneven on purpose of coverage:
// writedone exists but there is no phonedone or knitdone, so stopping "write" goes through an exit
// clip while stopping "phone" stands at once. Adding or removing a clip here changes which of
// these paths several tests take.
const std::vector<Clip> kClips{
    {"groom", 2},     {"sleepenter", 1}, {"sleeploop", 1}, {"napdown", 1},     {"naploop", 1},
    {"napup", 0.5},   {"writeenter", 1}, {"writeloop", 1}, {"writedone", 0.5}, {"phoneenter", 1},
    {"phoneloop", 1}, {"knitenter", 1},  {"knitloop", 1}};

// The persist flag on naploop keeps the rest going until a wake request, since the sequence itself
// never runs out. The 0.5 s napup is then the whole exit.
const std::string kNap = R"({"id": "nap",
    "sequence": [{"clip": "napdown"}, {"clip": "naploop", "persist": true}],
    "exitSequence": [{"clip": "napup"}]})";

TEST(BehaviorEngineRest, BuiltInSleepHoldsUntilWokenAndStandsAtOnceWithoutExit) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  // An open task is set before sleeping so that the idle state expected after waking means
  // something: stopping work with an open task ends in busy instead.
  engine.inputs.hasTask = true;
  engine.requestSleep(std::nullopt);
  EXPECT_THAT(world.takeLines(), IsEmpty()) << "the built-in sleep logs nothing";
  EXPECT_EQ(engine.posture(), Posture::sleeping);
  EXPECT_EQ(engine.inputs.petState, PetState::sleeping);
  EXPECT_EQ(engine.activityState(), Activity::sleep);
  EXPECT_EQ(world.inspect().napWakeAt(), std::nullopt);
  // The two clips last 1 s each, so 60 s proves that the loop is held, and that holding it adds no
  // further entry to the shown clips.
  world.advance(60);
  EXPECT_THAT(world.shown(), ElementsAre("sleepenter", "sleeploop"));

  // No time passes between this call and the checks below, so without an exit sequence the change
  // to standing has to happen inside the call.
  engine.requestWakeUp();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO wake from rest: sleep"));
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_EQ(engine.phase(), Phase::idle);
  EXPECT_EQ(engine.inputs.petState, PetState::idle) << "idle even while a task is open";
  EXPECT_EQ(engine.activeAnimation(), "");
}

TEST(BehaviorEngineRest, ConfiguredRestWakesThroughItsExitSequence) {
  EngineWorld world(kClips, EngineWorld::behavior("", kNap));
  auto& engine = world.engine();
  engine.requestRest("nap", std::nullopt, false);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO enter rest sequence: nap"));
  world.advance(5);

  engine.requestWakeUp();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO wake from rest: nap"));
  EXPECT_TRUE(engine.isExiting());
  EXPECT_EQ(engine.phase(), Phase::action);
  // Half of the 0.5 s napup. Together with the next step this brackets its end: still sleeping at
  // 0.25 s, standing at 0.5 s.
  world.advance(0.25);
  EXPECT_EQ(engine.posture(), Posture::sleeping) << "sleeping until the exit clips end";
  world.advance(0.25);
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_FALSE(engine.isExiting());
  EXPECT_EQ(engine.phase(), Phase::idle);
  EXPECT_THAT(world.shown(), ElementsAre("napdown", "naploop", "napup", ""));
}

// The wake time of 5 s is lost on the way through the pending slot. A rest that starts directly
// keeps it, as the auto wake cases below show.
TEST(BehaviorEngineRest, UserRestDuringAClipWaitsAndForgetsItsWakeTime) {
  EngineWorld world(kClips, EngineWorld::behavior("", kNap));
  auto& engine = world.engine();
  engine.requestPlayAction("groom", false, true);
  world.takeLines();
  engine.requestRest("nap", 5.0, false);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO rest(nap) queued, run after current action"));

  world.run(2.5);  // the clip ends at 2 s and the neutral gap at 2.5 s
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO run queued state request", "INFO enter rest sequence: nap"));
  EXPECT_EQ(engine.posture(), Posture::sleeping);
  EXPECT_EQ(world.inspect().napWakeAt(), std::nullopt);
}

TEST(BehaviorEngineRest, AutonomousRestStartsAtOnceAndCancelsTheClip) {
  EngineWorld world(kClips, EngineWorld::behavior("", kNap));
  auto& engine = world.engine();
  engine.requestPlayAction("groom", false, true);
  engine.requestRest("nap", std::nullopt, true);
  EXPECT_EQ(engine.posture(), Posture::sleeping);
  EXPECT_TRUE(world.inspect().autoSleeping());
  // Groom would have ended at 2 s. If its completion still ran, it would take the engine back to
  // idle and end the sleep, so the wait goes well past that point.
  world.advance(10);
  EXPECT_EQ(engine.posture(), Posture::sleeping) << "the cancelled groom never returns to idle";
  EXPECT_THAT(world.shown(), ElementsAre("groom", "napdown", "naploop"));
}

// A finite time is raised to at least 1 s, so 0.5 and -3 both give 1 and 5 stays 5. NaN and
// infinity set no wake time at all instead of being clamped.
TEST(BehaviorEngineRest, AutoWakeTimeIsAtLeastOneSecond) {
  const struct {
    double asked;
    std::optional<double> expected;
  } cases[] = {{0, 1.0},
               {-3, 1.0},
               {0.5, 1.0},
               {5, 5.0},
               {std::nan(""), std::nullopt},
               {std::numeric_limits<double>::infinity(), std::nullopt}};
  for (const auto& c : cases) {
    // A new engine for each case, because a rest request made while already asleep is skipped and
    // would leave the wake time of the case before.
    EngineWorld world(kClips, EngineWorld::behavior("", kNap));
    world.engine().requestRest("nap", c.asked, false);
    const auto wakeAt = world.inspect().napWakeAt();
    // This has to be an assertion that stops the test: the value of c.expected is read below
    // whenever a wake time exists, and that is only valid when both sides agree.
    ASSERT_EQ(wakeAt.has_value(), c.expected.has_value()) << c.asked;
    if (wakeAt) {
      EXPECT_DOUBLE_EQ(world.secondsUntil(*wakeAt), *c.expected) << c.asked;
    }
  }
}

// With no clip to show, nothing but the posture tells a listener that the rest began, so the start
// must notify by itself. The start logs no line, yet waking still logs the id.
TEST(BehaviorEngineRest, RestWithEmptySequenceSleepsWithoutAClip) {
  EngineWorld world(kClips, EngineWorld::behavior("", R"({"id": "doze", "sequence": []})"));
  auto& engine = world.engine();
  engine.requestRest("doze", std::nullopt, false);
  EXPECT_THAT(world.takeLines(), IsEmpty());
  EXPECT_EQ(engine.posture(), Posture::sleeping);
  EXPECT_EQ(engine.activeAnimation(), "");
  EXPECT_EQ(world.changes(), 1) << "the posture change is reported";
  engine.requestWakeUp();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO wake from rest: doze"));
}

// The flag is set even though no rest begins, so autoSleeping being true does not prove that the
// posture is sleeping.
TEST(BehaviorEngineRest, UnknownRestIdOnlyTakesTheAutonomousFlag) {
  EngineWorld world(kClips, EngineWorld::behavior());
  world.engine().requestRest("nosuchrest", std::nullopt, true);
  EXPECT_THAT(world.takeLines(), IsEmpty());
  EXPECT_EQ(world.changes(), 0);
  EXPECT_EQ(world.engine().posture(), Posture::standing);
  EXPECT_TRUE(world.inspect().autoSleeping());
}

TEST(BehaviorEngineRest, RestWhileSleepingIsSkippedWithALine) {
  EngineWorld world(kClips, EngineWorld::behavior());
  world.engine().requestSleep(std::nullopt);
  world.engine().requestRest("sleep", std::nullopt, true);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO already resting, skip"));
}

TEST(BehaviorEngineRest, WakeUpOnAnAwakeCatDoesNothing) {
  EngineWorld world(kClips, EngineWorld::behavior());
  world.engine().requestWork("write");
  world.takeLines();
  // Counted after work has started, so that only a notification caused by the wake request could
  // change the number. Waking must leave a work session alone.
  const int changes = world.changes();
  world.engine().requestWakeUp();
  EXPECT_THAT(world.takeLines(), IsEmpty());
  EXPECT_EQ(world.changes(), changes);
}

// Without sleeploop there would be nothing to hold after sleepenter, so the request is refused as
// a whole: no posture change, no notification and no half-started sleep.
TEST(BehaviorEngineRest, BuiltInSleepNeedsBothClips) {
  EngineWorld world({{"sleepenter", 1}}, EngineWorld::behavior());
  world.engine().requestSleep(5.0);
  EXPECT_EQ(world.engine().posture(), Posture::standing);
  EXPECT_EQ(world.changes(), 0);
}

TEST(BehaviorEngineWork, ConfiguredVariantPlaysItsEntryAndLogsIt) {
  // The trailing * marks the clip that is held. After phoneenter ends at 1 s, phoneloop is still
  // the last clip shown at 30 s.
  const std::string work = R"({"id": "work", "variants": {"phone": ["phoneenter", "phoneloop*"]}})";
  EngineWorld world(kClips, EngineWorld::behavior("", work));
  auto& engine = world.engine();
  engine.requestWork("phone");
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO enter work sequence variant=phone"));
  EXPECT_EQ(engine.activityState(), Activity::phone);
  EXPECT_EQ(world.inspect().persistentActionId(), "work");
  world.advance(30);
  EXPECT_THAT(world.shown(), ElementsAre("phoneenter", "phoneloop"));

  engine.requestWork("knit");
  EXPECT_EQ(engine.activityState(), Activity::phone) << "a second variant is ignored";
}

TEST(BehaviorEngineWork, UnusableVariantFallsBackToTheFirstBusyVariant) {
  EngineWorld world(kClips, EngineWorld::behavior(R"("busyVariants": ["knit", "phone"])"));
  auto& engine = world.engine();
  // No clips exist for "paint", so the choice falls to "knit", the first entry of busyVariants,
  // and not to the "phone" behind it.
  engine.requestWork("paint");
  EXPECT_THAT(world.takeLines(), IsEmpty()) << "the built-in list logs nothing";
  EXPECT_EQ(engine.activityState(), Activity::knit);
  world.advance(2);
  EXPECT_THAT(world.shown(), ElementsAre("knitenter", "knitloop"));

  // With no work clips at all there is nothing to fall back to, and the request ends without a
  // posture change or a notification.
  EngineWorld none({{"groom", 1}}, EngineWorld::behavior());
  none.engine().requestWork("write");
  EXPECT_EQ(none.engine().posture(), Posture::standing);
  EXPECT_EQ(none.changes(), 0);
}

// The name missingclip is not in kClips but is shown all the same. Once writeenter and writeloop
// make the variant usable, the configured entry is played as written, without dropping the clips
// that do not exist.
TEST(BehaviorEngineWork, VariantWithBothBuiltInClipsPlaysItsConfiguredEntryAnyway) {
  const std::string work =
      R"({"id": "work", "variants": {"write": ["writeenter", "missingclip", "writeloop*"]}})";
  EngineWorld world(kClips, EngineWorld::behavior("", work));
  world.engine().requestWork("write");
  world.advance(10);
  EXPECT_THAT(world.shown(), ElementsAre("writeenter", "missingclip", "writeloop"));
}

TEST(BehaviorEngineWork, WorkRequestDuringAClipWaitsInTheSlot) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestPlayAction("groom", false, true);
  world.takeLines();
  engine.requestWork("write");
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO work(write) queued, run after current action"));
  // Groom takes 2 s and the neutral gap 0.5 s, so the queued work starts at 2.5 s and not the
  // moment the clip ends.
  world.run(2.5);
  EXPECT_EQ(engine.posture(), Posture::working);
}

TEST(BehaviorEngineWork, StopPlaysTheDoneClipThenStands) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestWork("write");
  world.advance(2);
  engine.requestStopWork();
  EXPECT_TRUE(engine.isExiting());
  EXPECT_EQ(engine.phase(), Phase::action);
  world.advance(0.5);
  EXPECT_FALSE(engine.isExiting());
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_EQ(engine.phase(), Phase::idle);
  EXPECT_EQ(engine.inputs.petState, PetState::idle);
  // The variant is remembered after the session has ended, so it cannot be used to tell whether
  // work is still going on.
  EXPECT_EQ(world.inspect().busyVariant(), "write");
  EXPECT_THAT(world.shown(), ElementsAre("writeenter", "writeloop", "writedone", ""));
}

TEST(BehaviorEngineWork, StopWithoutDoneClipStandsAtOnceBusyWithATask) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestWork("phone");
  world.advance(2);
  // Set after work began and before the stop, since the stop decides between busy and idle from
  // the task that is open at that time.
  engine.inputs.hasTask = true;
  engine.requestStopWork();
  EXPECT_FALSE(engine.isExiting());
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_EQ(engine.inputs.petState, PetState::busy);
  EXPECT_EQ(engine.idleStateId(), "stand");
}

// Work may start while actions are waiting, and it neither plays nor clears them. They have to
// wait until the session and its exit are over.
TEST(BehaviorEngineWork, ActionsQueuedBeforeWorkPlayAfterIt) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestPlayAction("groom", false, false);
  world.advance(2);
  engine.requestPlayAction("sleepenter", false, false);  // queued within the neutral gap
  ASSERT_EQ(world.inspect().actionQueue().size(), 1u);
  engine.requestWork("write");
  EXPECT_EQ(world.inspect().actionQueue().size(), 1u) << "work keeps the queue";
  world.advance(2);
  engine.requestStopWork();
  world.takeLines();
  // The writedone clip takes 0.5 s, which leaves another 0.5 s, the length of the neutral gap, for
  // the waiting action to be taken from the queue.
  world.run(1);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO dequeue action sleepenter (queue left=0)"));
}

}  // namespace
}  // namespace KivoTest
