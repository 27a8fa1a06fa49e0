/*
 * Drives the context coordinator with fake windows, audio and idle time on a virtual clock, and
 * checks when it starts a session on the pet, ends one or holds back. A test sets what the fakes
 * report, starts the coordinator, advances the loop in one-second ticks, then reads the pet's
 * activity state and the log. The coordinator's lines and the pet controller's lines are collected
 * separately. Reading the lines also empties them, so most checks first discard what the setup
 * logged.
 */
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/shell/core/ContextActivityCoordinator.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/EngineWorld.h"
#include "tests/support/behavior/FakeIdleTimeSource.h"
#include "tests/support/behavior/ScriptedRandom.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/shell/FakeAudioActivity.h"
#include "tests/support/shell/FakeWindowListSource.h"
#include "tests/support/shell/FakeWorkspaceSource.h"

namespace KivoApp {
namespace {

using ActivityState = BehaviorEngine::ActivityState;
using KivoTest::ControllerWorld;
using KivoTest::EngineWorld;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kCodingCommit =
    "INFO context committed: coding (overlay=none, coding app front (code)) -> start session";
constexpr double kHold = 4;

// Together the three laptop clips form the one usable session variant. Nothing is provided for the
// "missing" variant that the behaviour names for music, so a music session cannot start. The ten
// seconds of "nap" give a test time to commit while the pet is busy.
std::vector<KivoTest::FixtureClip> clips() {
  return {{.name = "stand_sit", .seconds = 1},  {.name = "stand", .seconds = 1},
          {.name = "groom", .seconds = 1},      {.name = "happy1", .seconds = 1},
          {.name = "nap", .seconds = 10},       {.name = "laptopenter", .seconds = 1},
          {.name = "laptoploop", .seconds = 1}, {.name = "laptopdone", .seconds = 1}};
}

// The given members are pasted in front of the fixed ones, so the text must be empty or end with a
// comma, as in "breakActionsMax": 0, followed by a space.
std::string behavior(const std::string& contextMembers) {
  return EngineWorld::behavior(R"("playActions": ["groom", "happy1"], "context": {)" +
                               contextMembers +
                               R"("holdSec": 4, "coding": ["code"], "music": ["player"],
                                  "variants": {"coding": ["laptop"], "music": ["missing"]}})");
}

// A controller over `behaviorJson`, the fakes the detector reads and a coordinator, not yet
// started (null without a context section).
struct CoordinatorWorld {
  explicit CoordinatorWorld(const std::string& behaviorJson = behavior(""))
      : world(clips(), behaviorJson) {
    // The coordinator is created in the body, when all the fakes it is given exist. It is also
    // declared last, so the test lets go of it before the fakes are destroyed.
    coordinator = ContextActivityCoordinator::create(
        world.petPointer(), {.loop = world.loop(), .random = random, .log = log.log()},
        {.workspace = workspace, .windows = windows, .audio = audio, .idleTime = idle});
  }

  // Runs `count` one-second ticks.
  void tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      world.loop().advance(ContextActivityCoordinator::kTickInterval);
    }
  }

  // Ticks until `done()` holds, at most `limit` ticks; the number of ticks run.
  template <class Condition>
  int ticksUntil(Condition done, int limit = 60) {
    int count = 0;
    while (!done() && count < limit) {
      tick();
      ++count;
    }
    return count;
  }

  // The coordinator's lines since the last call.
  std::vector<std::string> lines() {
    std::vector<std::string> taken = log.messages();
    log.clear();
    return taken;
  }

  bool inSession() { return world.pet().activityState() == ActivityState::activity; }

  // Starts the coordinator with a coding application in front and runs to the first commit.
  void commitCoding() {
    workspace.front = {.appId = "code", .pid = 7};
    coordinator->start();
    tick(4);
    ASSERT_TRUE(inSession());
    lines();
  }

  ControllerWorld world;
  KivoTest::FakeWorkspaceSource workspace;
  KivoTest::FakeWindowListSource windows;
  KivoTest::FakeAudioActivity audio;
  KivoTest::FakeIdleTimeSource idle;
  KivoTest::ScriptedRandom random;
  KivoTest::LogRecorder log;
  std::shared_ptr<ContextActivityCoordinator> coordinator;
};

// Inheriting the world lets tests use its members directly. A test that needs other settings
// builds its own CoordinatorWorld instead.
class CoordinatorTest : public testing::Test, public CoordinatorWorld {};

TEST(ContextActivityCoordinator, WithoutAContextSectionThereIsNone) {
  CoordinatorWorld subject(EngineWorld::behavior());
  EXPECT_EQ(subject.coordinator, nullptr);
  EXPECT_THAT(subject.log.messages(),
              ElementsAre("INFO context awareness disabled (no profile.context)"));
}

