/*
 * Lives through a simulated day with a pet that gets random commands, cursor moves and absences,
 * and checks after each step that nothing was lost or got inconsistent. A step moves the clock,
 * perhaps moves the cursor, perhaps sends a command, and runs the work left for the loop. The
 * snapshots published in that step are then appended to what three stream readers must receive,
 * and their queues are compared. The engine's fields are compared with the published snapshot
 * last. One seeded generator feeds the test, the control client and the window, so an added or
 * removed draw changes the rest of the run.
 */
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/behavior/PetController.h"
#include "KivoApp/model/ContextKinds.h"
#include "KivoApp/model/PaletteLibrary.h"
#include "tests/behavior/EngineLivenessWatch.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/EngineWorld.h"
#include "tests/support/behavior/FakePetWindow.h"
#include "tests/support/behavior/SeededRandom.h"

namespace {

using KivoApp::BehaviorMode;
using KivoApp::PetController;
using KivoApp::PetSnapshot;
using KivoApp::PetState;
using KivoApp::Posture;
using KivoApp::SnapshotStream;
using KivoApp::SystemActivity;
using KivoApp::WallSide;
using KivoTest::ControllerWorld;
using KivoTest::EngineLivenessWatch;
using KivoTest::EngineWorld;
using KivoTest::FixtureClip;
using KivoTest::SeededRandom;

// That is 86400 simulated seconds; with steps of 1.025 s on average the loop makes about 84000
// rounds.
constexpr double kSoakSeconds = 24 * 60 * 60;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Steps last at most 2 s: a reader that reads every kLaggingReadSteps lags behind, but never
// for so long that its stream ends.
constexpr int64_t kLaggingReadSteps = 4;
// Four steps of 2 s give 8, which must stay strictly below the limit. A larger read interval stops
// the build here instead of ending the lagging stream somewhere in the run.
static_assert(kLaggingReadSteps * 2 < KivoApp::SnapshotStream::kMaxLagTime.count());

std::vector<FixtureClip> soakClips() {
  std::vector<FixtureClip> clips{
      {.name = "stand", .seconds = 0.8},      {.name = "stand_sit", .seconds = 2},
      {.name = "idleloop", .seconds = 3},     {.name = "sitrest", .seconds = 2},
      {.name = "groom", .seconds = 2},        {.name = "happy1", .seconds = 1},
      {.name = "happy2", .seconds = 1.5},     {.name = "ballplay", .seconds = 4},
      {.name = "portalin", .seconds = 1.5},   {.name = "portalout", .seconds = 2.5},
      {.name = "sleepenter", .seconds = 1},   {.name = "sleeploop", .seconds = 2},
      {.name = "lie", .seconds = 1},          {.name = "restenter", .seconds = 1},
      {.name = "swapsit", .seconds = 1},      {.name = "swapstand", .seconds = 1},
      {.name = "walkoutright", .seconds = 1}, {.name = "peekright", .seconds = 1, .sticky = true},
      {.name = "peekout", .seconds = 1},
  };
  for (const char* look : {"lookright", "lookleft", "lookup", "lookdown", "lookupright",
                           "lookupleft", "lookdownright", "lookdownleft"}) {
    clips.push_back({.name = look, .seconds = 1});
  }
  // An activity is made of three clips: "fish1" yields fish1enter, fish1loop and fish1done. A
  // variant that lacks one of them is not usable.
  for (const char* variant : {"write", "phone", "knit", "fish1", "musicA", "codeA"}) {
    for (const char* part : {"enter", "loop", "done"}) {
      clips.push_back({.name = std::string(variant) + part, .seconds = 1.2});
    }
  }
  return clips;
}

// The variant names must match the clips built above, or the activities would be skipped. The
// short intervals let many idle actions and cursor looks happen within each stretch of the run.
std::string soakBehavior() {
  return EngineWorld::behavior(
      R"("idleActionEvery": {"min": 2, "max": 6}, "lookAtCursorEvery": {"min": 2, "max": 5},
         "playActions": ["groom", "happy1", "happy2", "ballplay"], "fishVariants": ["fish1"],
         "fishCount": 2, "fishPerActionSeconds": 3, "playCount": 3,
         "context": {"holdSec": 30, "variants": {"music": ["musicA"], "coding": ["codeA"]}})");
}

// One reader of a state stream: what it has read, and what was broadcast since it subscribed.
struct Reader {
  std::shared_ptr<SnapshotStream> stream;
  std::deque<PetSnapshot> read;
  // Its front is the snapshot that the next unread element of the stream must equal.
  std::deque<PetSnapshot> expected;
  int64_t received = 0;

