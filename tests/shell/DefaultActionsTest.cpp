/*
 * Checks the table of default actions twice: as data, for its ids, titles, order and commands, and
 * by effect, by triggering ids and looking at the pet. The fixture registers the table on a pet in
 * a simulated world, and its trigger() fires an id and then runs the loop's pending work. Tests
 * move the world's time by hand to let clips and sessions end, then read posture, activity, log
 * lines, window slides or the number of broadcasts.
 */
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/shell/core/DefaultActions.h"
#include "tests/support/behavior/BehaviorEngineInspector.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/EngineWorld.h"
#include "tests/support/behavior/FakePetWindow.h"

namespace {

using KivoApp::ActionRegistry;
using KivoApp::BehaviorEngine;
using KivoApp::DefaultAction;
using KivoApp::DefaultCommand;
using KivoApp::Posture;
using KivoApp::SystemActivity;
using KivoApp::WallSide;
using KivoTest::ControllerWorld;
using KivoTest::EngineWorld;
using KivoTest::FixtureClip;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using Activity = BehaviorEngine::ActivityState;

// The clips are the ones these tests need, with short known lengths, so a test can step past the
// end of a clip by advancing a second or two. An action whose clip is left out, such as "gangnam",
// is used to test the missing case.
std::vector<FixtureClip> tableClips() {
  std::vector<FixtureClip> clips{
      {.name = "groom", .seconds = 2},       {.name = "knit", .seconds = 1.5},
      {.name = "happy1", .seconds = 1},      {.name = "walkoutright", .seconds = 1},
      {.name = "peekright", .sticky = true}, {.name = "peekout", .seconds = 1},
      {.name = "swapsit", .seconds = 1},     {.name = "swapstand", .seconds = 1},
      {.name = "sleepenter", .seconds = 1},  {.name = "sleeploop", .seconds = 1},
  };
  // Sessions use clips in three parts, so this builds names such as "writeenter", "writeloop" and
  // "writedone", 1 s each.
  for (const char* variant : {"write", "knit", "fish1", "musicA"}) {
    for (const char* part : {"enter", "loop", "done"}) {
      clips.push_back({.name = std::string(variant) + part, .seconds = 1});
    }
  }
  return clips;
}

// With one entry in each list there is nothing to choose between, which lets a test expect
// "variant=musicA" in the log word for word.
std::string tableBehavior() {
  return EngineWorld::behavior(
      R"("fishVariants": ["fish1"], "playActions": ["happy1"],
         "context": {"variants": {"music": ["musicA"]}})");
}

class DefaultActionsTest : public testing::Test {
 protected:
  // The members below are built before this body runs, so the pet exists when the actions are
  // registered.
  DefaultActionsTest() { KivoApp::registerDefaultActions(world.petPointer()); }

  // The registry's answer says whether the id is registered, not whether anything happened. A
  // failed ASSERT leaves this helper and not the calling test, so the test goes on to its next
  // statement.
  void trigger(const std::string& id) {
    ASSERT_TRUE(pet.actions.trigger(id)) << id;
    world.loop().runPending();
  }

  // The order of these members matters: pet refers into world, and window is attached to pet.
  ControllerWorld world{tableClips(), tableBehavior()};
  KivoApp::PetController& pet = world.pet();
  KivoTest::FakePetWindow window{pet};
};

// ---- The table as registered.

TEST_F(DefaultActionsTest, RegistersEightyEightDistinctRowsInTableOrder) {
  const std::vector<ActionRegistry::Action> all = pet.actions.all();
  ASSERT_EQ(all.size(), 88u);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].id, KivoApp::defaultActions()[i].id) << "row " << i + 1;
    EXPECT_EQ(all[i].title, KivoApp::defaultActions()[i].title) << "row " << i + 1;
    ids.insert(all[i].id);
  }
  // A set drops repeats, so 88 entries here mean that no two rows share an id.
  EXPECT_EQ(ids.size(), 88u) << "ids are distinct";
}

