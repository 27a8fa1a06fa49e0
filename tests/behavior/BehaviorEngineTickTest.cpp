// The tick: fatigue recovery, returning input, the waiting slots before the stops, the queue,
// the lingering-cursor reaction, looks, the away escalation, the idle cadence and the nap wake.
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

using KivoApp::BehaviorEngine;
using KivoApp::BehaviorMode;
using KivoApp::PetState;
using KivoApp::Posture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Only the clips for looking and reacting to the right exist, which matches the cursor positions
// to the right of the cat in these tests.
const std::vector<Clip> kClips{{"groom", 2},       {"happy1", 1},     {"sleepenter", 1},
                               {"sleeploop", 1},   {"napdown", 1},    {"naploop", 1},
                               {"lookright", 0.5}, {"reactright1", 1}};

// A profile in which only the away escalation acts: no idle activity, no look.
std::string awayProfile(const std::string& more = "") {
  // The text in more is pasted into the profile as it is, so it must begin with a comma. The nap
  // ends in a persistent clip, which holds the rest until something wakes the cat.
  return EngineWorld::behavior(R"("restVariants": ["nap"])" + more,
                               R"({"id": "groom", "clip": "groom"},
                                  {"id": "nap", "sequence": [{"clip": "napdown"},
                                      {"clip": "naploop", "persist": true}]})");
}

// Ticks with the user away: the idle seconds grow with virtual time from `from`.
void runAway(EngineWorld& world, double from, double seconds) {
  // from must be the idle time at which the previous call ended. The idle time is set ahead of the
  // tick, so the last tick sees exactly from + seconds; the tick of 0.25 s adds up without
  // rounding.
  for (double t = 0; t < seconds; t += EngineWorld::kTick) {
    world.engine().inputs.systemIdleSeconds = from + t + EngineWorld::kTick;
    world.advance(EngineWorld::kTick);
    world.engine().tick(EngineWorld::kTick);
  }
}

TEST(BehaviorEngineTick, AwayEscalationForcesAnActionRestsShortlyThenSleeps) {
  EngineWorld world(kClips, awayProfile());
  // The last tick here sees an idle time of 29.75 s, one tick short of the threshold. The next
  // call runs the single tick at 30 s.
  runAway(world, 0, 29.75);
  EXPECT_THAT(world.takeLines(), IsEmpty());
  runAway(world, 29.75, 0.25);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO away 30s -> force one action groom"));
  runAway(world, 30, 30);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO away 60s -> short rest 10s via nap",
                                             "INFO enter rest sequence: nap"));
  EXPECT_TRUE(world.inspect().autoSleeping());
  // The short rest began at 60 s and lasts 10 s, so it ends at 70 s although the user is still
  // away.
  runAway(world, 60, 10);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO wake from rest: nap"));
  // From 70 s to 180 s nothing else may be logged: the forced action and the short rest come once
  // per absence.
  runAway(world, 70, 110);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO away 180s -> auto deep sleep until activity (scale=1.00)"));
  EXPECT_EQ(world.inspect().persistentActionId(), "sleep") << "the built-in sleep";
  EXPECT_TRUE(world.inspect().autoSleeping());
}

TEST(BehaviorEngineTick, AwayThresholdsScaleWithTheRhythm) {
  const struct {
    // A piece of JSON that begins inside the defaults and closes them, so that a case can add
    // periods after them.
    std::string rhythm;
    double scale;
    std::string scaleText;
  } cases[] = {
      {R"("awayScale": 2})", 2, "2.00"},
      // A period all day long, below the defaults: its scale counts, not theirs.
      {R"("awayScale": 2}, "periods": [{"awayScale": 0.5}])", 0.5, "0.50"},
  };
  // Each case ends the defaults, which keep the rhythm's idle activities away too, so that the cat
  // is free at every threshold.
  const std::string rhythm =
      R"(, "activityRhythm": {"enabled": true, "defaults": {"delayMin": 1000, "delayMax": 1000, )";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rhythm);
    // Turns an unscaled threshold into the one of this case: 30 s becomes 60 s at a scale of 2 and
    // 15 s at 0.5.
    const auto at = [&c](double seconds) { return c.scale * seconds; };
    const auto away = [&at](double seconds) {
      // The line shows whole seconds, and all scaled thresholds used here are whole numbers.
      return "INFO away " + std::to_string(static_cast<int>(at(seconds))) + "s -> ";
    };
    // The added brace closes the rhythm, and awayRestSeconds follows beside it. The 4.9 s appear
    // as 4s in both cases, so the number is cut and not rounded, and the scale does not touch the
    // length of the rest.
    EngineWorld world(kClips, awayProfile(rhythm + c.rhythm + R"(}, "awayRestSeconds": 4.9)"));
    // Stops one tick before the first threshold; the next call runs just that tick.
    runAway(world, 0, at(30) - EngineWorld::kTick);
    EXPECT_THAT(world.takeLines(), Not(Contains(StartsWith("INFO away"))));
    runAway(world, at(30) - EngineWorld::kTick, EngineWorld::kTick);
    EXPECT_THAT(world.takeLines(), Contains(away(30) + "force one action groom"));
    runAway(world, at(30), at(30));
    EXPECT_THAT(world.takeLines(), Contains(away(60) + "short rest 4s via nap"));
    runAway(world, at(60), at(120));
    EXPECT_THAT(world.takeLines(),
                Contains(away(180) + "auto deep sleep until activity (scale=" + c.scaleText + ")"));
  }
}