  // A new stream begins with the snapshot of its moment, so `expected` starts with exactly that
  // one. Both queues are replaced, which lets the same reader subscribe again after it dropped its
  // stream.
  void subscribe(PetController& pet) {
    stream = pet.stateUpdates();
    read.clear();
    expected.assign(1, pet.snapshot());
  }

  // Empties the stream into `read` without judging it; the comparison is left to matches(). A
  // stream must be subscribed before this runs.
  void collect() {
    while (auto snapshot = stream->tryPop()) {
      read.push_back(*snapshot);
    }
  }

  // Checks what was read against what was broadcast, in order; false on a mismatch.
  bool matches() {
    // Pairs off both queues from the front and drops what agrees. Snapshots still expected but not
    // yet read count as no mismatch, so a caller that wants to know that nothing was lost must
    // also check that `expected` is empty.
    for (; !read.empty(); read.pop_front(), expected.pop_front(), ++received) {
      // An element that was read although nothing more was broadcast is a mismatch too, which
      // catches duplicates.
      if (expected.empty() || !(read.front() == expected.front())) {
        return false;
      }
    }
    return true;
  }
};

// A control client that sends random commands, as the control service would.
class FakeControlClient {
 public:
  // Builds one closure per command; arguments are drawn when the closure runs, not here. The
  // closures hold `this`, so the client must stay where it was built, and the pet and the
  // generator must outlive it.
  FakeControlClient(PetController& pet, SeededRandom& random) : pet_(pet), random_(random) {
    commands_ = {
        [this] { pet_.playAnimation(pick(clipNames_), coin(), coin()); },
        [this] { pet_.say(pick(texts_), pick(durations_)); },
        [this] { pet_.setMode(pick(modes_)); },
        [this] { pet_.setVisible(coin()); },
        [this] { pet_.setAppearance(pick(appearances_)); },
        [this] { pet_.moveTo(pick(coordinates_), pick(coordinates_)); },
        [this] { pet_.recenter(); },
        [this] { pet_.startTask("job", pick(progresses_)); },
        [this] { pet_.updateTask(pick(progresses_)); },
        [this] { pet_.completeTask(); },
        [this] { pet_.beginDragging(); },
        [this] { pet_.endDragging(); },
        [this] { pet_.reactToClick(); },
        [this] { pet_.sleep(coin() ? std::optional<double>(pick(durations_)) : std::nullopt); },
        [this] { pet_.rest(coin() ? "sleep" : "tuck"); },
        [this] { pet_.wakeUp(); },
        [this] { pet_.work(pick(workVariants_)); },
        [this] { pet_.stopWork(); },
        [this] { pet_.fish(); },
        [this] { pet_.play(); },
        [this] { pet_.stopPlay(); },
        [this] {
          pet_.hideToWall(coin()
                              ? std::optional<WallSide>(coin() ? WallSide::left : WallSide::right)
                              : std::nullopt,
                          coin());
        },
        [this] { pet_.comeOutFromWall(); },
        [this] { pet_.startSystemActivity(pick(activities_), coin()); },
        [this] { pet_.stopSystemActivity(); },
        [this] { pet_.playBreakActions(random_.uniformInt(0, 3)); },
        [this] { pet_.lieRest(); },
        [this] { pet_.swapToSit(); },
        [this] { pet_.swapToStand(); },
        [this] { pet_.toggleKeepAwake(); },
        [this] { pet_.playIntro(); },
    };
  }

  void sendRandomCommand() { pick(commands_)(); }

 private:
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    // Relies on index() staying below the size it is given, and on lists that are not empty. The
    // result refers into the list, so no string is copied here.
    return from[random_.index(from.size())];
  }
  bool coin() { return random_.uniformInt(0, 1) == 1; }