TEST_F(CoordinatorTest, StartLogsTheSettingsAndTicksOnceASecond) {
  coordinator->start();
  EXPECT_THAT(lines(),
              ElementsAre("INFO context awareness started (debounce=3s cooldown=5s breakMax=2)"));
  workspace.front = {.appId = "code", .pid = 7};
  // The clock stays 0.001 s short of the first tick, so the following tick() ends at 1.999 s with
  // a single query made.
  world.loop().advance(0.999);
  EXPECT_EQ(workspace.frontQueries, 0) << "the first tick comes one interval after the start";
  tick();
  EXPECT_EQ(workspace.frontQueries, 1);
  coordinator->start();  // a second start replaces the first timer
  // The restart happens at 1.999 s. The first timer would fire at 2 s and the new one at 2.999 s,
  // so a surviving first timer would bring the count to 3.
  tick();
  EXPECT_EQ(workspace.frontQueries, 2);
  coordinator->stop();
  tick(5);
  EXPECT_EQ(workspace.frontQueries, 2);
  EXPECT_EQ(world.loop().pendingTimers(), 0U) << "only the controller's own timers may remain";
}

class CoordinatorSettingsTest : public testing::TestWithParam<std::pair<std::string, std::string>> {
};

// The parameter pairs the context members with the expected text. Fractions are cut towards zero,
// so 2.9 gives 2 and -1.5 gives -1, and values beyond 64 bits stop at the largest or smallest
// whole number. A member left out shows its default, as the last pair does for the cooldown and
// the breaks.
TEST_P(CoordinatorSettingsTest, StartLineWritesWholeSecondsSaturated) {
  CoordinatorWorld subject(behavior(GetParam().first));
  subject.coordinator->start();
  EXPECT_THAT(subject.lines(),
              ElementsAre("INFO context awareness started (" + GetParam().second + ")"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, CoordinatorSettingsTest,
    testing::Values(std::pair{R"("debounceSec": 2.9, "cooldownSec": 0.5, "breakActionsMax": 0, )",
                              "debounce=2s cooldown=0s breakMax=0"},
                    std::pair{
                        R"("debounceSec": -1.5, "cooldownSec": 1e300, "breakActionsMax": -3, )",
                        "debounce=-1s cooldown=9223372036854775807s breakMax=-3"},
                    std::pair{R"("debounceSec": -1e300, )",
                              "debounce=-9223372036854775808s cooldown=5s breakMax=2"}));

TEST_F(CoordinatorTest, ASteadyContextCommitsAtTheFourthTick) {
  workspace.front = {.appId = "code", .pid = 7};
  coordinator->start();
  lines();
  tick(3);
  EXPECT_FALSE(inSession());
  EXPECT_THAT(lines(), IsEmpty());
  tick();
  EXPECT_THAT(lines(), ElementsAre(kCodingCommit));
  EXPECT_TRUE(inSession());
}

TEST_F(CoordinatorTest, AContextThatChangesEveryTickOrIdleIsNeverCommitted) {
  coordinator->start();
  lines();
  // The application in front changes every second, so no context reaches the debounce of three
  // seconds. The ten ticks after the loop hold one steady context, but an idle one.
  for (int second = 0; second < 12; ++second) {
    workspace.front = {.appId = second % 2 == 0 ? "code" : "", .pid = 7};
    tick();
  }
  workspace.front = {};
  tick(10);
  EXPECT_FALSE(inSession());
  EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(CoordinatorTest, SessionEndPlaysBreakActionsThenCoolsDown) {
  // The tick counts are the 5 s of cooldown plus 3 s for each break action: 5 + 3 = 8 and 5 + 6 =
  // 11.
  const struct {
    int64_t breaks;
    int cooldownTicks;
  } cases[] = {{1, 8}, {2, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.breaks);
    random.wholeNumber = c.breaks;
    // The first case ends with a new session running, and the second one uses it. Just the first
    // pass has to commit.
    if (!inSession()) {
      commitCoding();
    }
    ticksUntil([&] { return !log.messages().empty(); });  // the tick that handles the end
    const std::vector<std::string> ended = lines();
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(ended.front(), "INFO system activity ended -> play " + std::to_string(c.breaks) +
                                 " break action(s) then cooldown 5s");
    // The coding application stays in front throughout, so the debounce has long been met and the
    // breaks and the cooldown alone decide when the next session starts.
    EXPECT_EQ(ticksUntil([&] { return inSession(); }), c.cooldownTicks)
        << "a commit is allowed again at the tick whose time equals the cooldown's end";
    EXPECT_THAT(lines(), ElementsAre(kCodingCommit)) << "each session gets its commit line";
  }
}

TEST(ContextActivityCoordinator, NoBreakActionsLetAutonomyPlay) {
  CoordinatorWorld subject(behavior(R"("breakActionsMax": 0, )"));
  subject.commitCoding();
  subject.ticksUntil([&] { return !subject.log.messages().empty(); });
  EXPECT_THAT(subject.lines(),
              ElementsAre("INFO system activity ended -> cooldown 5s (let autonomy play)"));
  // With no break action to wait for, the cooldown's five seconds are all that is left.
  EXPECT_EQ(subject.ticksUntil([&] { return subject.inSession(); }), 5);
}

TEST_F(CoordinatorTest, DoNotDisturbStopsTheSessionAndDefersItsEnd) {
  commitCoding();
  tick();  // marks the session; one that only do-not-disturb ticks see leaves no trace
  world.pet().setMode(BehaviorMode::doNotDisturb);
  tick();
  EXPECT_FALSE(inSession()) << "stopped at the next tick";
  // Twenty ticks are longer than the cooldown, and the coding application is still in front, so
  // neither the end nor a new commit may slip through in this mode.
  tick(20);
  EXPECT_FALSE(inSession());
  EXPECT_THAT(lines(), IsEmpty()) << "no end handling inside do-not-disturb";
  world.pet().setMode(BehaviorMode::autonomous);
  tick();
  ASSERT_FALSE(lines().empty());
}

TEST_F(CoordinatorTest, APersistentSessionFromElsewhereIsTreatedAsOwn) {
  coordinator->start();
  lines();
  // The session is started on the pet directly, behind the coordinator's back. The pending work
  // must run before the activity state shows it.
  world.pet().startSystemActivity(SystemActivity::coding, true);
  world.loop().runPending();
  ASSERT_TRUE(inSession());
  workspace.front = {.appId = "code", .pid = 7};
  // Coding is steady in front far beyond the four ticks a commit needs, so the silence comes from
  // the running session and not from the debounce.
  tick(30);
  EXPECT_TRUE(inSession()) << "a persistent session never ends by itself";
  EXPECT_THAT(lines(), IsEmpty()) << "nothing is committed while it runs";
  world.pet().setMode(BehaviorMode::doNotDisturb);
  tick();
  EXPECT_FALSE(inSession());
  world.pet().setMode(BehaviorMode::autonomous);
  tick();
  ASSERT_FALSE(lines().empty()) << "its end is handled once the mode allows";
}

TEST_F(CoordinatorTest, ANewContextDuringASessionWaitsForItsEnd) {
  commitCoding();
  workspace.front = {.appId = "player", .pid = 8};
  audio.playing = true;
  // A single tick is run because the session would end by itself after some more, which would hide
  // what the change of context does.
  tick();
  EXPECT_TRUE(inSession()) << "a change of context never ends a session";
  EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(CoordinatorTest, BlockedStatesAndFocusedModeCommitNothingAndKeepTheCommitLine) {
  // Music has no usable variant: its commit line comes once and the session never starts.
  workspace.front = {.appId = "player", .pid = 8};
  workspace.running = {"player"};
  audio.playing = true;
  coordinator->start();
  lines();
  tick(8);
  EXPECT_THAT(lines(),
              ElementsAre("INFO context committed: music (overlay=none, music app front + audio) "
                          "-> start session"));
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO system activity music has no usable variant, skip"))
      << "the skip is logged once, not every second";
  world.pet().setMode(BehaviorMode::focused);
  tick(3);
  // The drag begins while the mode is still focused, so the pet is not free for a moment between
  // the two blocked states.
  world.pet().beginDragging();
  world.pet().setMode(BehaviorMode::autonomous);
  tick(3);
  world.pet().endDragging();
  // Nothing blocks the pet any more and the same music context still stands, yet neither log may
  // repeat its line.
  tick(3);
  EXPECT_THAT(lines(), IsEmpty()) << "blocked ticks leave the commit line logged";
  EXPECT_THAT(world.takeLines(), IsEmpty());

  workspace.front = {};
  audio.playing = false;
  // One idle tick is enough to end the music context. When the player returns it counts as new and
  // has to pass the debounce again.
  tick();
  workspace.front = {.appId = "player", .pid = 8};
  audio.playing = true;
  tick(7);
  EXPECT_EQ(lines().size(), 1U) << "a new context gets a new commit line";
  EXPECT_EQ(world.takeLines().size(), 1U) << "and its skip line";
}

TEST_F(CoordinatorTest, ACommitTheEngineCannotTakeIsAskedAgainEveryTick) {
  workspace.front = {.appId = "code", .pid = 7};
  coordinator->start();
  world.pet().playAnimation("nap", false, true);  // a ten-second clip blocks the session
  world.loop().runPending();
  lines();
  tick(4);
  EXPECT_THAT(lines(), ElementsAre(kCodingCommit));
  EXPECT_FALSE(inSession());
  // Four of the clip's ten seconds have passed, so six remain, and one more tick may be needed to
  // notice its end. That gives the upper bound of 7.
  const int waited = ticksUntil([&] { return inSession(); });
  EXPECT_GT(waited, 0);
  EXPECT_LE(waited, 7) << "the session starts at the first tick after the clip";
  EXPECT_THAT(lines(), IsEmpty()) << "the commit line is written once";
}

}  // namespace
}  // namespace KivoApp