TEST(BehaviorEngineTick, DeepSleepLineIsNotRepeatedWhenNothingCanSleep) {
  // There are no rest variants and no clips for sleeping, so neither a rest nor the deep sleep can
  // start.
  EngineWorld world({{"groom", 1}}, EngineWorld::behavior(R"("restVariants": [])"));
  // 500 s lie beyond all three thresholds from the first tick, so each tick of the 10 s has a
  // reason to try again and none may log.
  world.engine().inputs.systemIdleSeconds = 500;
  world.run(10);
  EXPECT_THAT(world.takeLines(), IsEmpty());
  EXPECT_EQ(world.engine().posture(), Posture::standing);
}

TEST(BehaviorEngineTick, ReturningInputEndsAnAutomaticSleepAfterTwoSeconds) {
  EngineWorld world(kClips, awayProfile());
  auto& engine = world.engine();
  // The last argument marks the sleep as automatic, and only such a sleep is ended by input.
  engine.requestRest("sleep", std::nullopt, true);
  // Moves the time without ticking, so the single tick below is the first to see the input, 1.5 s
  // into the sleep.
  world.advance(1.5);
  engine.inputs.systemIdleSeconds = 0.5;
  engine.tick(EngineWorld::kTick);
  EXPECT_EQ(engine.posture(), Posture::sleeping) << "too early to wake";
  EXPECT_FALSE(world.inspect().awayRestDone());
  world.takeLines();

  // Now 2.5 s have passed since the request, more than the two seconds, and the same input wakes
  // the cat.
  world.advance(1);
  engine.tick(EngineWorld::kTick);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO input detected, wake from auto-rest (idle=0.5s)",
                                             "INFO wake from rest: sleep"));
  EXPECT_EQ(engine.posture(), Posture::standing);
}

TEST(BehaviorEngineTick, UserSleepIsNotEndedByInput) {
  EngineWorld world(kClips, awayProfile());
  // This is the user's own sleep with no end given, in contrast to the automatic rest of the test
  // above.
  world.engine().requestSleep(std::nullopt);
  world.run(10);
  EXPECT_EQ(world.engine().posture(), Posture::sleeping);
}

TEST(BehaviorEngineTick, WaitingRequestsRunEvenWhenStoppedButTheQueueDoesNot) {
  EngineWorld world(kClips, EngineWorld::behavior());
  auto& engine = world.engine();
  // Plays at once and ends after 1 s, which opens the neutral gap that the next request runs into.
  engine.requestPlayAction("happy1", false, false);
  world.advance(1);
  engine.requestPlayAction("groom", false, false);  // queued: within the neutral gap
  engine.requestPlayAction("happy1", false, true);  // plays at once, no slot
  engine.requestPlayAction("groom", false, true);   // waits in the slot
  engine.requestSleep(std::nullopt);                // waits in the session slot
  world.takeLines();
  // Set only after all four places are filled: one action playing, one in the queue, one in the
  // user slot and one in the session slot.
  engine.inputs.mode = BehaviorMode::doNotDisturb;
  // happy1 ends after 1 s, and groom follows from the slot without waiting for the gap.
  world.run(1.5);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO run pending user action groom (priority, jump queue)"));
  // groom takes 2 s, and then the session request has to wait for the neutral gap, which a user
  // action does not.
  world.run(2.5);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO run queued state request"));
  EXPECT_EQ(engine.posture(), Posture::sleeping);
  EXPECT_EQ(world.inspect().actionQueue().size(), 1u) << "the queue waits while stopped";
}

TEST(BehaviorEngineTick, NapWakesWhenItsTimeHasPassedUnlessStopped) {
  for (const bool task : {false, true}) {
    EngineWorld world(kClips, awayProfile());
    auto& engine = world.engine();
    // The 3 s count from the request and include the 1 s of napdown, so the wake is due at the
    // last tick of the run.
    engine.requestRest("nap", 3.0, false);
    // Set after the request, so the task cannot keep the nap from starting; it only holds back the
    // wake.
    engine.inputs.hasTask = task;
    world.run(3);
    EXPECT_EQ(engine.posture(), task ? Posture::sleeping : Posture::standing) << task;
  }
}

