// Fish, play, system-activity and wall sessions, their stops and the break actions.
#include <cmath>
#include <limits>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

using KivoApp::BehaviorEngine;
using KivoApp::PetState;
using KivoApp::Posture;
using KivoApp::WallSide;
using Phase = BehaviorEngine::LoopPhase;
using Activity = BehaviorEngine::ActivityState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Builds the enter, loop and done clip that a variant needs to be usable. The loop clip is always
// 1 s, since a session holds it by the time left and not by its length.
std::vector<Clip> fishClips(const std::vector<std::string>& variants, double enter = 1,
                            double done = 1) {
  std::vector<Clip> clips;
  for (const std::string& v : variants) {
    clips.push_back({v + "enter", enter});
    clips.push_back({v + "loop", 1});
    clips.push_back({v + "done", done});
  }
  return clips;
}

// The first list is taken by value, so the caller's clips stay unchanged and a temporary can be
// passed in.
std::vector<Clip> withClips(std::vector<Clip> clips, const std::vector<Clip>& more) {
  clips.insert(clips.end(), more.begin(), more.end());
  return clips;
}

TEST(BehaviorEngineFish, SessionPlaysThreeDistinctVariantsAndReturnsToIdle) {
  EngineWorld world(fishClips({"fish1", "fish2", "fish3", "fish4", "fish5"}),
                    EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestFish();
  // The entry line is taken here, before time moves. The line for the first enter clip comes with
  // the next advance and so belongs to the second batch.
  const auto lines = world.takeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("INFO enter fish session (3 fish): fish"));
  EXPECT_TRUE(engine.fishSession());
  EXPECT_EQ(engine.posture(), Posture::working);
  EXPECT_EQ(engine.activityState(), Activity::fish);
  EXPECT_EQ(world.inspect().persistentActionId(), "fish");

  world.advance(30);  // each variant: 1 s enter, 10 - 2 = 8 s loop, 1 s done
  EXPECT_FALSE(engine.fishSession());
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_EQ(engine.phase(), Phase::idle);
  const auto played = world.takeLines();
  // Three variants log an enter, a loop and a done clip each, which makes 9 lines, and the closing
  // line is the tenth.
  ASSERT_EQ(played.size(), 10u);
  std::set<std::string> enters;
  // Steps of 3 pick out the enter lines at 0, 3 and 6. Which variants are drawn is random, so only
  // their being different is checked.
  for (std::size_t i = 0; i < 9; i += 3) {
    EXPECT_THAT(played[i], StartsWith("INFO fish clip -> fish"));
    enters.insert(played[i]);
  }
  EXPECT_EQ(enters.size(), 3u) << "three distinct variants";
  EXPECT_EQ(played[9], "INFO fish session finished, return to idle");
}

TEST(BehaviorEngineFish, LoopHoldIsTheRestOfThePerActionTimeButAtLeastTwoSeconds) {
  // Enter and done take 3 + 4 = 7 s. With 8 s per action only 1 s is left, which is raised to 2,
  // and with the default of 10 s the loop gets 3.
  for (const auto& [perAction, hold] : {std::pair{"8", 2.0}, std::pair{"", 3.0}}) {
    const std::string members =
        std::string(R"("fishVariants": ["fish1"])") +
        (*perAction ? std::string(R"(, "fishPerActionSeconds": )") + perAction : "");
    EngineWorld world(fishClips({"fish1"}, 3, 4), EngineWorld::behavior(members));
    world.engine().requestFish();
    world.advance(3);
    EXPECT_EQ(world.engine().activeAnimation(), "fish1loop");
    // Stopping 0.01 s short and then stepping over the end pins the hold from both sides, so
    // neither a shorter nor a longer one passes.
    world.advance(hold - 0.01);
    EXPECT_EQ(world.engine().activeAnimation(), "fish1loop") << perAction;
    world.advance(0.01);
    EXPECT_EQ(world.engine().activeAnimation(), "fish1done") << perAction;
  }
}

