// The choosers of the idle phase: reactions and looks by cursor sector, the autonomy pool, the
// weighted idle choice, the non-look pick and the idle filler.
#include <cmath>
#include <map>
#include <numbers>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

using KivoApp::BehaviorEngine;
using KivoApp::PetState;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how the engine picks something to do while idle. Each test builds an EngineWorld from a
// clip list and behavior JSON, sets the cursor or runs simulated time, then reads the result. The
// chooser tests call one chooser through world.inspect() without moving time; the cadence tests
// let the clock trigger the choice and read the active clip and the log lines. A clip entry is a
// name and a length in seconds, with an optional third value that makes it sticky. This list has
// one clip for each of the eight directions, so a wrong sector shows up as a wrong name.
const std::vector<Clip> kLooks{{"lookright", 1},  {"lookupright", 1},  {"lookup", 1},
                               {"lookupleft", 1}, {"lookleft", 1},     {"lookdownleft", 1},
                               {"lookdown", 1},   {"lookdownright", 1}};

// Writes the three cursor inputs together, because the distance is an input of its own and is not
// derived from the offsets. Positive DY means up: 90 degrees at distance 100 gives DX near 0 and
// DY 100, which the look test expects as "lookup".
void pointAt(BehaviorEngine& engine, double degrees, double distance) {
  const double radians = degrees * std::numbers::pi / 180;
  engine.inputs.cursorDX = distance * std::cos(radians);
  engine.inputs.cursorDY = distance * std::sin(radians);
  engine.inputs.cursorDist = distance;
}

// Sectors are 45 degrees wide and own their lower bound. So 22.5 already belongs to lookupright
// while -22.5 still belongs to lookright, and 157.5 is lookleft while -157.5 is lookdownleft.
TEST(BehaviorEngineIdle, LookClipFollowsTheCursorSector) {
  EngineWorld world(kLooks, EngineWorld::behavior());
  auto& engine = world.engine();
  const std::vector<std::pair<double, const char*>> cases{
      {0, "lookright"},    {22.5, "lookupright"}, {-22.5, "lookright"}, {90, "lookup"},
      {135, "lookupleft"}, {157.5, "lookleft"},   {180, "lookleft"},    {-157.5, "lookdownleft"},
      {-90, "lookdown"},   {-45, "lookdownright"}};
  for (const auto& [degrees, clip] : cases) {
    // Exact bounds: build the offset so that atan2 gives the bound itself where it can.
    pointAt(engine, degrees, 100);
    // The sine of the rounded pi is a tiny positive number, not 0. Setting the offsets by hand
    // puts the cursor exactly on the negative x axis, where atan2 switches between 180 and -180
    // degrees.
    if (degrees == 180) {
      engine.inputs.cursorDX = -100;
      engine.inputs.cursorDY = 0;
    }
    EXPECT_EQ(world.inspect().lookActionForCursor(), clip) << degrees;
  }
  // Straight down with an exact zero DX, which the cosine does not give. cursorDist is still 100
  // from the last loop case, so the distance rule does not interfere.
  engine.inputs.cursorDX = 0;
  engine.inputs.cursorDY = -100;
  EXPECT_EQ(world.inspect().lookActionForCursor(), "lookdown");
  pointAt(engine, 0, 39.9);
  EXPECT_EQ(world.inspect().lookActionForCursor(), std::nullopt) << "a look needs 40 points";
}

// The cursor at 135 degrees asks for lookupleft, which has no clip here. The chooser returns
// nothing rather than lookright, whereas a reaction would accept any reaction clip.
TEST(BehaviorEngineIdle, LookNeverFallsBackToAnotherSector) {
  EngineWorld world({{"lookright", 1}}, EngineWorld::behavior());
  pointAt(world.engine(), 135, 100);
  EXPECT_EQ(world.inspect().lookActionForCursor(), std::nullopt);
}

// Clip names carry a number after the direction, so the match is on the direction part. The order
// is: very close counts as up, then the cursor's direction, then any reaction clip, then nothing.
TEST(BehaviorEngineIdle, ReactionUsesTheDirectionElseAnyReactionClip) {
  EngineWorld world({{"reactup2", 1}, {"reactleft1", 1}}, EngineWorld::behavior());
  auto& engine = world.engine();
  pointAt(engine, -90, 11.9);  // close in: "up" whatever the angle
  EXPECT_EQ(world.inspect().reactActionForCursor(), "reactup2");
  pointAt(engine, 180, 100);
  EXPECT_EQ(world.inspect().reactActionForCursor(), "reactleft1");
  pointAt(engine, -90, 100);  // no "down" clip: any usable one
  EXPECT_THAT(world.inspect().reactActionForCursor(), AnyOf("reactup2", "reactleft1"));

  // With a single reaction clip the fallback has one possible result, so the test can name it
  // exactly. The cursor is above and there is no "up" clip.
  EngineWorld without({{"reactleft1", 1}}, EngineWorld::behavior());
  pointAt(without.engine(), 90, 100);
  EXPECT_EQ(without.inspect().reactActionForCursor(), "reactleft1");
  // A clip that is not a reaction, such as groom, must not be used as the fallback.
  EngineWorld none({{"groom", 1}}, EngineWorld::behavior());
  EXPECT_EQ(none.inspect().reactActionForCursor(), std::nullopt);
}

