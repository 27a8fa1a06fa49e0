// The autonomous loop while the cat sleeps: with an idle-time source that tells when input
// comes, the loop stops ticking while only input, a change or the nap's end can wake the cat,
// and the pet does exactly what it does with a tick every interval.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/behavior/PetController.h"
#include "tests/support/behavior/BehaviorEngineInspector.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/EngineWorld.h"

namespace {

using KivoApp::BehaviorEngineInspector;
using KivoApp::PetController;
using KivoTest::ControllerWorld;
using KivoTest::FixtureClip;

// An event acts at the first sample at or after its time, so input at 61.33 s takes effect at step
// 1227, which is 61.35 s.
constexpr double kStep = 0.05;  // how finely the timeline is sampled

std::vector<FixtureClip> clips() {
  return {{.name = "stand", .seconds = 0.8},
          {.name = "groom", .seconds = 2},
          {.name = "sleepenter", .seconds = 1},
          {.name = "sleeploop", .seconds = 1},
          {.name = "portalin", .seconds = 1.5}};
}

// The awaySleepAfter of 30 s lies between the 5 and 1000 idle seconds that the runs start with, so
// it separates the cats that stay up until told to sleep from those that fall asleep unasked.
std::string behavior() {
  return KivoTest::EngineWorld::behavior(
      R"("activityRhythm": {"fatigue": {"enabled": true, "perActionCost": 0.5,
          "recoverRate": 0.01, "maxSlow": 0.8}}, "awaySleepAfter": 30)");
}

// Something done to the pet `at` seconds after its loop started.
struct Event {
  double at;
  // The world is a parameter, not a capture, because the same event list is played on two separate
  // worlds.
  std::function<void(ControllerWorld&)> act;
};

// The user touches the keyboard or mouse.
Event inputAt(double at) {
  return {at, [](ControllerWorld& world) { world.idle().input(); }};
}

// What one pet did: its state whenever it changed, to the sample, and its log lines.
struct PetRun {
  std::vector<std::string> timeline;
  std::vector<std::string> lines;
  // One tick asks for the idle time once, so this counts how often the loop ticked.
  int64_t idleQueries = 0;
  double fatigue = 0;
};

// Plays one scenario in a world of its own. With `notifies` false the loop ticks through sleep,
// with true it may wait for input. `events` must be sorted by time, since the walk through them
// stops at the first one that is not due yet.
PetRun runPet(bool notifies, double awaySeconds, const std::vector<Event>& events, double seconds) {
  ControllerWorld world(clips(), behavior());
  world.idle().notifies = notifies;
  world.idle().seconds = awaySeconds;
  PetController& pet = world.pet();
  pet.startAutonomy();
  PetRun run;
  std::size_t next = 0;
  // The 1e-9 absorbs rounding: step * kStep can land a hair above the decimal value it stands for,
  // which would drop the last sample or delay an event by a step.
  for (int step = 1; step * kStep <= seconds + 1e-9; ++step) {
    const double at = step * kStep;
    world.loop().advance(kStep);
    // Events act after the clock has moved and before the sample is taken, so a change they make
    // at once shows up in the same step.
    for (; next < events.size() && events[next].at <= at + 1e-9; ++next) {
      events[next].act(world);
    }
    const std::string moment = std::string(toString(pet.snapshot().state)) + "/" +
                               std::string(toString(pet.posture())) + "/" +
                               pet.snapshot().activeAnimation;
    // Compares only what follows the step number, so an unchanged state adds no entry. The number
    // still goes into the entry, and a wake that comes one sample late makes two timelines differ.
    if (run.timeline.empty() ||
        run.timeline.back().substr(run.timeline.back().find(' ') + 1) != moment) {
      run.timeline.push_back(std::to_string(step) + " " + moment);
    }
  }
  run.lines = world.lines();
  run.idleQueries = world.idle().queries;
  run.fatigue = BehaviorEngineInspector(world.engine()).fatigue();
  return run;
}

struct Case {
  const char* name;
  double awaySeconds;
  std::vector<Event> events;
  double seconds;
};