TEST(BehaviorEngineFish, OnlyVariantsWithAllThreeClipsTakePart) {
  EngineWorld world(fishClips({"fish2"}),
                    EngineWorld::behavior(R"("fishVariants": ["fish2", "fish9"], "fishCount": 0)"));
  world.engine().requestFish();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO enter fish session (1 fish): fish2"));

  EngineWorld none({{"fish1enter", 1}}, EngineWorld::behavior());
  none.engine().requestFish();
  EXPECT_THAT(none.takeLines(), ElementsAre("INFO no usable fish variant, skip"));
  EXPECT_EQ(none.changes(), 0);
}

TEST(BehaviorEngineFish, StopDuringTheSecondVariantPlaysItsDoneClip) {
  EngineWorld world(fishClips({"fish1", "fish2"}),
                    EngineWorld::behavior(R"("fishVariants": ["fish1", "fish2"])"));
  auto& engine = world.engine();
  engine.requestFish();
  world.advance(11);  // the first variant has ended, the second entered
  // The order is drawn at random, so the current variant is read from the engine instead of being
  // assumed. At 11 s the first one has used its 10 s and the second has just finished its 1 s
  // enter clip.
  const std::string second = world.inspect().fishCurrentVariant().value_or("");
  ASSERT_FALSE(second.empty());
  world.takeLines();

  engine.requestStopWork();  // hands over to the fish stop
  // The stop goes straight to the done clip of the variant now playing. The session flag drops at
  // once, but the posture returns to standing only when that clip ends.
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO stop fish session (user) -> " + second + "done"));
  EXPECT_FALSE(engine.fishSession());
  EXPECT_TRUE(engine.isExiting());
  world.advance(1);
  EXPECT_FALSE(engine.isExiting());
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_THAT(world.takeLines(), IsEmpty()) << "the stop clip has the standard handler";
}

TEST(BehaviorEngineFish, VariantNotNamedFishKeepsTheFirstVariantCurrent) {
  EngineWorld world(fishClips({"carp"}), EngineWorld::behavior(R"("fishVariants": ["carp"])"));
  world.engine().requestFish();
  // The loop runs from 1 s to 9 s here, so 5 s is well inside it and no change of clip is near.
  world.advance(5);
  EXPECT_EQ(world.inspect().fishCurrentVariant(), "carp");
  EXPECT_EQ(world.engine().activeAnimation(), "carploop");
}

TEST(BehaviorEnginePlay, SessionPausesAfterEveryActionAndNeverHoldsPersistently) {
  EngineWorld world({{"happy1", 1}, {"groom", 1}},
                    EngineWorld::behavior(R"("playActions": ["groom", "happy1"])"));
  auto& engine = world.engine();
  engine.requestPlay();
  const auto lines = world.takeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("INFO enter play session (2 actions): "));
  EXPECT_TRUE(engine.isPlaying());
  EXPECT_EQ(engine.phase(), Phase::action);
  EXPECT_EQ(engine.activityState(), Activity::play);
  EXPECT_EQ(world.inspect().persistentActionId(), std::nullopt);

  // The first action takes 1 s and the gap 0.35 s, so the second starts at 1.35 s. At 1.34 s only
  // one clip has been shown, which also means that the gap shows no empty clip.
  world.advance(1.34);
  EXPECT_EQ(world.shown().size(), 1u) << "the 0.35 s gap after the first action";
  world.advance(0.01);
  EXPECT_EQ(world.shown().size(), 2u);
  // The last action is followed by a gap as well: the session ends at 2 * 1.35 = 2.7 s, not when
  // the second clip stops at 2.35 s.
  world.advance(1.35);
  EXPECT_FALSE(engine.isPlaying());
  EXPECT_EQ(engine.phase(), Phase::idle);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO play session finished, return to idle"));
}

