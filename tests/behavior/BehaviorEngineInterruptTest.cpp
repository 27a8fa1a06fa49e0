// What a request leaves behind when it cancels the running sequence (a reset, a posture change,
// the intro, a session start): the flags that only that sequence's end would have cleared end
// with it, so no command leaves the cat stuck.
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

using KivoApp::BehaviorEngine;
using KivoApp::BehaviorMode;
using KivoApp::toString;
using KivoApp::WallSide;
using Activity = BehaviorEngine::ActivityState;
using Step = std::function<void(BehaviorEngine&)>;
using ::testing::Contains;

// Checks that a cancelled sequence leaves nothing behind that blocks later requests. The tests are
// mostly tables: each row holds steps, which are functions called with the engine, and each row
// gets a fresh world so that no state passes between rows. A test starts a session or an exit
// clip, cancels it with another request, lets time pass and then sends a request that a leftover
// flag would refuse. Assertions in the middle confirm that the state to be cancelled was really
// reached, since a row would otherwise pass without testing anything.
const std::vector<Clip> kClips{
    {"groom", 2},      {"happy1", 1},    {"writeenter", 1}, {"writeloop", 1},  {"writedone", 1},
    {"napdown", 1},    {"naploop", 1},   {"napup", 1},      {"peekright", 1},  {"peekout", 1},
    {"fish1enter", 1}, {"fish1loop", 1}, {"fish1done", 1},  {"musicenter", 1}, {"musicloop", 1},
    {"musicdone", 1},  {"swapsit", 1},   {"lie", 0.5},      {"restenter", 1},  {"sitrest", 1},
    {"sleepenter", 1}, {"sleeploop", 1}, {"portalin", 1}};

// A rest with an exit sequence; no posture action, so lie rest and swap to sit take their
// built-in lists.
std::string fallbackPostures() {
  // The nap loop persists, so the rest lasts until a wake-up request starts napup. That gives the
  // tests an exit clip to cancel.
  return EngineWorld::behavior(R"("fishVariants": ["fish1"], "playActions": ["happy1", "groom"])",
                               R"({"id": "nap", "sequence": [{"clip": "napdown"},
                                       {"clip": "naploop", "persist": true}],
                                   "exitSequence": [{"clip": "napup"}]})");
}

// The same with a configured swap to sit.
std::string configuredSwapToSit() {
  // An action with the id "swaptosit" replaces the built-in list, so the swap goes through the
  // path of configured actions and ends in the hold settings given here.
  return EngineWorld::behavior(R"("fishVariants": ["fish1"], "playActions": ["happy1", "groom"])",
                               R"({"id": "swaptosit", "clip": "swapsit", "holdAction": "sitrest",
                                   "holdIdle": "sit", "holdPosture": "sitting"})");
}

// A user request for "idle" acts as the reset. The third argument marks a request as the user's;
// the second asks for a lock on the clip.
void reset(BehaviorEngine& engine) {
  engine.requestPlayAction("idle", false, true);
}