TEST(PetControllerSleepingLoop, SleepsAndWakesAsTheTickingLoopDoes) {
  // Many times fall between two ticks of 0.25 s, where a waiting loop could drift from a ticking
  // one: 61.35 s lies between the ticks at 61.25 and 61.5. In the bubble case the nap of 3 s runs
  // out at about 3.55 s, while the bubble said at 2 s stays until 8 s.
  const std::vector<Case> cases = {
      {"away: deep sleep until input", 1000, {inputAt(61.33)}, 70},
      {"input within the cat's first seconds asleep",
       1000,
       {inputAt(0.93), {1.6, [](ControllerWorld& w) { w.idle().seconds = 0.5; }}},
       10},
      {"a nap ends by itself", 5, {{1.02, [](ControllerWorld& w) { w.pet().sleep(7.3); }}}, 15},
      {"a nap's end waits for the bubble",
       5,
       {{0.51, [](ControllerWorld& w) { w.pet().sleep(3); }},
        {2.0, [](ControllerWorld& w) { w.pet().say("hi", 6); }}},
       12},
      {"a click wakes",
       5,
       {{0.5, [](ControllerWorld& w) { w.pet().sleep(std::nullopt); }},
        {20.37, [](ControllerWorld& w) { w.pet().reactToClick(); }}},
       25},
      {"a tired cat recovers while it sleeps",
       1000,
       {{0.1, [](ControllerWorld& w) { w.pet().playAnimation("groom", false, true); }},
        inputAt(95.1)},
       100},
  };
  for (const Case& c : cases) {
    const PetRun ticking = runPet(false, c.awaySeconds, c.events, c.seconds);
    const PetRun waiting = runPet(true, c.awaySeconds, c.events, c.seconds);
    EXPECT_EQ(waiting.timeline, ticking.timeline) << c.name;
    EXPECT_EQ(waiting.lines, ticking.lines) << c.name;
    // Fatigue is a floating-point sum over time, so the two loops may round it differently; the
    // text results above must match exactly.
    EXPECT_NEAR(waiting.fatigue, ticking.fatigue, 1e-9) << c.name;
    EXPECT_LE(waiting.idleQueries, ticking.idleQueries) << c.name;
  }
}

// The run ends at 61 s, before its input at 61.33 s, so the cat stays asleep to the end. Ticking
// through 61 s at 0.25 s makes about 244 queries; asking once a second, plus the few ticks before
// it sleeps, stays below 70.
TEST(PetControllerSleepingLoop, AsleepUntilInputItAsksOnceASecond) {
  const PetRun ticking = runPet(false, 1000, {inputAt(61.33)}, 61);
  const PetRun waiting = runPet(true, 1000, {inputAt(61.33)}, 61);
  ASSERT_THAT(waiting.timeline.back(), testing::HasSubstr("sleeping/sleeping/sleeploop"));
  EXPECT_GT(ticking.idleQueries, 200);
  EXPECT_LT(waiting.idleQueries, 70) << "asleep, it asks once a second";
}

// A pet whose idle source tells when input comes, `awaySeconds` idle, 10 s into its loop.
class NotifiedPet : public testing::Test {
 protected:
  // The idle source is set up before the loop starts, so the first tick already sees it.
  explicit NotifiedPet(double awaySeconds) {
    world.idle().notifies = true;
    world.idle().seconds = awaySeconds;
    world.pet().startAutonomy();
    world.loop().advance(10);
  }

  ControllerWorld world{clips(), behavior()};
};

class SleepingLoopPresentUser : public NotifiedPet {
 protected:
  SleepingLoopPresentUser() : NotifiedPet(5) {}
};

class SleepingLoopAbsentUser : public NotifiedPet {
 protected:
  SleepingLoopAbsentUser() : NotifiedPet(1000) {}
};

TEST_F(SleepingLoopPresentUser, ItWaitsForInputOnlyWhileAsleep) {
  EXPECT_FALSE(world.idle().awaitsInput()) << "an awake cat ticks";
  world.pet().sleep(std::nullopt);
  world.loop().advance(5);
  EXPECT_TRUE(world.idle().awaitsInput());
  // The click ends a sleep that has no wake time of its own; the 5 s that follow leave time to get
  // up before the ticks are counted.
  world.pet().reactToClick();
  world.loop().advance(5);
  EXPECT_EQ(world.pet().posture(), KivoApp::Posture::standing);
  const int64_t queries = world.idle().queries;
  world.loop().advance(1);
  EXPECT_EQ(world.idle().queries - queries, 4) << "awake again, it ticks every interval";
}

TEST_F(SleepingLoopAbsentUser, InputThatCameBeforeTheWaitIsAnsweredAtTheNextTick) {
  ASSERT_EQ(world.pet().posture(), KivoApp::Posture::sleeping);
  ASSERT_TRUE(world.idle().awaitsInput());
  world.pet().setVisible(true);  // a broadcast: one tick, which waits again
  // Sets the flag directly instead of calling input(), which stands for input that came before the
  // loop began its new wait.
  world.idle().inputCame = true;
  world.loop().advance(3);
  EXPECT_NE(world.pet().posture(), KivoApp::Posture::sleeping) << "the cat slept through input";
}

}  // namespace