TEST_F(DefaultActionsTest, SampleRowsKeepTheirPlaceAndTitleByteForByte) {
  // number counts from 1, as the rows are spoken of in the messages, so the lookups below subtract
  // one: row 88 is index 87.
  struct Row {
    std::size_t number;
    std::string id;
    std::string title;
  };
  const std::vector<Row> sample{
      {1, "groom", "Groom (\xE8\x88\x94\xE7\x88\xAA\xE7\x90\x86\xE6\xAF\x9B)"},
      {2, "stretchyawn", "Stretch & yawn (伸展打哈欠)"},
      {13, "childday", "Children's Day (六一儿童节)"},
      {14, "gangnam", "Gangnam Style (江南Style骑马舞)"},
      {27, "slack1", "Slack: stretch (摸鱼伸懒腰)"},
      {47, "tailstretch", "Tail & stretch (踩尾巴-伸懒腰)"},
      {50, "knitonce", "Knit once (织毛衣一次)"},
      {63, "lookdownright", "Look down-right (看右下)"},
      {64, "lie", "Lie down (趴下休息)"},
      {68, "tuck", "Rest: paw-tuck (休息-农民揣)"},
      {75, "fishstop", "Stop fish (不摸辣)"},
      {80, "comeout", "Come out (出来吧!)"},
      {81, "keepawake", "Toggle keep-awake (别让电脑关机)"},
      {82, "screenshot", "Camera pose (举相机)"},
      {83, "screenrecord", "Camcorder pose (举摄像机)"},
      {84, "ctx-music", "State: music (听音乐)"},
      {88, "ctx-stop", "Stop state (歇会儿)"},
  };
  const std::vector<ActionRegistry::Action> all = pet.actions.all();
  for (const Row& row : sample) {
    // Stops before the index is used, in case the table is shorter than the sample assumes.
    ASSERT_LE(row.number, all.size());
    EXPECT_EQ(all[row.number - 1].id, row.id) << "row " << row.number;
    EXPECT_EQ(all[row.number - 1].title, row.title) << "row " << row.number;
  }
}

TEST(DefaultActionTable, AnimationRowsPlayTheirOwnClipExceptKnitOnce) {
  int animations = 0;
  for (const DefaultAction& action : KivoApp::defaultActions()) {
    if (action.command == DefaultCommand::playAnimation) {
      ++animations;
      // The id "knit" belongs to the work session, so the single clip of that name is reached
      // through "knitonce".
      EXPECT_EQ(action.argument, action.id == "knitonce" ? "knit" : action.id);
    }
  }
  // These 65 rows and the 23 with their own handler in the next test add up to the 88 registered.
  EXPECT_EQ(animations, 65);
}