TEST(BehaviorEnginePlay, StopEndsTheSessionWithoutAClip) {
  EngineWorld world({{"happy1", 1}}, EngineWorld::behavior(R"("playActions": ["happy1"])"));
  auto& engine = world.engine();
  engine.requestPlay();
  world.takeLines();
  engine.requestStopPlay();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO stop play session (user)"));
  EXPECT_FALSE(engine.isPlaying());
  EXPECT_EQ(engine.activeAnimation(), "");
  // Longer than the 1 s action and its gap, so a step of the stopped session that was still
  // scheduled would log its finish here.
  world.advance(5);
  EXPECT_THAT(world.takeLines(), IsEmpty()) << "the stopped session never finishes";

  EngineWorld none({{"groom", 1}}, EngineWorld::behavior(R"("playActions": ["happy1"])"));
  none.engine().requestPlay();
  EXPECT_THAT(none.takeLines(), ElementsAre("INFO play session has no usable actions, skip"));
}

TEST(BehaviorEnginePlay, BreakActionsStartOneQueueThreeAndDropTheRest) {
  const std::vector<Clip> clips{{"a1", 1}, {"a2", 1},        {"a3", 1},       {"a4", 1},
                                {"a5", 1}, {"codeenter", 1}, {"codeloop", 1}, {"codedone", 1}};
  const std::string members = R"("playActions": ["a1", "a2", "a3", "a4", "a5"])";
  {
    EngineWorld world(clips, EngineWorld::behavior(members));
    // One action starts, three fill the queue and the fifth is dropped. The summary is logged last
    // and counts all five, including the dropped one.
    world.engine().playBreakActions(5);
    const auto lines = world.takeLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_THAT(lines[3], StartsWith("INFO action queue full, drop a"));
    EXPECT_THAT(lines[4], StartsWith("INFO work break: play 5 action(s) [a"));
    EXPECT_EQ(world.inspect().actionQueue().size(), 3u);
    EXPECT_FALSE(world.engine().activeAnimation().empty());
  }
  {
    EngineWorld world(clips, EngineWorld::behavior(members));
    world.engine().playBreakActions(0);
    EXPECT_EQ(world.changes(), 0);
    // A persistent session stays active until it is stopped, so the break request below is sure to
    // meet it.
    world.engine().requestActivitySession("coding", "code", 10, true);
    world.takeLines();
    world.engine().playBreakActions(2);
    EXPECT_THAT(world.inspect().actionQueue(), IsEmpty());
    EXPECT_THAT(world.takeLines(), IsEmpty()) << "refused during a system activity";
  }
}

TEST(BehaviorEngineActivity, TimedSessionHoldsItsLoopForTheRestOfTheTime) {
  const std::vector<Clip> clips{{"musicenter", 2}, {"musicloop", 1}, {"musicdone", 3}};
  // The enter and done clips take 2 + 3 = 5 s. A request for 30 s leaves 25 for the loop, and one
  // for 3 s would leave -2, so the minimum of 2 s applies and the session runs longer than asked.
  for (const auto& [asked, hold, text] :
       {std::tuple{30.0, 25.0, "25.0"}, std::tuple{3.0, 2.0, "2.0"}}) {
    EngineWorld world(clips, EngineWorld::behavior());
    auto& engine = world.engine();
    engine.requestActivitySession("music", "music", asked, false);
    EXPECT_THAT(world.takeLines(),
                ElementsAre(std::string("INFO enter system activity music variant=music hold=") +
                            text + "s"));
    EXPECT_EQ(engine.activityState(), Activity::activity);
    EXPECT_EQ(world.changes(), 1) << "the start notifies";
    // Exactly the enter clip, the hold and the done clip, so the session must be finished at this
    // moment without any gap after it.
    world.advance(2 + hold + 3);
    EXPECT_EQ(engine.systemActivityId(), std::nullopt);
    EXPECT_EQ(engine.phase(), Phase::idle);
    EXPECT_THAT(world.takeLines(),
                ElementsAre("INFO system activity music finished, return to idle"));
  }
}