// A request during an exit clip is deferred, so an exit flag that outlived its clip would defer
// user actions for good. Each row cancels a different exit and then expects groom to play at once.
TEST(BehaviorEngineInterrupt, CancelledExitClipLetsLaterUserActionsPlay) {
  struct Case {
    const char* what;
    Step session;
    Step exit;  // starts the session's exit clip
    Step stop;  // holds back every autonomous action, which would otherwise heal the fault
    Step interrupt;
  };
  // Despite the name, this step sends the cat into hiding at the left wall; comeOut is the step
  // that starts the exit clip.
  const Step leaveLeftWall = [](BehaviorEngine& e) { e.requestHide(WallSide::left, false); };
  const Step comeOut = [](BehaviorEngine& e) { e.requestComeOut(); };
  const std::vector<Case> cases{
      {"reset during the done clip, task open", [](BehaviorEngine& e) { e.requestWork("write"); },
       [](BehaviorEngine& e) { e.requestStopWork(); },
       [](BehaviorEngine& e) { e.inputs.hasTask = true; }, reset},
      {"reset during the wake exit, do not disturb",
       [](BehaviorEngine& e) { e.requestRest("nap", std::nullopt, false); },
       [](BehaviorEngine& e) { e.requestWakeUp(); },
       [](BehaviorEngine& e) { e.inputs.mode = BehaviorMode::doNotDisturb; }, reset},
      {"reset during the come-out, bubble shown", leaveLeftWall, comeOut,
       [](BehaviorEngine& e) { e.inputs.hasBubble = true; }, reset},
      {"swap to sit during the come-out, task open", leaveLeftWall, comeOut,
       [](BehaviorEngine& e) { e.inputs.hasTask = true; },
       [](BehaviorEngine& e) { e.requestSwapToSit(); }},
  };
  for (const Case& c : cases) {
    EngineWorld world(kClips, fallbackPostures());
    auto& engine = world.engine();
    c.session(engine);
    // Three seconds take the session past its one second enter clip and into its loop, so the stop
    // request has an exit to play.
    world.run(3);
    // The hold must be in place before the exit starts. An autonomous action in between would
    // clear the state under test and hide the failure.
    c.stop(engine);
    c.exit(engine);
    ASSERT_TRUE(engine.isExiting()) << c.what;

    c.interrupt(engine);
    // The exit clips last 1 second, so the moment at which the cancelled one would have ended has
    // passed well before groom is requested.
    world.run(5);
    // Drops the lines logged so far, so the check below sees what the groom request itself logs.
    world.takeLines();
    engine.requestPlayAction("groom", false, true);
    EXPECT_THAT(world.takeLines(), Contains("INFO user action groom plays now")) << c.what;
    EXPECT_EQ(engine.activeAnimation(), "groom") << c.what;
    EXPECT_FALSE(engine.mirrored()) << c.what << ": the come-out's mirroring ends with it";
  }
}

// The reset cancels the done clip whose end would have released the deferred action. The request
// must survive that and run on the next tick, ahead of anything else.
TEST(BehaviorEngineInterrupt, ResetKeepsTheDeferredUserActionAndRunsItNext) {
  EngineWorld world(kClips, fallbackPostures());
  auto& engine = world.engine();
  engine.requestWork("write");
  world.run(3);
  engine.inputs.hasTask = true;
  engine.requestStopWork();
  // writedone has just started, so this request arrives during the exit and is put off instead of
  // played.
  engine.requestPlayAction("happy1", false, true);
  ASSERT_THAT(world.takeLines(),
              Contains("INFO user action happy1 deferred during exit transition"));

  reset(engine);
  world.run(EngineWorld::kTick);
  EXPECT_THAT(world.takeLines(),
              Contains("INFO run pending user action happy1 (priority, jump queue)"));
  EXPECT_EQ(engine.activeAnimation(), "happy1");
}

TEST(BehaviorEngineInterrupt, ResetEndsTheSessionItCancels) {
  struct Case {
    const char* what;
    Step start;
    Step next;  // a request the session would refuse
    const char* nextClip;
  };
  const std::vector<Case> cases{
      {"play: an autonomous action", [](BehaviorEngine& e) { e.requestPlay(); },
       [](BehaviorEngine& e) { e.requestPlayAction("groom", false, false); }, "groom"},
      {"fish: work", [](BehaviorEngine& e) { e.requestFish(); },
       [](BehaviorEngine& e) { e.requestWork("write"); }, "writeenter"},
      {"timed activity: another activity",
       [](BehaviorEngine& e) { e.requestActivitySession("music", "music", 30, false); },
       [](BehaviorEngine& e) { e.requestActivitySession("coding", "music", 30, false); },
       "musicenter"},
  };
  for (const Case& c : cases) {
    EngineWorld world(kClips, fallbackPostures());
    auto& engine = world.engine();
    engine.inputs.hasTask = true;  // no autonomous stage runs
    c.start(engine);
    world.run(1.5);
    ASSERT_NE(toString(engine.activityState()), "none") << c.what;

    reset(engine);
    // Checked before time moves: the reset itself ends the session, not a later tick.
    EXPECT_EQ(toString(engine.activityState()), "none") << c.what;
    // A minute goes by so that anything still scheduled by the cancelled session has a chance to
    // disturb the engine before the next request.
    world.run(60);
    c.next(engine);
    // The tick gives the engine a chance to take up the request. For the timed activity, seeing
    // musicenter again proves a fresh start, as "coding" borrows the music clips and the first run
    // was long past its enter clip.
    world.run(EngineWorld::kTick);
    EXPECT_EQ(engine.activeAnimation(), c.nextClip) << c.what;
  }
}