TEST(DefaultActionTable, OwnHandlerRowsCallTheirOperation) {
  // The defaults are expectations too: argument and activity are compared for each row, so a row
  // that names neither must have an empty argument and the idle activity in the table.
  struct Row {
    std::string id;
    DefaultCommand command;
    std::string argument = "";
    WallSide side = WallSide::right;
    SystemActivity activity = SystemActivity::idle;
  };
  const std::vector<Row> rows{
      {"lie", DefaultCommand::lieRest},
      {"swapsit", DefaultCommand::swapToSit},
      {"swapstand", DefaultCommand::swapToStand},
      {"sleep", DefaultCommand::sleep},
      {"tuck", DefaultCommand::rest, "tuck"},
      {"wakeup", DefaultCommand::wakeUp},
      {"work", DefaultCommand::work, "write"},
      {"phone", DefaultCommand::work, "phone"},
      {"knit", DefaultCommand::work, "knit"},
      {"workdone", DefaultCommand::stopWork},
      {"fish", DefaultCommand::fish},
      {"fishstop", DefaultCommand::stopWork},
      {"play", DefaultCommand::play},
      {"playstop", DefaultCommand::stopPlay},
      {"hideleft", DefaultCommand::hideToWall, "", WallSide::left},
      {"hideright", DefaultCommand::hideToWall, "", WallSide::right},
      {"comeout", DefaultCommand::comeOutFromWall},
      {"keepawake", DefaultCommand::toggleKeepAwake},
      {"ctx-music", DefaultCommand::startSystemActivity, "", {}, SystemActivity::music},
      {"ctx-video", DefaultCommand::startSystemActivity, "", {}, SystemActivity::video},
      {"ctx-coding", DefaultCommand::startSystemActivity, "", {}, SystemActivity::coding},
      {"ctx-office", DefaultCommand::startSystemActivity, "", {}, SystemActivity::office},
      {"ctx-stop", DefaultCommand::stopSystemActivity},
  };
  // Collected from the table itself, because the loop over the expected rows would not notice an
  // extra row or a changed order.
  std::vector<std::string> ownHandlerIds;
  for (const DefaultAction& action : KivoApp::defaultActions()) {
    if (action.command != DefaultCommand::playAnimation) {
      ownHandlerIds.emplace_back(action.id);
    }
  }
  std::vector<std::string> expectedIds;
  for (const Row& row : rows) {
    expectedIds.push_back(row.id);
    // The lambda is called on the spot and yields null for an id that is not in the table; the
    // ASSERT after it keeps that null from being dereferenced.
    const auto* action = [&]() -> const DefaultAction* {
      for (const DefaultAction& candidate : KivoApp::defaultActions()) {
        if (candidate.id == row.id) {
          return &candidate;
        }
      }
      return nullptr;
    }();
    ASSERT_NE(action, nullptr) << row.id;
    EXPECT_EQ(action->command, row.command) << row.id;
    EXPECT_EQ(action->argument, row.argument) << row.id;
    // The side is compared for the hide commands alone, since the other commands are not given
    // one.
    if (row.command == DefaultCommand::hideToWall) {
      EXPECT_EQ(action->side, row.side) << row.id;
    }
    EXPECT_EQ(action->activity, row.activity) << row.id;
  }
  EXPECT_EQ(ownHandlerIds, expectedIds) << "rows 64-81 and 84-88, in order";
}

TEST_F(DefaultActionsTest, NoShowOrHideCommand) {
  EXPECT_FALSE(pet.actions.trigger("show"));
  EXPECT_FALSE(pet.actions.trigger("hide"));
}

// ---- What the handlers do to the pet.

TEST_F(DefaultActionsTest, AnimationCommandPlaysItsClipAsAUserRequest) {
  trigger("groom");
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO user action groom plays now"));
  EXPECT_EQ(pet.snapshot().activeAnimation, "groom");
}

TEST_F(DefaultActionsTest, KnitOncePlaysTheClipWhileKnitStartsTheWorkSession) {
  trigger("knitonce");
  EXPECT_EQ(pet.snapshot().activeAnimation, "knit");
  EXPECT_EQ(pet.activityState(), Activity::none);
  // The "knit" clip lasts 1.5 s, so 2 s takes the pet past its end and back to standing.
  world.loop().advance(2);
  EXPECT_EQ(pet.posture(), Posture::standing);

  trigger("knit");
  EXPECT_EQ(pet.posture(), Posture::working);
  EXPECT_EQ(pet.activityState(), Activity::knit);
}

// "fishstop" and "workdone" are both bound to stopWork, so either one ends whichever session is
// running. The 2 s after each stop leave time for the 1 s clips to finish.
TEST_F(DefaultActionsTest, FishStopEndsWorkAndWorkDoneEndsFish) {
  trigger("work");
  ASSERT_EQ(pet.activityState(), Activity::write);
  trigger("fishstop");
  world.loop().advance(2);
  EXPECT_EQ(pet.posture(), Posture::standing);

  trigger("fish");
  ASSERT_EQ(pet.activityState(), Activity::fish);
  trigger("workdone");
  world.loop().advance(2);
  EXPECT_EQ(pet.activityState(), Activity::none);
}

TEST_F(DefaultActionsTest, HideCommandsNameTheirSideAndWalk) {
  // The nearest side is set to the right so that a slide to the left proves the command's own side
  // is used.
  window.nearestSide = [] { return WallSide::right; };
  trigger("hideleft");
  EXPECT_THAT(window.slides, ElementsAre(std::pair{WallSide::left, true}));
  EXPECT_TRUE(pet.isWallHidden());
  // Both requests come while the pet is hidden and must be dropped, even the one for the other
  // wall; the slide count stays at 1.
  trigger("hideright");
  trigger("hideleft");
  EXPECT_EQ(window.slides.size(), 1u) << "already hidden";
  trigger("comeout");
  // Coming out takes time, and isWallHidden() is checked after 3 s. The hide that follows then
  // works again, so the earlier ones were refused for the hidden state alone.
  world.loop().advance(3);
  EXPECT_FALSE(pet.isWallHidden());
  trigger("hideright");
  EXPECT_EQ(window.slides.back(), (std::pair{WallSide::right, true}));
}