TEST(BehaviorEngineActivity, NonFiniteHoldGivesTheShortestLoop) {
  const std::vector<Clip> clips{{"musicenter", 1}, {"musicloop", 1}, {"musicdone", 1}};
  // Neither value can be used to work out a remaining time, and an infinite one must not hold the
  // loop for good. Both fall to the 2 s minimum, so the session is over after 1 + 2 + 1 = 4 s.
  for (const double hold : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    EngineWorld world(clips, EngineWorld::behavior());
    world.engine().requestActivitySession("music", "music", hold, false);
    EXPECT_THAT(world.takeLines(),
                ElementsAre("INFO enter system activity music variant=music hold=2.0s"));
    world.advance(4);
    EXPECT_EQ(world.engine().systemActivityId(), std::nullopt) << hold;
  }
}

TEST(BehaviorEngineActivity, PersistentSessionHoldsUntilStoppedWithItsDoneClip) {
  const std::vector<Clip> clips{{"codeenter", 1},  {"codeloop", 1},  {"codedone", 1},
                                {"musicenter", 1}, {"musicloop", 1}, {"musicdone", 1}};
  EngineWorld world(clips, EngineWorld::behavior());
  auto& engine = world.engine();
  // The time of 0 has no effect on a persistent session: the loop is still held after 100 s.
  engine.requestActivitySession("coding", "code", 0, true);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO enter system activity coding variant=code persistent (hold "
                          "until stop)"));
  engine.requestActivitySession("music", "music", 0, true);
  EXPECT_EQ(engine.systemActivityId(), "coding") << "a second session is ignored";
  world.advance(100);
  EXPECT_EQ(engine.activeAnimation(), "codeloop");

  engine.requestStopActivity();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO stop system activity (user) -> codedone"));
  EXPECT_TRUE(engine.isExiting());
  world.advance(1);
  EXPECT_FALSE(engine.isExiting());
  EXPECT_EQ(engine.phase(), Phase::idle);
}

TEST(BehaviorEngineActivity, DuringAClipPersistentWaitsAndTimedIsDropped) {
  const std::vector<Clip> clips{
      {"groom", 2}, {"codeenter", 1}, {"codeloop", 1}, {"codedone", 1}, {"fish1enter", 1}};
  EngineWorld world(clips, EngineWorld::behavior());
  auto& engine = world.engine();
  engine.requestPlayAction("groom", false, true);
  // Only fish1enter exists, so no fish session could start, yet the request takes the slot.
  // Whether a variant is usable is not checked when the request is queued.
  engine.requestFish();
  world.takeLines();
  // A timed session is dropped without a line while a clip plays, and it must leave the fish
  // request in the slot untouched.
  engine.requestActivitySession("coding", "code", 10, false);
  EXPECT_THAT(world.takeLines(), IsEmpty());
  EXPECT_EQ(world.inspect().pendingState(),
            BehaviorEngine::PendingState{BehaviorEngine::PendingFish{}});

  // The slot holds a single request, so the persistent session replaces the waiting fish. Its time
  // and its persistent flag are kept along with it.
  engine.requestActivitySession("coding", "code", 10, true);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO system activity coding queued, run after current action"));
  EXPECT_EQ(
      world.inspect().pendingState(),
      (BehaviorEngine::PendingState{BehaviorEngine::PendingActivity{"coding", "code", 10, true}}));
}

TEST(BehaviorEngineActivity, MissingClipSkipsWithALine) {
  // Enter and loop are present and only codedone is missing. All three are needed, since even a
  // persistent session leaves through its done clip.
  EngineWorld world({{"codeenter", 1}, {"codeloop", 1}}, EngineWorld::behavior());
  world.engine().requestActivitySession("coding", "code", 10, true);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO system activity coding/code assets missing, skip"));
  EXPECT_EQ(world.changes(), 0);
}