  PetController& pet_;
  SeededRandom& random_;
  std::vector<std::function<void()>> commands_;
  // Mixes clip names with one in upper case and with names that soakClips() does not hold, so some
  // requests find no clip.
  const std::vector<std::string> clipNames_{"groom", "HAPPY1", "happy2", "ballplay", "wake",
                                            "sit",   "emote",  "nosuch", "idle"};
  const std::vector<std::string> texts_{"", "hi", "meow meow", std::string(4096, 'z')};
  const std::vector<double> durations_{kNaN, 0.1, 0.2, 1, 5, 40, kInfinity};
  // Autonomous stands here twice and is drawn half of the time, which leaves the pet's own loop
  // more room than an even choice would.
  const std::vector<BehaviorMode> modes_{BehaviorMode::autonomous, BehaviorMode::autonomous,
                                         BehaviorMode::focused, BehaviorMode::doNotDisturb};
  const std::vector<std::string> appearances_{"pink", "blue", "Gray", "", "mycat"};
  // Two of the six values are not finite, so a move gets two usable coordinates in 4 of 9 draws.
  // The others must be refused, or the finite check in expectConsistent() fails.
  const std::vector<double> coordinates_{0, 120.5, -40, 1900, kNaN, kInfinity};
  const std::vector<double> progresses_{0, 0.5, 1, 7, kNaN};
  const std::vector<std::string> workVariants_{"write", "phone", "knit", "nosuch"};
  // Idle starts nothing, and soakBehavior() lists no variants for video and terminal, so these
  // draws cover requests that are skipped.
  const std::vector<SystemActivity> activities_{SystemActivity::idle, SystemActivity::music,
                                                SystemActivity::coding, SystemActivity::video,
                                                SystemActivity::terminal};
};

// What the engine's fields imply for the published state, after every step.
void expectConsistent(ControllerWorld& world, double at) {
  PetController& pet = world.pet();
  KivoApp::BehaviorEngine& engine = world.engine();
  const PetSnapshot snapshot = pet.snapshot();
  ASSERT_EQ(pet.posture(), engine.posture()) << "at " << at;
  ASSERT_EQ(snapshot.activeAnimation, engine.activeAnimation()) << "at " << at;
  ASSERT_EQ(snapshot.mirrored, engine.mirrored()) << "at " << at;
  ASSERT_EQ(engine.inputs.hasTask, snapshot.task.has_value()) << "at " << at;
  // Holds in one direction only: a published sleeping state needs a sleeping engine, but a
  // sleeping posture under some other state is not treated as an error.
  if (snapshot.state == PetState::sleeping) {
    ASSERT_EQ(engine.posture(), Posture::sleeping) << "at " << at;
  }
  if (snapshot.state == PetState::busy) {
    ASSERT_TRUE(snapshot.task.has_value()) << "at " << at;
  }
  ASSERT_TRUE(std::isfinite(snapshot.x) && std::isfinite(snapshot.y)) << "at " << at;
  // A stored appearance must map to itself, which shows that a requested name was resolved before
  // it was stored.
  ASSERT_EQ(KivoApp::PaletteLibrary::appearanceFor(snapshot.appearance), snapshot.appearance);
}