TEST_F(DefaultActionsTest, ComeOutWhileNotHiddenDoesNothing) {
  trigger("comeout");
  EXPECT_EQ(world.broadcasts(), 0);
}

TEST_F(DefaultActionsTest, KeepAwakeTogglesAndBroadcastsEachTime) {
  trigger("keepawake");
  world.loop().runPending();  // the inhibitor's answer
  EXPECT_TRUE(pet.keepAwakeActive());
  trigger("keepawake");
  world.loop().runPending();
  EXPECT_FALSE(pet.keepAwakeActive());
  EXPECT_EQ(world.broadcasts(), 2);
}

TEST_F(DefaultActionsTest, ContextCommandsStartAPersistentSessionAndStopIt) {
  trigger("ctx-music");
  EXPECT_EQ(pet.activityState(), Activity::activity);
  EXPECT_THAT(
      world.takeLines(),
      Contains("INFO enter system activity music variant=musicA persistent (hold until stop)"));
  // One hour of simulated time, far longer than the 1 s clips, shows that no timer ends the
  // session.
  world.loop().advance(3600);
  EXPECT_EQ(pet.activityState(), Activity::activity) << "persistent: holds until stopped";
  trigger("ctx-stop");
  // Stopping may still lead through an ending phase, so the check is just that the activity is no
  // longer the session.
  EXPECT_NE(pet.activityState(), Activity::activity);
}

// This test builds its own world because the fixture's behavior has a context section. The trigger
// still returns true, as the id is registered, but no session starts and nothing is logged.
TEST(DefaultActionsContext, ContextCommandWithoutContextSectionDoesNothing) {
  ControllerWorld world(tableClips(), EngineWorld::behavior());
  KivoApp::registerDefaultActions(world.petPointer());
  EXPECT_TRUE(world.pet().actions.trigger("ctx-music"));
  world.loop().runPending();
  EXPECT_EQ(world.pet().activityState(), Activity::none);
  EXPECT_THAT(world.lines(), IsEmpty());
}

TEST_F(DefaultActionsTest, SleepLastsUntilWakeUp) {
  trigger("sleep");
  EXPECT_EQ(pet.posture(), Posture::sleeping);
  // No wake time is set, so this sleep does not end by itself as a timed nap would.
  EXPECT_FALSE(KivoApp::BehaviorEngineInspector(world.engine()).napWakeAt().has_value());
  trigger("wakeup");
  world.loop().advance(3);
  EXPECT_NE(pet.posture(), Posture::sleeping);
}

TEST_F(DefaultActionsTest, PostureSwapsAndPlayReachTheEngine) {
  // Each swap has a 1 s clip, and the posture is read after 2 s, once the clip is over.
  trigger("swapsit");
  world.loop().advance(2);
  EXPECT_EQ(pet.posture(), Posture::sitting);
  trigger("swapstand");
  world.loop().advance(2);
  EXPECT_EQ(pet.posture(), Posture::standing);

  trigger("play");
  EXPECT_EQ(pet.activityState(), Activity::play);
  // Clears the lines logged by starting to play, so the next check looks at what "playstop" logs.
  world.takeLines();
  trigger("playstop");
  EXPECT_THAT(world.takeLines(), Contains("INFO stop play session (user)"));
  EXPECT_EQ(pet.activityState(), Activity::none);
}

TEST_F(DefaultActionsTest, AnimationWhoseClipIsMissingPlaysNothing) {
  // The id is registered, so the trigger succeeds; the clip is missing, and neither the active
  // animation nor the number of broadcasts may change.
  trigger("gangnam");
  EXPECT_EQ(pet.snapshot().activeAnimation, "");
  EXPECT_EQ(world.broadcasts(), 0);
}

}  // namespace