TEST(BehaviorEngineWall, HideEndsAFishSessionWithoutItsDoneClip) {
  EngineWorld world(withClips(fishClips({"fish1"}), {{"peekright", 1}, {"peekout", 1}}),
                    EngineWorld::behavior(R"("fishVariants": ["fish1"])"));
  auto& engine = world.engine();
  engine.requestFish();
  // At 2 s the fish loop is being held, with its end due at 9 s, so the hide interrupts a session
  // that still has steps ahead.
  world.advance(2);
  world.takeLines();
  engine.requestHide(WallSide::right, false);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO enter wall-hide (side=right walk=false mirror=false)"));
  EXPECT_FALSE(engine.fishSession());
  EXPECT_EQ(engine.posture(), Posture::standing);
  EXPECT_EQ(engine.activityState(), Activity::peek);
  // Far beyond the 8 s that the fish session had left, so any step of it that survived the hide
  // would have replaced peekright or logged a line.
  world.advance(60);
  EXPECT_EQ(engine.activeAnimation(), "peekright");
  EXPECT_THAT(world.takeLines(), IsEmpty()) << "no fish clip plays after the hide";
}

TEST(BehaviorEngineWall, LeftHideIsMirroredUntilTheComeOutClipEnds) {
  // The clips exist for the right side only. A hide on the left plays the same ones with the
  // mirror flag set.
  EngineWorld world({{"walkoutright", 1}, {"peekright", 1}, {"peekout", 1}},
                    EngineWorld::behavior());
  auto& engine = world.engine();
  engine.inputs.hasTask = true;
  engine.requestHide(WallSide::left, true);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO enter wall-hide (side=left walk=true mirror=true)"));
  EXPECT_TRUE(engine.mirrored());
  EXPECT_EQ(engine.inputs.petState, PetState::emoting) << "emoting even with a task";
  world.advance(5);
  EXPECT_THAT(world.shown(), ElementsAre("", "walkoutright", "peekright"))
      << "the start notifies before the first clip shows";

  engine.requestComeOut();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO come out from wall (mirror=true)"));
  EXPECT_FALSE(engine.wallHidden());
  // The hidden state ends with the call, but the mirror flag has to stay until peekout is over, or
  // the cat would flip sides in the middle of the clip.
  EXPECT_TRUE(engine.mirrored());
  world.advance(1);
  EXPECT_FALSE(engine.mirrored());
  EXPECT_FALSE(engine.isExiting());
  EXPECT_EQ(engine.phase(), Phase::idle);

  // The cat is no longer hidden, so a repeated request does nothing and logs nothing.
  engine.requestComeOut();
  EXPECT_THAT(world.takeLines(), IsEmpty());
}

TEST(BehaviorEngineSessions, InterruptingStartsCancelTheRunningClip) {
  const std::vector<Clip> clips{
      {"groom", 5}, {"peekright", 1}, {"sleepenter", 1}, {"sleeploop", 1}, {"swapsit", 1}};
  struct Case {
    const char* what;
    std::function<void(BehaviorEngine&)> start;
    const char* finalClip;
  };
  const std::vector<Case> cases{
      {"hide", [](BehaviorEngine& e) { e.requestHide(WallSide::right, false); }, "peekright"},
      {"autonomous rest", [](BehaviorEngine& e) { e.requestRest("sleep", std::nullopt, true); },
       "sleeploop"},
      {"swap to sit", [](BehaviorEngine& e) { e.requestSwapToSit(); }, "sitrest"},
      {"reset", [](BehaviorEngine& e) { e.requestPlayAction("idle", false, false); }, ""},
  };
  for (const Case& c : cases) {
    EngineWorld world(clips, EngineWorld::behavior());
    auto& engine = world.engine();
    engine.requestPlayAction("groom", false, false);
    c.start(engine);
    // The clips started by the cases last 1 s, so they have settled by now and the count stands
    // still. The next 0.2 s crosses 5 s, where only the end of groom could add a change.
    world.advance(4.9);
    const int changes = world.changes();
    world.advance(0.2);  // when groom would have ended
    EXPECT_EQ(world.changes(), changes) << c.what << ": the cancelled clip never completes";
    EXPECT_EQ(engine.activeAnimation(), c.finalClip) << c.what;
  }
}

}  // namespace
}  // namespace KivoTest
