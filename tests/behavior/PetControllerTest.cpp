/*
 * Puts the controller through its commands one group at a time and checks what each leaves behind:
 * the snapshot, the inputs copied into the engine, the calls to the window and the number of
 * broadcasts. The world's loop moves only when a test advances it, so clip lengths and timers can
 * be checked to a hundredth of a second. takeBroadcasts() returns the count since it was last
 * called, which lets a test discard the broadcasts of its set-up. Engine work starts in the loop's
 * next turn, so posture checks are preceded by settle() or an advance.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/behavior/PetController.h"
#include "tests/support/behavior/BehaviorEngineInspector.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/EngineWorld.h"
#include "tests/support/behavior/FakePetWindow.h"

namespace {

using KivoApp::BehaviorEngine;
using KivoApp::BehaviorMode;
using KivoApp::Facing;
using KivoApp::PetController;
using KivoApp::PetSnapshot;
using KivoApp::PetState;
using KivoApp::Posture;
using KivoApp::SystemActivity;
using KivoApp::WallSide;
using KivoTest::ControllerWorld;
using KivoTest::EngineWorld;
using KivoTest::FakePetWindow;
using KivoTest::FixtureClip;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Also the length of a walk: a move settles when the stand clip would have ended.
constexpr double kStandSeconds = 0.8;
constexpr double kGroomSeconds = 2;
constexpr double kFarewellSeconds = 2.5;
constexpr double kIntroSeconds = 1.5;

std::vector<FixtureClip> petClips() {
  // The music variant A has its enter, loop and done clips, while music B and video A have just
  // the first. This is what makes the former usable and the latter two not.
  return {
      {.name = "stand", .seconds = kStandSeconds},
      {.name = "groom", .seconds = kGroomSeconds},
      {.name = "happy1", .seconds = 1},
      {.name = "portalin", .seconds = kIntroSeconds},
      {.name = "portalout", .seconds = kFarewellSeconds},
      {.name = "writeenter", .seconds = 1},
      {.name = "writeloop", .seconds = 1},
      {.name = "writedone", .seconds = 1},
      {.name = "phoneenter", .seconds = 1},
      {.name = "phoneloop", .seconds = 1},
      {.name = "phonedone", .seconds = 1},
      {.name = "sleepenter", .seconds = 1},
      {.name = "sleeploop", .seconds = 1},
      {.name = "walkoutright", .seconds = 1},
      {.name = "peekright", .seconds = 1, .sticky = true},
      {.name = "peekout", .seconds = 1},
      {.name = "musicAenter", .seconds = 1},
      {.name = "musicAloop", .seconds = 1},
      {.name = "musicAdone", .seconds = 1},
      {.name = "musicBenter", .seconds = 1},
      {.name = "videoAenter", .seconds = 1},
  };
}

// musicB comes before musicA, so a choice that took the first listed variant without looking at
// its clips would be noticed. Coding is left out of the variants on purpose of the skip test
// below.
std::string petBehavior() {
  return EngineWorld::behavior(
      R"("busyVariants": ["write", "phone"], "playActions": ["groom", "happy1"],
         "context": {"holdSec": 20, "variants": {"music": ["musicB", "musicA"],
                                                  "video": ["videoA"]}})");
}

class PetControllerTest : public testing::Test {
 protected:
  // Declared before the two references, which are initialised from it.
  ControllerWorld world{petClips(), petBehavior()};
  PetController& pet = world.pet();
  BehaviorEngine& engine = world.engine();

  // Lets the runner's first step (posted for the loop's next turn) run.
  void settle() { world.loop().runPending(); }
};

TEST_F(PetControllerTest, StartsWithTheInitialSnapshotAndPublishesNothing) {
  EXPECT_EQ(pet.snapshot(), PetSnapshot{});
  EXPECT_EQ(pet.posture(), Posture::standing);
  EXPECT_EQ(world.broadcasts(), 0);
  EXPECT_FALSE(pet.isWallHidden());
  EXPECT_FALSE(pet.keepAwakeActive());
  ASSERT_TRUE(pet.contextConfig().has_value());
  EXPECT_EQ(pet.contextConfig()->hold(), 20);
}

TEST_F(PetControllerTest, BusyVariantsComeFromTheCatProfile) {
  EXPECT_THAT(pet.busyVariants(), ElementsAre("write", "phone"));
}

TEST(PetControllerDefaults, BusyVariantsFallBackToWriteAndPhone) {
  // The plain behaviour has neither busy variants nor a context section: the first falls back to a
  // default list, the second stays absent.
  ControllerWorld world(petClips(), EngineWorld::behavior());
  EXPECT_THAT(world.pet().busyVariants(), ElementsAre("write", "phone"));
  EXPECT_FALSE(world.pet().contextConfig().has_value());
}

// ---- The window and the change listeners.

TEST_F(PetControllerTest, BroadcastReachesTheWindowFirstThenTheListenersInTheOrderAdded) {
  FakePetWindow window(pet);
  std::vector<std::string> calls;
  const KivoApp::Subscription first = pet.addChangeListener([&](const PetSnapshot& snapshot) {
    // The text records how many calls the window had when the listener ran; one means that the
    // window was served first.
    calls.push_back("first after " + std::to_string(window.changes) + " window calls");
    EXPECT_FALSE(snapshot.visible);
  });
  const KivoApp::Subscription second =
      pet.addChangeListener([&](const PetSnapshot&) { calls.emplace_back("second"); });
  pet.setVisible(false);
  EXPECT_THAT(calls, ElementsAre("first after 1 window calls", "second"));
  EXPECT_EQ(world.broadcasts(), 1) << "the world's own listener still records";
}

// In the first broadcast "changer" runs, "ended" is skipped because it was just removed, and
// "once" runs and removes itself; "added" has to wait. The second broadcast then reaches "changer"
// and "added", which gives the four calls expected.
TEST_F(PetControllerTest, AListenerEndedDuringABroadcastIsSkippedOneAddedRunsFromTheNext) {
  std::vector<std::string> calls;
  bool changedOnce = false;
  KivoApp::Subscription ended;
  KivoApp::Subscription added;
  // Declared ahead of its listener, because the listener resets this very variable.
  KivoApp::Subscription once;
  const KivoApp::Subscription changer = pet.addChangeListener([&](const PetSnapshot&) {
    calls.emplace_back("changer");
    // The exchange returns the old value, so the branch is taken in the first broadcast alone.
    if (!std::exchange(changedOnce, true)) {
      ended.reset();
      added = pet.addChangeListener([&](const PetSnapshot&) { calls.emplace_back("added"); });
    }
  });
  ended = pet.addChangeListener([&](const PetSnapshot&) { calls.emplace_back("ended"); });
  once = pet.addChangeListener([&](const PetSnapshot&) {
    calls.emplace_back("once");
    once.reset();  // ends itself while it runs
  });
  pet.setVisible(false);
  pet.setVisible(true);
  EXPECT_THAT(calls, ElementsAre("changer", "once", "changer", "added"));
  EXPECT_EQ(world.broadcasts(), 2);
}

TEST_F(PetControllerTest, ASubscriptionOutlivingTheControllerEndsNothing) {
  KivoApp::Subscription listening = pet.addChangeListener([](const PetSnapshot&) {});
  // The subscription now outlives what it was registered with, and its reset must find that out
  // instead of reaching into the controller.
  world.releasePet();
  listening.reset();
}

// ---- Settings: one broadcast each, also when nothing changes.

TEST_F(PetControllerTest, SetModeBroadcastsEveryTimeAndDoNotDisturbFacesAhead) {
  pet.setMode(BehaviorMode::focused);
  pet.setMode(BehaviorMode::focused);
  EXPECT_EQ(world.takeBroadcasts(), 2);
  EXPECT_EQ(engine.inputs.mode, BehaviorMode::focused);

  // Turns the cat to the right first, so that the change to facing ahead can be seen.
  pet.updateMouse({.x = 300, .y = 0});
  ASSERT_EQ(pet.snapshot().facing, Facing::right);
  world.takeBroadcasts();
  pet.setMode(BehaviorMode::doNotDisturb);
  // The new mode and the new facing go out together in one broadcast.
  EXPECT_EQ(world.takeBroadcasts(), 1);
  EXPECT_EQ(pet.snapshot().mode, BehaviorMode::doNotDisturb);
  EXPECT_EQ(pet.snapshot().facing, Facing::center);
  EXPECT_EQ(engine.inputs.mode, BehaviorMode::doNotDisturb);
}

TEST_F(PetControllerTest, SetVisibleBroadcastsAlsoWhenUnchanged) {
  pet.setVisible(true);
  pet.setVisible(false);
  EXPECT_EQ(world.takeBroadcasts(), 2);
  EXPECT_FALSE(pet.snapshot().visible);
}

TEST_F(PetControllerTest, SetAppearanceStoresOnlyExactPaletteNames) {
  // Names are matched exactly: "PINK" differs from "pink" and falls back to gray, as do an empty
  // and an unknown palette name, while "mycat" is kept. A fallback still broadcasts once.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"pink", "pink"}, {"PINK", "gray"}, {"", "gray"}, {"purple", "gray"}, {"mycat", "mycat"}};
  for (const auto& [requested, stored] : cases) {
    pet.setAppearance(requested);
    EXPECT_EQ(pet.snapshot().appearance, stored) << "requested \"" << requested << "\"";
    EXPECT_EQ(world.takeBroadcasts(), 1) << "requested \"" << requested << "\"";
  }
}

// ---- Speech bubble.

TEST_F(PetControllerTest, SayShowsTheBubbleAndMarksTheEngine) {
  pet.say("hello", 3);
  EXPECT_EQ(world.takeBroadcasts(), 1);
  EXPECT_EQ(pet.snapshot().bubbleText, "hello");
  EXPECT_EQ(pet.snapshot().state, PetState::emoting);
  EXPECT_TRUE(engine.inputs.hasBubble);
  EXPECT_EQ(engine.inputs.petState, PetState::emoting);

  // The bubble's end clears the text, the state and both engine inputs, and it does so in a single
  // broadcast.
  world.loop().advance(3);
  EXPECT_EQ(world.takeBroadcasts(), 1);
  EXPECT_EQ(pet.snapshot().bubbleText, "");
  EXPECT_EQ(pet.snapshot().state, PetState::idle);
  EXPECT_FALSE(engine.inputs.hasBubble);
  EXPECT_EQ(engine.inputs.petState, PetState::idle);
}

TEST_F(PetControllerTest, SayKeepsTheBubbleForAtLeastHalfASecond) {
  struct Case {
    double duration;
    double shown;
  };
  // Durations below half a second are raised to it, and so are NaN and negative ones: -4 is shown
  // for 0.5 s, while 1.25 stays 1.25. Each case is checked a hundredth before its end and at it.
  for (const Case& c : {Case{0.1, 0.5}, Case{0.2, 0.5}, Case{kNaN, 0.5}, Case{-4, 0.5},
                        Case{0.5, 0.5}, Case{1.25, 1.25}}) {
    pet.say("hi", c.duration);
    world.loop().advance(c.shown - 0.01);
    EXPECT_EQ(pet.snapshot().bubbleText, "hi") << "duration " << c.duration;
    world.loop().advance(0.01);
    EXPECT_EQ(pet.snapshot().bubbleText, "") << "duration " << c.duration;
  }
}

TEST_F(PetControllerTest, SayWithAnInfiniteOrHugeDurationWaitsTheLongestDelay) {
  // The last value is 2^64 nanoseconds in seconds, about 1.8e10, the first length that no unsigned
  // 64-bit count of nanoseconds can hold. A plain conversion could wrap and end the bubble early.
  for (const double duration : {kInfinity, 1e30, std::ldexp(1.0, 64) / 1e9}) {
    pet.say("forever", duration);
    world.takeBroadcasts();
    // 1e8 s is a little over three years, and the bubble must still be there.
    world.loop().advance(1e8);
    EXPECT_EQ(pet.snapshot().bubbleText, "forever") << "duration " << duration;
    EXPECT_EQ(world.takeBroadcasts(), 0);
    EXPECT_TRUE(world.inspect().bubbleEndScheduled());
  }
  // The end is delayed as far as the loop allows but not dropped, so the bubble does go in the
  // end.
  world.loop().advance(PetController::kShortestBubble + KivoApp::MainLoop::kLongestDelay);
  EXPECT_EQ(pet.snapshot().bubbleText, "");
}

// The first bubble would end at 2 s. The second comes at 1 s, is raised to half a second and ends
// at 1.5 s. The last 5 s run past the first end, which must no longer be scheduled.
TEST_F(PetControllerTest, SecondSayReplacesTheFirstBubblesEnd) {
  pet.say("one", 2);
  world.loop().advance(1);
  pet.say("two", 0.2);
  world.loop().advance(0.49);
  EXPECT_EQ(pet.snapshot().bubbleText, "two");
  world.loop().advance(0.01);
  EXPECT_EQ(pet.snapshot().bubbleText, "");
  world.takeBroadcasts();
  world.loop().advance(5);
  EXPECT_EQ(world.takeBroadcasts(), 0) << "the first bubble's end must not run";
}

TEST_F(PetControllerTest, EmptySayStillEmotesUntilTheNextTickClearsTheEngineMark) {
  pet.say("", 10);
  EXPECT_EQ(pet.snapshot().state, PetState::emoting);
  EXPECT_TRUE(engine.inputs.hasBubble);
  pet.startAutonomy();
  // The tick takes the mark from the snapshot, whose text is empty, and so clears it. The
  // scheduled end is a separate matter and stays.
  world.loop().advance(EngineWorld::kTick);
  EXPECT_FALSE(engine.inputs.hasBubble);
  EXPECT_TRUE(world.inspect().bubbleEndScheduled());
}

// The end of a bubble returns the pet to idle only when no task is open; here the text goes and
// the state keeps showing the task.
TEST_F(PetControllerTest, BubbleEndKeepsTheStateWhileATaskIsOpen) {
  pet.startTask("build", 0.1);
  pet.say("wait", 1);
  world.loop().advance(1);
  EXPECT_EQ(pet.snapshot().bubbleText, "");
  EXPECT_NE(pet.snapshot().state, PetState::idle);
}

// ---- Walking to a point.

TEST_F(PetControllerTest, MoveToWithoutWindowWalksThenSettlesAfterTheStandClip) {
  pet.moveTo(120, 340);
  EXPECT_EQ(world.takeBroadcasts(), 1);
  // With no window to report a position, the target itself is stored as the position.
  const PetSnapshot walking = world.published().back();
  EXPECT_EQ(walking.x, 120);
  EXPECT_EQ(walking.y, 340);
  EXPECT_EQ(walking.state, PetState::walking);
  EXPECT_EQ(engine.inputs.petState, PetState::walking);

  world.loop().advance(kStandSeconds - 0.01);
  EXPECT_EQ(pet.snapshot().state, PetState::walking);
  world.loop().advance(0.01);
  EXPECT_EQ(pet.snapshot().state, PetState::idle);
  EXPECT_EQ(engine.inputs.petState, PetState::idle);
  EXPECT_EQ(world.takeBroadcasts(), 1);
  // A finished settle must leave the list of pending ones, or the list would grow with each walk.
  EXPECT_EQ(world.inspect().pendingSettles(), 0u);
}

TEST_F(PetControllerTest, MoveToCallsTheWindowWhichReportsItsPositionBeforeTheBroadcast) {
  FakePetWindow window(pet);
  window.onMove = [&](double x, double y) {
    // The window answers from inside the move, so the broadcast carries where it really landed:
    // 100 - 10 = 90 and 200 - 20 = 180.
    pet.updatePosition(x - 10, y - 20);  // the window lands slightly elsewhere
    pet.catCenter = {.x = x + 50, .y = y + 40};
  };
  pet.moveTo(100, 200);
  EXPECT_THAT(window.moves, ElementsAre(std::pair{100.0, 200.0}));
  ASSERT_EQ(world.broadcasts(), 1);
  EXPECT_EQ(world.published().back().x, 90);
  EXPECT_EQ(world.published().back().y, 180);
}

TEST_F(PetControllerTest, MoveToRefusesCoordinatesThatAreNotFinite) {
  FakePetWindow window(pet);
  // One bad coordinate is enough to refuse the move, in either position. The refusal comes before
  // the window is called or the snapshot is touched, so no trace of it remains.
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {kNaN, 0}, {0, kNaN}, {kInfinity, 0}, {0, -kInfinity}}) {
    pet.moveTo(x, y);
  }
  EXPECT_THAT(window.moves, IsEmpty());
  EXPECT_EQ(world.broadcasts(), 0);
  EXPECT_EQ(pet.snapshot(), PetSnapshot{});
  EXPECT_EQ(world.inspect().pendingSettles(), 0u);
}

// The settles fall due at 0.8 s and at 1.3 s, and the second move does not cancel the first
// settle. The walk therefore ends at 0.8 s, only 0.3 s after the second move.
TEST_F(PetControllerTest, EachMoveSettlesOnItsOwn) {
  pet.moveTo(1, 1);
  world.loop().advance(0.5);
  pet.moveTo(2, 2);
  world.loop().advance(kStandSeconds - 0.5);
  EXPECT_EQ(pet.snapshot().state, PetState::idle) << "the first move's settle ends the walk";
}

// A walk that ends while a task is open or a clip plays does not settle to idle, but it ends:
// left walking, the pet would walk on the spot with its autonomous loop standing still.
TEST_F(PetControllerTest, AWalkThatEndsDuringATaskEndsBusy) {
  pet.startTask("sync", 0);
  pet.moveTo(4, 4);
  // The walk's end looks at what else goes on: the open task makes it busy, where an unoccupied
  // pet would turn idle.
  world.loop().advance(kStandSeconds);
  EXPECT_EQ(pet.snapshot().state, PetState::busy);
  EXPECT_EQ(engine.inputs.petState, PetState::busy);
}

TEST_F(PetControllerTest, AWalkThatEndsDuringAClipEmotesUntilTheClipEnds) {
  pet.playIntro();
  pet.moveTo(5, 5);
  world.loop().advance(kStandSeconds);
  EXPECT_EQ(pet.snapshot().state, PetState::emoting) << "the intro still plays";
  EXPECT_EQ(engine.inputs.petState, PetState::emoting);
  // The walk ended at 0.8 s; the remaining 0.7 s bring the clock to the intro's end at 1.5 s,
  // where the clip's own end sets idle.
  world.loop().advance(kIntroSeconds - kStandSeconds);
  EXPECT_EQ(pet.snapshot().state, PetState::idle) << "the intro has ended";
}

TEST(PetControllerMove, SettlesAfterOneSecondWithoutAStandClip) {
  // A world without clips has no stand clip to take the length from, so a walk lasts one second.
  ControllerWorld world({}, EngineWorld::behavior());
  world.pet().moveTo(5, 5);
  world.loop().advance(0.99);
  EXPECT_EQ(world.pet().snapshot().state, PetState::walking);
  world.loop().advance(0.01);
  EXPECT_EQ(world.pet().snapshot().state, PetState::idle);
}

TEST_F(PetControllerTest, RecenterCallsTheWindowWithoutABroadcast) {
  // The call before the window exists must be harmless, since the controller can run without one.
  pet.recenter();  // without a window: nothing
  FakePetWindow window(pet);
  pet.recenter();
  EXPECT_EQ(window.recenters, 1);
  EXPECT_EQ(world.broadcasts(), 0);
}

// The position comes from the window, which already knows it, so storing it does not trigger a
// broadcast. It goes out with the next one that has another cause.
TEST_F(PetControllerTest, UpdatePositionStoresWithoutBroadcast) {
  pet.updatePosition(7, 8);
  EXPECT_EQ(pet.snapshot().x, 7);
  EXPECT_EQ(pet.snapshot().y, 8);
  EXPECT_EQ(world.broadcasts(), 0);
}

// ---- Remote task.

TEST_F(PetControllerTest, StartTaskWhileStandingStartsARandomBusyVariant) {
  pet.startTask("build", 0.25);
  ASSERT_GE(world.broadcasts(), 1);
  // The first broadcast already shows the task together with the busy state, before the engine has
  // begun to work.
  const PetSnapshot first = world.published().front();
  ASSERT_TRUE(first.task.has_value());
  EXPECT_EQ(first.task->name, "build");
  EXPECT_EQ(first.task->progress, 0.25);
  // The start time comes from the world's clock, which does not move here, so an exact comparison
  // is possible.
  EXPECT_EQ(first.task->startedAt, world.clock().now());
  EXPECT_EQ(first.state, PetState::busy);
  EXPECT_TRUE(engine.inputs.hasTask);

  settle();
  EXPECT_EQ(engine.posture(), Posture::working);
  EXPECT_EQ(pet.posture(), Posture::working);
  // The variant is drawn at random, so either name is right.
  EXPECT_THAT((std::vector<std::string>{"write", "phone"}),
              Contains(KivoApp::BehaviorEngineInspector(engine).busyVariant()));
  EXPECT_EQ(pet.snapshot().state, PetState::busy);
}

TEST_F(PetControllerTest, StartTaskPicksEveryBusyVariantOverManyTasks) {
  std::vector<std::string> picked;
  // If both variants are equally likely, 40 draws miss one of them with a chance of 2 * 0.5^40,
  // about 2e-12.
  for (int i = 0; i < 40; ++i) {
    pet.startTask("t", 0);
    settle();
    picked.push_back(KivoApp::BehaviorEngineInspector(engine).busyVariant());
    pet.completeTask();
    // Leaves time for the done clip of 1 s, so the next task finds the cat standing and draws a
    // new variant.
    world.loop().advance(5);
  }
  EXPECT_THAT(picked, Contains("write"));
  EXPECT_THAT(picked, Contains("phone"));
}

TEST_F(PetControllerTest, StartTaskWhileWorkingKeepsTheVariant) {
  pet.work("phone");
  settle();
  ASSERT_EQ(pet.posture(), Posture::working);
  world.takeBroadcasts();
  pet.startTask("deploy", 0);
  // The cat already works, so the task is only recorded: there is one broadcast and no new start.
  EXPECT_EQ(world.takeBroadcasts(), 1);
  settle();
  EXPECT_EQ(KivoApp::BehaviorEngineInspector(engine).busyVariant(), "phone");
  EXPECT_EQ(pet.snapshot().task->name, "deploy");
}

// A client may send NaN or infinity; both become 0, since a task has to start with a usable
// progress.
TEST_F(PetControllerTest, StartTaskStoresANonFiniteProgressAsZero) {
  pet.startTask("a", kNaN);
  EXPECT_EQ(pet.snapshot().task->progress, 0);
  pet.startTask("b", kInfinity);
  EXPECT_EQ(pet.snapshot().task->progress, 0);
}

TEST_F(PetControllerTest, UpdateTaskNeedsAnOpenTaskAndAFiniteProgress) {
  pet.updateTask(0.5);
  EXPECT_EQ(world.takeBroadcasts(), 0);

  pet.startTask("build", 0);
  settle();
  world.takeBroadcasts();
  // The value above one is stored as it came. The two values after it are not finite, and unlike
  // at the start of a task they are ignored, so 1.5 stays.
  pet.updateTask(1.5);
  EXPECT_EQ(world.takeBroadcasts(), 1);
  EXPECT_EQ(pet.snapshot().task->progress, 1.5) << "progress is not clamped";
  pet.updateTask(kNaN);
  pet.updateTask(-kInfinity);
  EXPECT_EQ(world.takeBroadcasts(), 0);
  EXPECT_EQ(pet.snapshot().task->progress, 1.5);
}

TEST_F(PetControllerTest, CompleteTaskWhileBusyButNotWorkingBroadcastsIdleTwice) {
  pet.startTask("build", 0);
  settle();
  // Stops the engine's work but leaves the task open. After the done clip the cat stands while the
  // state is still busy, the one situation this test needs.
  pet.stopWork();
  world.loop().advance(2);
  ASSERT_NE(pet.posture(), Posture::working);
  ASSERT_EQ(pet.snapshot().state, PetState::busy);
  world.takeBroadcasts();

  pet.completeTask();
  ASSERT_EQ(world.takeBroadcasts(), 2);
  const auto& published = world.published();
  // The two broadcasts carry equal snapshots, so a listener must be able to take the same state
  // twice.
  EXPECT_EQ(published[published.size() - 1], published[published.size() - 2]);
  EXPECT_EQ(pet.snapshot().state, PetState::idle);
  EXPECT_FALSE(pet.snapshot().task.has_value());
  EXPECT_FALSE(engine.inputs.hasTask);
  EXPECT_EQ(engine.inputs.petState, PetState::idle);
}

TEST_F(PetControllerTest, CompleteTaskWithoutTaskBroadcastsOnce) {
  // Even without a task to close, the command answers with a broadcast.
  pet.completeTask();
  EXPECT_EQ(world.takeBroadcasts(), 1);
}

TEST_F(PetControllerTest, CompleteTaskWhileWorkingStopsTheWork) {
  pet.startTask("build", 0);
  settle();
  ASSERT_EQ(pet.posture(), Posture::working);
  pet.completeTask();
  // The done clip lasts 1 s, so 2 s are enough for the cat to get up.
  world.loop().advance(2);
  EXPECT_NE(pet.posture(), Posture::working);
  EXPECT_EQ(pet.snapshot().state, PetState::idle);
}

TEST_F(PetControllerTest, CompleteTaskInTheTurnTheTaskStartedStillStopsTheWork) {
  // A client's StartTask and CompleteTask can run back to back, before the work's first clip.
  pet.startTask("build", 0);
  // No turn of the loop lies between the two calls, so the posture may not say working yet. A stop
  // that relied on the posture alone could let the work begin after the task is gone.
  pet.completeTask();
  world.loop().advance(5);
  EXPECT_NE(pet.posture(), Posture::working);
  EXPECT_EQ(pet.activityState(), BehaviorEngine::ActivityState::none);
  EXPECT_EQ(pet.snapshot().state, PetState::idle);
}

// ---- Dragging, clicks and waking.

TEST_F(PetControllerTest, DraggingBeginsAndEndsOnceEach) {
  pet.beginDragging();
  // A second begin while dragging, like a second end below, changes nothing and must not
  // broadcast.
  pet.beginDragging();
  EXPECT_EQ(world.takeBroadcasts(), 1);
  EXPECT_EQ(pet.snapshot().state, PetState::dragging);
  EXPECT_EQ(engine.inputs.petState, PetState::dragging);
  pet.endDragging();
  pet.endDragging();
  EXPECT_EQ(world.takeBroadcasts(), 1);
  EXPECT_EQ(pet.snapshot().state, PetState::idle);
  EXPECT_EQ(engine.inputs.petState, PetState::idle);
}

TEST_F(PetControllerTest, SleepingCatStaysAsleepThroughWakeAndWakesOnClick) {
  pet.sleep(std::nullopt);
  settle();
  ASSERT_EQ(pet.posture(), Posture::sleeping);
  ASSERT_EQ(pet.snapshot().state, PetState::sleeping);
  world.takeBroadcasts();
  // wake() leaves a sleeping cat alone and publishes nothing; a click is what gets it up.
  pet.wake();
  EXPECT_EQ(world.takeBroadcasts(), 0);
  EXPECT_EQ(pet.snapshot().state, PetState::sleeping);

  pet.reactToClick();
  world.loop().advance(3);
  EXPECT_NE(pet.posture(), Posture::sleeping);
  EXPECT_NE(pet.snapshot().state, PetState::sleeping);
}

TEST_F(PetControllerTest, SleepTreatsANonFiniteWakeTimeAsNone) {
  // An infinite or NaN time is stored as no wake time, so the cat sleeps until something else
  // wakes it. Only the finite 5 s sets one.
  const std::vector<std::pair<std::optional<double>, bool>> cases{
      {std::nullopt, false}, {kNaN, false}, {kInfinity, false}, {5.0, true}};
  for (const auto& [after, wakes] : cases) {
    pet.sleep(after);
    settle();
    ASSERT_EQ(pet.posture(), Posture::sleeping);
    EXPECT_EQ(KivoApp::BehaviorEngineInspector(engine).napWakeAt().has_value(), wakes)
        << "autoWakeAfter " << after.value_or(-1);
    // Gets the cat up again, so that the next case starts a nap of its own and does not inherit
    // this one's wake time.
    pet.wakeUp();
    world.loop().advance(3);
  }
}

// ---- Keep-awake.

TEST_F(PetControllerTest, ToggleKeepAwakeSwitchesAndAlwaysBroadcasts) {
  pet.toggleKeepAwake();
  // The request is answered in a later turn of the loop, so the flag is still off directly after
  // the call.
  EXPECT_FALSE(pet.keepAwakeActive()) << "until the inhibitor's answer arrives";
  world.loop().runPending();
  EXPECT_TRUE(pet.keepAwakeActive());
  EXPECT_THAT(world.inhibitor().takenReasons, ElementsAre("Kivo keep awake (prevent idle sleep)"));
  pet.toggleKeepAwake();
  world.loop().runPending();
  EXPECT_FALSE(pet.keepAwakeActive());
  EXPECT_EQ(world.takeBroadcasts(), 2);

  // Makes the fake inhibitor fail the request. The flag stays off, yet the toggle is still
  // broadcast.
  world.inhibitor().takeCode = -13;
  pet.toggleKeepAwake();
  world.loop().runPending();
  EXPECT_FALSE(pet.keepAwakeActive());
  EXPECT_EQ(world.takeBroadcasts(), 1);
}

// ---- Wall.

TEST_F(PetControllerTest, HideToWallAsksTheEngineThenSlidesTheWindow) {
  FakePetWindow window(pet);
  // The check runs inside the slide, which is what proves the order: by then the engine must
  // already count the pet as hidden.
  window.onSlide = [&](WallSide, bool) {
    EXPECT_TRUE(pet.isWallHidden()) << "the engine hides before the window slides";
  };
  pet.hideToWall(WallSide::left, true);
  EXPECT_THAT(window.slides, ElementsAre(std::pair{WallSide::left, true}));
  EXPECT_EQ(pet.activityState(), BehaviorEngine::ActivityState::peek);

  pet.hideToWall(WallSide::right, false);
  EXPECT_EQ(window.slides.size(), 1u) << "already hidden: nothing";
}

TEST_F(PetControllerTest, HideToWallChoosesTheWindowsNearestSideElseRight) {
  pet.hideToWall(std::nullopt, false);
  EXPECT_FALSE(pet.snapshot().mirrored) << "without a window: the right";
  // The pet has to come out first, because a hide command for a hidden pet is ignored and the
  // window's answer would not be asked for.
  pet.comeOutFromWall();
  world.loop().advance(3);

  FakePetWindow window(pet);
  window.nearestSide = [] { return WallSide::left; };
  pet.hideToWall(std::nullopt, false);
  EXPECT_THAT(window.slides, ElementsAre(std::pair{WallSide::left, false}));
  // The peek clip is made for the right wall, so the left side shows it mirrored.
  EXPECT_TRUE(pet.snapshot().mirrored);
  pet.hideToWall(WallSide::right, false);
  EXPECT_EQ(window.slides.size(), 1u) << "already hidden: nothing";
}

TEST_F(PetControllerTest, ComeOutFromWallOnlyWhenHidden) {
  FakePetWindow window(pet);
  pet.comeOutFromWall();
  // Outside the wall the command must neither stop a slide nor broadcast.
  EXPECT_EQ(window.slideStops, 0);
  EXPECT_EQ(world.broadcasts(), 0);

  pet.hideToWall(WallSide::right, false);
  settle();
  pet.comeOutFromWall();
  EXPECT_EQ(window.slideStops, 1);
  world.loop().advance(3);
  EXPECT_FALSE(pet.isWallHidden());
}

// ---- System activity.

TEST_F(PetControllerTest, SystemActivityPicksAVariantWithAllThreeClips) {
  pet.startSystemActivity(SystemActivity::music, true);
  settle();
  EXPECT_EQ(pet.activityState(), BehaviorEngine::ActivityState::activity);
  EXPECT_EQ(engine.systemActivityId(), "music");
  // musicB has no loop and no done clip, so musicA is the one choice left.
  EXPECT_EQ(KivoApp::BehaviorEngineInspector(engine).systemActivityVariant(), "musicA");
  EXPECT_THAT(
      world.lines(),
      ElementsAre("INFO enter system activity music variant=musicA persistent (hold until stop)"));
}

TEST_F(PetControllerTest, SystemActivityWithoutUsableVariantLogsAndSkips) {
  // Video names a variant whose loop and done clips do not exist, and coding names no variant.
  // Both end in the same log line and start no activity.
  pet.startSystemActivity(SystemActivity::video, false);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO system activity video has no usable variant, skip"));
  pet.startSystemActivity(SystemActivity::coding, true);
  EXPECT_THAT(world.takeLines(),
              ElementsAre("INFO system activity coding has no usable variant, skip"));
  EXPECT_EQ(pet.activityState(), BehaviorEngine::ActivityState::none);
}

TEST_F(PetControllerTest, SystemActivityIdleDoesNothingAtAll) {
  // The snapshot has no bubble, so copying the inputs would set this mark to false. That it stays
  // true shows the command returned before that step.
  engine.inputs.hasBubble = true;  // a stale mark that the input copies would replace
  pet.startSystemActivity(SystemActivity::idle, true);
  EXPECT_TRUE(engine.inputs.hasBubble);
  EXPECT_EQ(world.takeBroadcasts(), 0);
  EXPECT_THAT(world.lines(), IsEmpty());
}

// Without a context section the request is dropped silently; the skip line in the log belongs to a
// section that has no usable variant.
TEST(PetControllerContext, SystemActivityWithoutContextSectionDoesNothing) {
  ControllerWorld world(petClips(), EngineWorld::behavior());
  world.pet().startSystemActivity(SystemActivity::music, true);
  world.loop().runPending();
  EXPECT_EQ(world.pet().activityState(), BehaviorEngine::ActivityState::none);
  EXPECT_THAT(world.lines(), IsEmpty());
}

// ---- Engine commands.

TEST_F(PetControllerTest, UserAnimationThatStartsAtOnceBroadcastsThreeTimesThenOnce) {
  pet.playAnimation("groom", false, true);
  settle();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO user action groom plays now"));
  const int64_t atStart = world.takeBroadcasts();
  // The start publishes the same snapshot three times, so whoever counts broadcasts must not take
  // them for three changes. The end of the clip adds a single one.
  EXPECT_EQ(atStart, 3);
  const auto& published = world.published();
  EXPECT_EQ(published[0], published[1]);
  EXPECT_EQ(published[1], published[2]);
  EXPECT_EQ(published.back().state, PetState::emoting);
  EXPECT_EQ(published.back().activeAnimation, "groom");

  world.loop().advance(kGroomSeconds);
  EXPECT_EQ(world.takeBroadcasts(), 1);
  EXPECT_EQ(pet.snapshot().state, PetState::idle);
  EXPECT_EQ(pet.snapshot().activeAnimation, "");
}

TEST_F(PetControllerTest, PlayAnimationCopiesTaskAndBubbleIntoTheEngine) {
  pet.say("x", 10);
  // Clearing the mark by hand makes the copy visible. The clip does not exist, so the inputs are
  // copied even when nothing plays.
  engine.inputs.hasBubble = false;
  pet.playAnimation("nosuchclip", false, true);
  EXPECT_TRUE(engine.inputs.hasBubble);
  EXPECT_FALSE(engine.inputs.hasTask);
}

TEST_F(PetControllerTest, IntroAndFarewellPlayTheirClips) {
  pet.playIntro();
  EXPECT_THAT(world.takeLines(), ElementsAre("INFO play portal intro on launch"));
  // The intro is set within the call itself, while the farewell below needs a turn of the loop
  // before it shows.
  EXPECT_EQ(pet.snapshot().activeAnimation, "portalin");
  // The return value is the clip's length in seconds, which tells the caller how long the farewell
  // takes.
  EXPECT_EQ(pet.playFarewell(), kFarewellSeconds);
  settle();
  EXPECT_EQ(pet.snapshot().activeAnimation, "portalout");
}

TEST(PetControllerFarewell, LastsOneSecondWithoutItsClip) {
  // Without the clip there is no length to return, so the answer is one second.
  ControllerWorld world({}, EngineWorld::behavior());
  EXPECT_EQ(world.pet().playFarewell(), 1);
}

TEST_F(PetControllerTest, BreakActionsLogTheirPlan) {
  pet.playBreakActions(2);
  const std::vector<std::string> lines = world.takeLines();
  ASSERT_FALSE(lines.empty());
  // Two actions are drawn from two, so both are played and just their order is random.
  EXPECT_THAT(
      (std::vector<std::string>{"INFO work break: play 2 action(s) [groom,happy1] before resume",
                                "INFO work break: play 2 action(s) [happy1,groom] before resume"}),
      Contains(lines.back()));
  // A break of zero actions logs no plan.
  pet.playBreakActions(0);
  EXPECT_THAT(world.takeLines(), IsEmpty());
}

TEST_F(PetControllerTest, WorkAndStopWorkReachTheEngine) {
  pet.work("write");
  settle();
  EXPECT_EQ(pet.posture(), Posture::working);
  EXPECT_EQ(pet.activityState(), BehaviorEngine::ActivityState::write);
  pet.stopWork();
  world.loop().advance(2);
  EXPECT_EQ(pet.posture(), Posture::standing);
}

// Pins down which of the two marks each command copies before it reaches the engine. The commands
// run one after another on the same pet with no turn of the loop between them, and a new command
// belongs in this table.
TEST_F(PetControllerTest, ForwardedCommandsCopyTheirInputsIntoTheEngine) {
  struct Case {
    std::string name;
    std::function<void()> command;
    bool copiesTask;
    bool copiesBubble;
  };
  const std::vector<Case> cases{
      {"playAnimation", [&] { pet.playAnimation("nosuch", false, true); }, true, true},
      {"lieRest", [&] { pet.lieRest(); }, true, false},
      {"swapToSit", [&] { pet.swapToSit(); }, false, false},
      {"swapToStand", [&] { pet.swapToStand(); }, false, false},
      {"playIntro", [&] { pet.playIntro(); }, false, false},
      {"sleep", [&] { pet.sleep(std::nullopt); }, true, true},
      {"rest", [&] { pet.rest("nosuch"); }, true, true},
      {"wakeUp", [&] { pet.wakeUp(); }, false, false},
      {"work", [&] { pet.work("write"); }, true, false},
      {"stopWork", [&] { pet.stopWork(); }, false, false},
      {"fish", [&] { pet.fish(); }, true, true},
      {"play", [&] { pet.play(); }, true, true},
      {"stopPlay", [&] { pet.stopPlay(); }, false, false},
      {"startSystemActivity", [&] { pet.startSystemActivity(SystemActivity::video, true); }, true,
       true},
      {"stopSystemActivity", [&] { pet.stopSystemActivity(); }, false, false},
      {"playBreakActions", [&] { pet.playBreakActions(1); }, false, false},
  };
  // A real task and a real bubble make the right value true for both marks, so a mark that is true
  // after the command can only have been copied.
  pet.startTask("build", 0);
  pet.say("busy", 1e6);
  for (const Case& c : cases) {
    // Resetting the marks removes what the previous command copied.
    engine.inputs.hasTask = false;
    engine.inputs.hasBubble = false;
    c.command();
    EXPECT_EQ(engine.inputs.hasTask, c.copiesTask) << c.name;
    EXPECT_EQ(engine.inputs.hasBubble, c.copiesBubble) << c.name;
  }
}

TEST_F(PetControllerTest, CommandsThatChangeNothingBroadcastNothing) {
  // None of these has something to end or change on a fresh pet. The settle at the end runs posted
  // work, so a late broadcast would be counted as well.
  pet.wakeUp();
  pet.stopWork();
  pet.stopPlay();
  pet.stopSystemActivity();
  pet.comeOutFromWall();
  pet.endDragging();
  pet.updateTask(0.5);
  pet.playBreakActions(0);
  pet.wake();
  settle();
  EXPECT_EQ(world.broadcasts(), 0);
  EXPECT_EQ(pet.snapshot(), PetSnapshot{});
}

// ---- Cursor.

TEST_F(PetControllerTest, CursorFacingFollowsTheLargerOffset) {
  struct Case {
    double dx, dy;
    Facing facing;
  };
  pet.catCenter = {.x = 500, .y = 400};
  // Offsets below 60 leave the cat facing ahead: 59 is centre, 60 turns it. The larger offset
  // decides, a tie goes to the vertical one, and y grows upwards, so (100, -100) gives down and
  // (-100, 50) gives left.
  for (const Case& c :
       {Case{59, 0, Facing::center}, Case{0, 60, Facing::up}, Case{100, -100, Facing::down},
        Case{-100, 50, Facing::left}, Case{100, 50, Facing::right}}) {
    // The cursor comes in screen coordinates and the engine gets its distance from the cat's
    // centre, so the centre is added here to arrive at the wanted offsets.
    pet.updateMouse({.x = 500 + c.dx, .y = 400 + c.dy});
    EXPECT_EQ(pet.snapshot().facing, c.facing) << "dx " << c.dx << " dy " << c.dy;
    EXPECT_EQ(engine.inputs.cursorDX, c.dx);
    EXPECT_EQ(engine.inputs.cursorDY, c.dy);
    EXPECT_DOUBLE_EQ(engine.inputs.cursorDist, std::hypot(c.dx, c.dy));
  }
}

TEST_F(PetControllerTest, CursorWithinSixHundredPointsMakesTheCatLook) {
  // The limit is exclusive: at 599 the cat looks, at 600 it stops. Repeating the same position
  // changes nothing and is not broadcast.
  pet.updateMouse({.x = 599, .y = 0});
  EXPECT_EQ(pet.snapshot().state, PetState::lookingAtCursor);
  EXPECT_EQ(engine.inputs.petState, PetState::lookingAtCursor);
  EXPECT_EQ(world.takeBroadcasts(), 1);
  pet.updateMouse({.x = 599, .y = 0});
  EXPECT_EQ(world.takeBroadcasts(), 0);
  pet.updateMouse({.x = 600, .y = 0});
  EXPECT_EQ(pet.snapshot().state, PetState::idle);
  EXPECT_EQ(engine.inputs.petState, PetState::idle);
  EXPECT_EQ(world.takeBroadcasts(), 1);
}

TEST_F(PetControllerTest, CursorBroadcastsOnlyWhenTheFacingChanges) {
  pet.updateMouse({.x = 300, .y = 0});
  world.takeBroadcasts();
  // These points lie about 300 from the centre, well within the looking range and beyond the dead
  // zone. The state therefore stays the same, and only the facing can cause a broadcast.
  const std::vector<KivoApp::PetController::Point> path{{300, 10},   {212, 212}, {10, 300},
                                                        {-212, 212}, {-300, 0},  {-299, 10}};
  for (const auto& point : path) {
    pet.updateMouse(point);
  }
  // right -> right -> up (a tie goes vertical) -> up -> up -> left -> left
  EXPECT_EQ(world.takeBroadcasts(), 2);
  EXPECT_EQ(pet.snapshot().facing, Facing::left);
}

TEST_F(PetControllerTest, CursorInDoNotDisturbOrWhileBusyFeedsOnlyTheEngine) {
  pet.setMode(BehaviorMode::doNotDisturb);
  world.takeBroadcasts();
  pet.updateMouse({.x = 100, .y = 0});
  // The engine still gets the offset, though the visible state ignores the cursor in this mode.
  EXPECT_EQ(engine.inputs.cursorDX, 100);
  EXPECT_EQ(pet.snapshot().facing, Facing::center);
  EXPECT_EQ(pet.snapshot().state, PetState::idle);
  EXPECT_EQ(world.takeBroadcasts(), 0);

  pet.setMode(BehaviorMode::autonomous);
  pet.startTask("build", 0);
  world.takeBroadcasts();
  pet.updateMouse({.x = -100, .y = 0});
  EXPECT_EQ(engine.inputs.cursorDX, -100);
  EXPECT_EQ(pet.snapshot().facing, Facing::center);
  EXPECT_EQ(pet.snapshot().state, PetState::busy);
  EXPECT_EQ(world.takeBroadcasts(), 0);
}

// ---- Autonomous loop.

TEST_F(PetControllerTest, LoopTicksFirstOneIntervalAfterStart) {
  pet.startAutonomy();
  world.loop().advance(EngineWorld::kTick - 0.001);
  // The idle time is asked for once per tick, so its query count serves as the tick count here and
  // below.
  EXPECT_EQ(world.idle().queries, 0);
  world.loop().advance(0.001);
  EXPECT_EQ(world.idle().queries, 1);
  world.loop().advance(EngineWorld::kTick * 3);
  EXPECT_EQ(world.idle().queries, 4);
}

TEST_F(PetControllerTest, LoopCopiesTheInputsBeforeEachTick) {
  pet.startAutonomy();
  pet.startTask("t", 0);
  // Puts wrong values into the engine, which the tick has to overwrite from the snapshot before it
  // decides.
  engine.inputs.hasTask = false;
  engine.inputs.mode = BehaviorMode::focused;
  world.idle().seconds = 42;
  world.loop().advance(EngineWorld::kTick);
  EXPECT_TRUE(engine.inputs.hasTask);
  EXPECT_EQ(engine.inputs.mode, BehaviorMode::autonomous);
  EXPECT_EQ(engine.inputs.systemIdleSeconds, 42);
}

TEST_F(PetControllerTest, RestartedLoopTicksAloneAndAfresh) {
  pet.startAutonomy();
  world.loop().advance(0.2);
  pet.startAutonomy();
  world.loop().advance(0.2);
  // The first loop would have ticked at 0.25 s. Restarted at 0.2 s, it is due at 0.45 s, and the
  // clock stands at 0.4 s.
  EXPECT_EQ(world.idle().queries, 0) << "the restart begins a new interval";
  world.loop().advance(0.05);
  EXPECT_EQ(world.idle().queries, 1);
  world.loop().advance(EngineWorld::kTick * 8);
  // Eight more intervals give eight more queries; a surviving first loop would add its own.
  EXPECT_EQ(world.idle().queries, 9);
}

TEST(PetControllerLoop, ShortTickWaitsATenthOfASecond) {
  // The interval has a lower bound of 0.1 s. It covers zero and negative values too, which would
  // otherwise leave no time between two ticks.
  for (const std::string tick : {"0.02", "0", "-1"}) {
    std::string behavior = EngineWorld::behavior();
    // The searched text is exactly 12 characters long. If it were missing from the behaviour,
    // replace() would throw, so the case cannot pass unnoticed with the normal tick.
    behavior.replace(behavior.find("\"tick\": 0.25"), 12, "\"tick\": " + tick);
    ControllerWorld world(petClips(), behavior);
    world.pet().startAutonomy();
    world.loop().advance(0.099);
    EXPECT_EQ(world.idle().queries, 0) << "tick " << tick;
    world.loop().advance(0.001);
    EXPECT_EQ(world.idle().queries, 1) << "tick " << tick;
  }
}

}  // namespace