TEST(PetControllerSoak, TwentyFourHoursOfRandomUseKeepStreamsAndStateExact) {
  ControllerWorld world(soakClips(), soakBehavior());
  PetController& pet = world.pet();
  SeededRandom random(7);
  FakeControlClient client(pet, random);
  KivoTest::FakePetWindow window(pet);
  // The window reports its position while the move is still being carried out, so the broadcast
  // that follows already has it. The cat's centre moves along, because cursor offsets are measured
  // from it.
  window.onMove = [&pet](double x, double y) {
    pet.updatePosition(x, y);
    pet.catCenter = {.x = x + 68, .y = y + 40};
  };
  // Asked when a hide command names no side.
  window.nearestSide = [&random] {
    return random.uniformInt(0, 1) == 0 ? WallSide::left : WallSide::right;
  };

  // One reader keeps up, one is woken asynchronously, one reads only every few steps.
  Reader eager;
  Reader woken;
  Reader lagging;
  eager.subscribe(pet);
  woken.subscribe(pet);
  lagging.subscribe(pet);
  // The callback reads everything that waits and then registers itself again, since one
  // registration is good for one wake-up. If the second step were left out, the reader would go
  // silent and the check on `woken.expected` would fail.
  std::function<void()> onReady = [&] {
    woken.collect();
    woken.stream->notifyWhenReady(onReady);
  };
  woken.stream->notifyWhenReady(onReady);

  pet.playIntro();
  pet.startAutonomy();

  // Checks follow steps of up to 2 s, not each tick: a nap wake may stay owed that long.
  KivoApp::BehaviorEngine& engine = world.engine();
  // The hold condition reads the engine's inputs at the moment it is called, so it follows the
  // commands. The grace of 2.5 s outlasts the longest step of 2 s.
  EngineLivenessWatch watch(engine, world.loop(), world.sprites(),
                            {.stopHolds =
                                 [&engine] {
                                   return engine.inputs.mode == BehaviorMode::doNotDisturb ||
                                          engine.inputs.hasTask || engine.inputs.hasBubble;
                                 },
                             .napGraceSeconds = 2.5});
  // Stretches of 20 to 60 minutes with commands alternate with 15 to 40 minutes without any.
  bool commanding = false;
  // Zero makes the first step switch `commanding` on, so the run begins with a stretch of
  // commands.
  double stretchEnd = 0;

  double lastInput = 0;
  double awayUntil = 0;
  int64_t steps = 0;
  int64_t commands = 0;
  std::set<PetState> statesSeen;
  for (double now = 0; now < kSoakSeconds; ++steps) {
    const double step = random.uniform(0.05, 2.0);
    now += step;
    // Set before the clock moves, so ticks within the step see the idle time that holds at its
    // end. After input in the previous step it equals the length of this one.
    world.idle().seconds = now - lastInput;
    world.loop().advance(step);

    if (now >= awayUntil) {
      // In about 2 of 1000 steps the user leaves; in 6 of 10 of the remaining ones the cursor
      // moves and counts as input. During an absence neither happens, so the idle time grows until
      // the cat may fall asleep.
      if (random.uniformInt(0, 999) < 2) {
        awayUntil = now + random.uniform(30, 1200);  // the user leaves for a while
      } else if (random.uniformInt(0, 9) < 6) {
        // The range reaches past the 600 points within which the cat looks at the cursor, so looks
        // both begin and end.
        pet.updateMouse({.x = random.uniform(-1200, 1200), .y = random.uniform(-900, 900)});
        lastInput = now;
      }
    }
    if (now >= stretchEnd) {
      commanding = !commanding;
      stretchEnd = now + (commanding ? random.uniform(1200, 3600) : random.uniform(900, 2400));
    }
    if (commanding && random.uniformInt(0, 9) < 3) {
      client.sendRandomCommand();
      ++commands;
    }
    // Runs what the command posted for the loop's next turn, so the checks see its effect in the
    // same step.
    world.loop().runPending();
    const std::optional<std::string> fault = watch.check(world.takeLines());
    ASSERT_FALSE(fault) << "at " << now << ": " << fault.value_or("");

    // All three readers get the same expectation in the order of publishing, before one of them is
    // checked.
    for (const PetSnapshot& published : world.takePublished()) {
      statesSeen.insert(published.state);
      eager.expected.push_back(published);
      woken.expected.push_back(published);
      lagging.expected.push_back(published);
    }
    eager.collect();
    ASSERT_TRUE(eager.matches()) << "eager reader out of order at " << now;
    // matches() has shown the order and the content; an empty queue shows that nothing is missing.
    ASSERT_TRUE(eager.expected.empty()) << "eager reader lost snapshots at " << now;
    ASSERT_TRUE(woken.matches()) << "woken reader out of order at " << now;
    ASSERT_TRUE(woken.expected.empty()) << "woken reader missed a wake-up at " << now;
    if (steps % kLaggingReadSteps == 0) {
      lagging.collect();
      ASSERT_TRUE(lagging.matches()) << "lagging reader out of order at " << now;
      ASSERT_TRUE(lagging.expected.empty()) << "lagging reader lost snapshots at " << now;
    }
    // Since 4999 leaves 3 when divided by 4, the regular read is not due in this step, and the
    // snapshots of three steps are still waiting. They are read and compared before the stream
    // goes.
    if (steps % 5000 == 4999) {
      // The client drops its lagging stream and subscribes again.
      lagging.collect();
      ASSERT_TRUE(lagging.matches());
      lagging.stream.reset();
      // A dropped stream leaves the registry in a later turn of the loop; without this call the
      // count would still be three.
      world.loop().runPending();
      ASSERT_EQ(pet.registeredStreams(), 2u);
      lagging.subscribe(pet);
    }
    expectConsistent(world, now);
    // Leaves the run at the first inconsistency, which would otherwise be reported again in the
    // steps that follow.
    if (testing::Test::HasFatalFailure()) {
      return;
    }
  }
  EXPECT_EQ(pet.registeredStreams(), 3u);
  EXPECT_FALSE(eager.stream->endReason().has_value());
  // The set holds no duplicates, so equal sizes mean that each state occurred.
  EXPECT_EQ(statesSeen.size(), KivoApp::allCases<PetState>.size())
      << "the run should pass through every state";
  // Guards against a run that hardly sends commands. Commanding stretches last 2400 s on average
  // against 1650 s of quiet, and 3 of 10 steps in them send one, so about 18 % of the steps are
  // expected and 12.5 % are required.
  EXPECT_GT(commands, steps / 8);
}

}  // namespace