TEST(BehaviorEngineTick, SameLookThreeTimesPlaysAnotherAction) {
  const std::string actions = R"({"id": "groom", "clip": "groom"})";
  // Looks come exactly every 5 s, and the first idle action would come after 1000 s, so every line
  // in this test stems from a look.
  EngineWorld world(kClips, EngineWorld::behavior(R"("lookAtCursorEvery": {"min": 5, "max": 5},
                        "idleActionEvery": {"min": 1000, "max": 1000}, "actionGap": 0)",
                                                  actions));
  // Three looks fall due, at 5, 10 and 15 s. The cursor stays at dx=1000, so the third would be
  // the same again and groom plays instead.
  world.run(15);
  EXPECT_THAT(
      world.takeLines(),
      ElementsAre("INFO [idle] look at cursor -> lookright (same=1, dx=1000 dy=0 dist=1000)",
                  "INFO [idle] look at cursor -> lookright (same=2, dx=1000 dy=0 dist=1000)",
                  "INFO [idle] same look dir x3 -> other action groom (avoid repeat)"));
  // At 20 s the next look is due, and its count starts again at 1.
  world.run(5);
  EXPECT_THAT(world.takeLines(), ElementsAre(StartsWith("INFO [idle] look at cursor -> lookright "
                                                        "(same=1,")));
}

TEST(BehaviorEngineTick, NeitherLooksNorReactsBeforeACursorPositionIsWritten) {
  // A reaction radius as large as the unwritten distance, so only the missing position stops it.
  EngineWorld world(kClips, EngineWorld::behavior(R"("lookAtCursorEvery": {"min": 1, "max": 1},
                        "reactNearRadius": 1.7976931348623157e308,
                        "idleActionEvery": {"min": 1000, "max": 1000})"));
  auto& engine = world.engine();
  // The world starts with a cursor position, so the state of a new engine has to be put back by
  // hand.
  engine.inputs.cursorDX = 0;
  engine.inputs.cursorDY = 0;
  engine.inputs.cursorDist = BehaviorEngine::kNoCursorDistance;  // as a new engine has it
  // With a look due every second, 60 s would give plenty of lines if the missing position did not
  // stop them.
  world.run(60);
  EXPECT_THAT(world.takeLines(), IsEmpty());

  engine.inputs.cursorDX = 100;
  engine.inputs.cursorDY = 0;
  engine.inputs.cursorDist = 100;
  world.run(3);
  // Contains, because with this huge radius the cursor also counts as near and a reaction may be
  // logged too.
  EXPECT_THAT(world.takeLines(),
              Contains("INFO [idle] look at cursor -> lookright (same=1, dx=100 dy=0 dist=100)"));
}

TEST(BehaviorEngineTick, LingeringCursorReactsOnceThenNeedsANewDwellAndCooldown) {
  EngineWorld world(kClips, EngineWorld::behavior(R"("reactEvery": {"min": 6, "max": 6},
                        "actionGap": 0)"));
  auto& engine = world.engine();
  engine.inputs.cursorDX = 100;
  engine.inputs.cursorDY = 0;
  engine.inputs.cursorDist = 100;
  // At 2 s the cursor has been near for 1.75 s, just short of the dwell. The next tick makes it 2
  // s.
  world.run(2);  // near since the first tick, at 0.25 s
  EXPECT_THAT(world.takeLines(), IsEmpty()) << "the dwell is 1.8 s";
  world.run(0.25);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO [idle] cursor lingered near -> react "
                                             "reactright1 (dist=100 dx=100 dy=0)"));
  // The reaction came at 2.25 s, so the cooldown ends at 8.25 s and this run stops at 8 s. The
  // cursor has not moved, so by then the new dwell is long complete.
  world.run(5.75);
  EXPECT_THAT(world.takeLines(), IsEmpty()) << "a cooldown of 6 s from the reaction";
  world.run(0.25);
  EXPECT_THAT(world.takeLines(), ElementsAre(StartsWith("INFO [idle] cursor lingered near")));
}

TEST(BehaviorEngineTick, FatigueRecoversByTheTickLengthAndNeverBelowZero) {
  const std::string fatigue =
      R"("activityRhythm": {"fatigue": {"enabled": true, "perActionCost": 0.5}})";
  EngineWorld world(kClips, EngineWorld::behavior(fatigue));
  auto& engine = world.engine();
  // One action costs 0.5, taken when it starts and not when it ends.
  engine.requestPlayAction("happy1", false, true);
  ASSERT_DOUBLE_EQ(world.inspect().fatigue(), 0.5);
  // No time is advanced here: the recovery depends on the argument alone. One second gives back
  // 0.012, so 0.5 becomes 0.488.
  engine.tick(1);
  EXPECT_DOUBLE_EQ(world.inspect().fatigue(), 0.488);
  // A NaN would spread through every later value, and an infinite tick would wipe out the fatigue
  // at once, so neither may count.
  engine.tick(std::nan(""));
  engine.tick(std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(world.inspect().fatigue(), 0.488) << "a non-finite tick recovers nothing";
  // 1000 s would give back 12, far more than is left, so the value stops at exactly 0.
  engine.tick(1000);
  EXPECT_EQ(world.inspect().fatigue(), 0);

  EngineWorld off(kClips, EngineWorld::behavior());
  off.engine().requestPlayAction("happy1", false, true);
  EXPECT_EQ(off.inspect().fatigue(), 0);
  // A factor of 1 means that nothing is slowed down while fatigue is switched off.
  EXPECT_EQ(off.inspect().fatigueSlow(), 1);
}

}  // namespace
}  // namespace KivoTest