TEST(BehaviorEngineIdle, AutonomyPoolFiltersByTriggerClipPostureAndIdleState) {
  // Each entry differs from a usable one in one respect. "Autonomy" with a capital fails because
  // the trigger is compared by case, "looped" has a clip but the wrong loop type, and "groom" has
  // no clip field and finds its clip through its id. The engine starts standing in the idle state
  // "stand", which rules out "sitting" and "insit".
  const std::string actions = R"(
      {"id": "plain", "clip": "groom"},
      {"id": "capital", "clip": "groom", "trigger": "Autonomy"},
      {"id": "autonomous", "clip": "groom", "trigger": "autonomy"},
      {"id": "groom", "loopType": "action"},
      {"id": "looped", "loopType": "loop"},
      {"id": "missing", "clip": "nosuchclip"},
      {"id": "sitting", "clip": "groom", "requiresPosture": "sitting"},
      {"id": "standing", "clip": "groom", "requiresPosture": "standing"},
      {"id": "instand", "clip": "groom", "requiresIdle": "stand"},
      {"id": "insit", "clip": "groom", "requiresIdle": "sit"})";
  EngineWorld world({{"groom", 1}, {"looped", 1}}, EngineWorld::behavior("", actions));
  // ElementsAre also fixes the order: the pool keeps the order of the definitions.
  EXPECT_THAT(world.inspect().autonomyPoolIds(),
              ElementsAre("plain", "autonomous", "groom", "standing", "instand"));
}

// With the default settings the idle loop weighs 8 against 1 for the action, so about 8000 of the
// 9000 draws should be idleloop.
TEST(BehaviorEngineIdle, IdleChoiceWeighsLoopsAgainstActions) {
  const std::string actions = R"({"id": "groom", "clip": "groom"})";
  EngineWorld world({{"idleloop", 1}, {"groom", 2}}, EngineWorld::behavior("", actions));
  std::map<std::string, int> counts;
  constexpr int kDraws = 9000;
  for (int i = 0; i < kDraws; ++i) {
    // An empty pick is counted under "none" instead of being dropped, so the sum check below fails
    // if a draw gives nothing.
    ++counts[world.inspect().pickIdleActivity().value_or("none")];
  }
  // The standard deviation of this share is about 0.003 at 9000 draws, so a tolerance of 0.02
  // leaves room for chance but still catches a wrong weight.
  EXPECT_NEAR(counts["idleloop"] / double(kDraws), 8.0 / 9, 0.02);
  EXPECT_EQ(counts["idleloop"] + counts["groom"], kDraws);
}

TEST(BehaviorEngineIdle, LongActionsAreWeightedDownAboveTheThreshold) {
  const std::string actions = R"({"id": "short", "clip": "short"}, {"id": "long", "clip": "long"},
      {"id": "edge", "clip": "edge"})";
  // The lengths sit on both sides of the 6 second threshold: 6.5 is above it and 6 exactly on it.
  // Loop weight 0 leaves the three actions as the whole draw, so the total weight is 2.25.
  EngineWorld world(
      {{"short", 1}, {"long", 6.5}, {"edge", 6}},
      EngineWorld::behavior(R"("idleLoopWeight": 0, "longActionWeight": 0.25)", actions));
  std::map<std::string, int> counts;
  constexpr int kDraws = 9000;
  for (int i = 0; i < kDraws; ++i) {
    ++counts[world.inspect().pickIdleActivity().value_or("none")];
  }
  // Weights 1, 0.25 and 1 (exactly at the threshold counts as medium).
  EXPECT_NEAR(counts["long"] / double(kDraws), 0.25 / 2.25, 0.02);
  EXPECT_NEAR(counts["edge"] / double(kDraws), 1 / 2.25, 0.03);
  // Reading a missing map key inserts 0, so this holds when idleloop was never drawn.
  EXPECT_EQ(counts["idleloop"], 0) << "loops do not take part with weight 0";
}

// No action is defined and the loops weigh 0, so nothing can be drawn by weight. The first
// configured loop is returned even though the world has no clip named "sway".
TEST(BehaviorEngineIdle, NoWeightedEntryGivesTheFirstIdleLoop) {
  EngineWorld world({{"groom", 1}},
                    EngineWorld::behavior(R"("idleLoopWeight": 0, "idleLoops": ["sway", "x"])"));
  EXPECT_EQ(world.inspect().pickIdleActivity(), "sway");
}