// Here other requests than the reset do the cancelling, through both the configured and the
// built-in paths. The session must end with its clips, or the engine would go on reporting an
// activity that no longer plays.
TEST(BehaviorEngineInterrupt, InterruptingRequestsEndTheSessionTheyCancel) {
  struct Case {
    const char* what;
    std::string behavior;
    Step start;
    Step interrupt;
    Activity during;  // once the interrupting request has settled
  };
  const std::vector<Case> cases{
      {"swap to sit during play", configuredSwapToSit(), [](BehaviorEngine& e) { e.requestPlay(); },
       [](BehaviorEngine& e) { e.requestSwapToSit(); }, Activity::none},
      {"built-in lie rest during fish", fallbackPostures(),
       [](BehaviorEngine& e) { e.requestFish(); }, [](BehaviorEngine& e) { e.requestLieRest(); },
       Activity::none},
      {"built-in swap to sit during an activity", fallbackPostures(),
       [](BehaviorEngine& e) { e.requestActivitySession("music", "music", 30, false); },
       [](BehaviorEngine& e) { e.requestSwapToSit(); }, Activity::none},
      {"intro during play", fallbackPostures(), [](BehaviorEngine& e) { e.requestPlay(); },
       [](BehaviorEngine& e) { e.playIntro(); }, Activity::none},
      {"come-out during a play begun at the wall after a reset", fallbackPostures(),
       [](BehaviorEngine& e) {
         // The order matters: the reset ends the hiding but the cat is still at the wall, so play
         // starts there and the later come-out has a wall to leave.
         e.requestHide(WallSide::right, false);
         reset(e);
         e.requestPlay();
       },
       [](BehaviorEngine& e) { e.requestComeOut(); }, Activity::none},
      {"automatic sleep during an activity", fallbackPostures(),
       [](BehaviorEngine& e) { e.requestActivitySession("music", "music", 30, false); },
       [](BehaviorEngine& e) { e.requestRest("sleep", std::nullopt, true); }, Activity::sleep},
  };
  for (const Case& c : cases) {
    EngineWorld world(kClips, c.behavior);
    auto& engine = world.engine();
    engine.inputs.hasTask = true;
    engine.inputs.systemIdleSeconds = 1000;  // no input ends the automatic sleep
    c.start(engine);
    world.run(1.5);
    // Without an active session here, a final "none" would prove nothing about the interruption.
    ASSERT_NE(toString(engine.activityState()), "none") << c.what;

    c.interrupt(engine);
    // A minute outlasts the short clips of these sequences, so the check sees the settled state.
    // Automatic sleep is the one row that settles in an activity of its own.
    world.run(60);
    EXPECT_EQ(toString(engine.activityState()), toString(c.during)) << c.what;
  }
}

// A locked clip refuses other clicks until it ends. When a built-in posture change cuts it off,
// that end never comes, so the change has to release the lock itself.
TEST(BehaviorEngineInterrupt, BuiltInPostureChangeReleasesTheLockOfTheClipItCancels) {
  const std::vector<std::pair<const char*, Step>> cases{
      {"swap to sit", [](BehaviorEngine& e) { e.requestSwapToSit(); }},
      {"lie rest", [](BehaviorEngine& e) { e.requestLieRest(); }},
  };
  for (const auto& [what, change] : cases) {
    EngineWorld world(kClips, fallbackPostures());
    auto& engine = world.engine();
    engine.requestPlayAction("groom", true, true);
    // Called with no time in between, so the 2 second groom is still playing and still holds its
    // lock.
    change(engine);
    // The longer list, lie rest, takes 0.5 + 1 + 1 = 2.5 seconds to reach sitrest, so 5 seconds
    // cover both rows.
    world.run(5);
    ASSERT_EQ(engine.activeAnimation(), "sitrest") << what;

    engine.requestPlayAction("happy1", true, true);
    EXPECT_EQ(engine.activeAnimation(), "happy1") << what << ": a locked click plays again";
  }
}

}  // namespace
}  // namespace KivoTest