// The one action shares its id with an idle loop and is passed over. The third constructor
// argument lists the click clips, which are tried next; without them the result is empty.
TEST(BehaviorEngineIdle, NonLookPickSkipsIdleLoopsThenFallsBackToClickClips) {
  const std::string actions = R"({"id": "idleloop", "loopType": "action"})";
  EngineWorld world({{"idleloop", 1}, {"heart", 1}}, EngineWorld::behavior("", actions), {"heart"});
  EXPECT_EQ(world.inspect().pickNonLookAction(), "heart");
  EngineWorld none({{"idleloop", 1}}, EngineWorld::behavior("", actions));
  EXPECT_EQ(none.inspect().pickNonLookAction(), std::nullopt);
}

TEST(BehaviorEngineIdle, CadencePlaysAFillerThatKeepsTheIdlePhase) {
  // Equal min and max values make the cadence exact: the idle action is due after 1 second, and
  // the look after 1000 seconds stays out of the way.
  EngineWorld world({{"swayidle", 1.5}},
                    EngineWorld::behavior(R"("idleFiller": {"action": "swayidle",
                        "everyMin": 1, "everyMax": 2}, "idleActionEvery": {"min": 1, "max": 1},
                        "lookAtCursorEvery": {"min": 1000, "max": 1000})"));
  auto& engine = world.engine();
  world.run(1);
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO idle filler plays swayidle"));
  EXPECT_EQ(engine.activeAnimation(), "swayidle");
  EXPECT_EQ(engine.phase(), BehaviorEngine::LoopPhase::idle);
  // The filler lasts 1.5 seconds, so it ends here. The next idle action is then due a full second
  // after that end, not a second after the filler began.
  world.advance(1.5);
  EXPECT_EQ(engine.activeAnimation(), "");
  EXPECT_DOUBLE_EQ(world.secondsUntil(*world.inspect().nextIdleActionAt()), 1)
      << "the filler's end reschedules the cadence";
}

TEST(BehaviorEngineIdle, CadenceActionLogsTheIdleLabelAndDuration) {
  const std::string actions = R"({"id": "groom", "clip": "groom"})";
  EngineWorld world({{"groom", 2.25}}, EngineWorld::behavior(R"("idleLoopWeight": 0,
                        "idleActionEvery": {"min": 1, "max": 1},
                        "lookAtCursorEvery": {"min": 1000, "max": 1000})",
                                                             actions));
  world.run(1);
  // The duration is printed with one decimal. 2.25 is exact in binary and lies halfway, and the
  // tie goes to the even digit, giving 2.2.
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO [idle] stand_sit -> [action] groom dur=2.2s"));
  EXPECT_EQ(world.engine().activeAnimation(), "groom");
}

TEST(BehaviorEngineIdle, SupersededFillerCompletionChangesNothing) {
  EngineWorld world({{"idleloop", 2}, {"groom", 1}},
                    EngineWorld::behavior(R"("idleActionEvery": {"min": 1, "max": 1},
                        "lookAtCursorEvery": {"min": 1000, "max": 1000})"));
  auto& engine = world.engine();
  world.run(1);
  ASSERT_EQ(engine.activeAnimation(), "idleloop");
  // groom is a clip here and not a configured action; the request plays it all the same, in place
  // of the filler.
  engine.requestPlayAction("groom", false, true);
  // Half of groom's one second has passed, so it must still be showing. If the replaced filler
  // cleaned up after itself now, one of the two names below would be lost.
  world.advance(0.5);
  EXPECT_EQ(engine.activeAnimation(), "groom");
  EXPECT_EQ(world.inspect().singleClip(), "groom");
}

TEST(BehaviorEngineIdle, StickyClipChosenByTheCadenceStaysUntilReplaced) {
  const std::string actions = R"({"id": "heart", "clip": "heart"})";
  // The third value makes heart sticky: it stays up after its one second. The short cadences and
  // the lookright clip give the engine plenty of chances to replace it wrongly.
  EngineWorld world({{"heart", 1, true}, {"groom", 1}, {"lookright", 1}},
                    EngineWorld::behavior(R"("idleLoopWeight": 0,
                        "idleActionEvery": {"min": 1, "max": 1},
                        "lookAtCursorEvery": {"min": 2, "max": 2})",
                                          actions));
  auto& engine = world.engine();
  world.run(1);
  ASSERT_THAT(world.takeLines(), ElementsAre("INFO [idle] stand_sit -> [action] heart dur=1.0s"));
  world.clearShown();

  // An hour spans many periods of both the 1 second action cadence and the 2 second look cadence.
  // The shown list and the log were emptied first, so a single replacement would be seen.
  world.run(3600);
  EXPECT_EQ(engine.activeAnimation(), "heart");
  EXPECT_THAT(world.shown(), IsEmpty()) << "no completion, filler, look or action replaces it";
  EXPECT_THAT(world.takeLines(), IsEmpty());

  engine.requestPlayAction("groom", false, true);
  EXPECT_EQ(engine.activeAnimation(), "groom");
}

}  // namespace
}  // namespace KivoTest
