// A day of engine life on virtual time: random cursor movement, idle periods and requests of
// every kind, in stretches with requests and stretches without them (so that nothing heals a
// stuck state), with the engine's invariants and its liveness checked after every step.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "tests/behavior/EngineLivenessWatch.h"
#include "tests/support/behavior/BehaviorEngineInspector.h"
#include "tests/support/behavior/FixedWallClock.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/behavior/SeededRandom.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace KivoTest {
namespace {

using KivoApp::BehaviorEngine;
using KivoApp::PetState;
using KivoApp::Posture;
using Phase = BehaviorEngine::LoopPhase;
using Activity = BehaviorEngine::ActivityState;

constexpr double kStep = 1.0;  // the profile's tick
// With steps of one second this makes 86400 seconds, a full day, so each period of the rhythm
// below is passed through.
constexpr int kSteps = 24 * 60 * 60;

// The away thresholds of 20, 40 and 90 seconds are short enough for absences of up to 10 minutes
// to pass all three. The night period runs over midnight, from 22:00 to 6:00. The clip names used
// here must have an entry in kClips.
constexpr const char* kBehavior = R"({
  "profile": {
    "id": "soak", "tick": 1, "defaultIdle": "stand",
    "idleStates": [{"id": "stand", "action": "stand_sit", "posture": "standing"},
                   {"id": "sit", "action": "sitrest", "posture": "sitting"}],
    "idleLoops": ["idleloop", "swayidle"],
    "restVariants": ["nap", "sleep"],
    "busyVariants": ["write", "phone"],
    "playActions": ["happy1", "groom", "jump", "heart", "ballplay"],
    "playCount": 3, "fishCount": 2, "fishPerActionSeconds": 6,
    "awayForceActionAfter": 20, "awayRestAfter": 40, "awayRestSeconds": 8, "awaySleepAfter": 90,
    "activityRhythm": {
      "enabled": true,
      "defaults": {"apm": 10, "delayMin": 1, "delayMax": 8, "awayScale": 1},
      "periods": [{"name": "night", "from": "22:00", "to": "6:00", "apm": 2, "awayScale": 0.5},
                  {"name": "busy", "from": "9:00", "to": "12:00", "apm": 30, "lookScale": 2}],
      "fatigue": {"enabled": true, "perActionCost": 0.08, "recoverRate": 0.01, "maxSlow": 1}
    },
    "context": {"hold": 20, "breakActionsMax": 3,
                "variants": {"music": ["music"], "coding": ["code"]}}
  },
  "actions": [
    {"id": "groom", "clip": "groom", "weight": 2},
    {"id": "jump", "loopType": "action"},
    {"id": "ballplay", "clip": "ballplay", "weight": 0.5},
    {"id": "sitgroom", "clip": "groom", "requiresPosture": "sitting"},
    {"id": "nap", "sequence": [{"clip": "napdown", "pause": 0.5},
                               {"clip": "naploop", "persist": true}],
     "exitSequence": [{"clip": "napup", "postPause": 0.5}]},
    {"id": "work", "variants": {"write": ["writeenter", "writeloop*"],
                                "knit": ["knitenter", "knitloop", "knitdone"]}},
    {"id": "lierest", "sequence": [{"clip": "lie"}, {"clip": "restenter"}],
     "holdAction": "sitrest", "holdIdle": "sit", "holdPosture": "sitting"},
    {"id": "swaptostand", "clip": "swapstand"}
  ]
})";

// Clip names with their length in seconds. Most last one step or less, so sequences move on
// quickly, while ballplay with 7 seconds keeps the cat busy over several steps. The phone clips
// have no done part, whereas write, knit, fish, music and code do.
const std::vector<std::pair<const char*, double>> kClips{
    {"idleloop", 2},     {"swayidle", 3},     {"groom", 4},         {"happy1", 1.5},
    {"jump", 1},         {"ballplay", 7},     {"heart", 1},         {"sleepenter", 1},
    {"sleeploop", 1},    {"napdown", 1},      {"naploop", 1},       {"napup", 1},
    {"writeenter", 1},   {"writeloop", 1},    {"writedone", 1},     {"phoneenter", 1},
    {"phoneloop", 1},    {"knitenter", 1},    {"knitloop", 1},      {"knitdone", 1},
    {"fish1enter", 1},   {"fish1loop", 1},    {"fish1done", 1},     {"fish2enter", 1},
    {"fish2loop", 1},    {"fish2done", 1},    {"musicenter", 1},    {"musicloop", 1},
    {"musicdone", 1},    {"codeenter", 1},    {"codeloop", 1},      {"codedone", 1},
    {"walkoutright", 1}, {"peekright", 1},    {"peekout", 1},       {"portalin", 1},
    {"lie", 1},          {"restenter", 1},    {"swapsit", 1},       {"swapstand", 1},
    {"sitrest", 1},      {"lookright", 0.5},  {"lookleft", 0.5},    {"lookup", 0.5},
    {"lookdown", 0.5},   {"lookupleft", 0.5}, {"lookupright", 0.5}, {"reactup1", 1},
    {"reactleft1", 1},   {"reactright1", 1},  {"reactdown", 1}};

// Plays controller and user for one engine. Each step() writes the inputs, perhaps sends a
// request, moves the time, notes which waiting request the coming tick owes an answer, ticks, and
// then compares. The test's own choices come from driver_, apart from the engine's random_, so
// both streams are fixed by their seeds.
class Soak {
 public:
  // The fixed seeds make a failing step come back at the same index on the next run with the same
  // standard library. Another seed, or one more draw anywhere, gives a different day.
  Soak() : random_(7), driver_(11) {
    for (const auto& [name, seconds] : kClips) {
      // The name becomes a std::string because comparing two const char* would compare addresses
      // and not text. Only heart is marked sticky.
      spriteSet_.addClip(
          {.name = name, .seconds = seconds, .sticky = std::string(name) == "heart"});
    }
    spriteSet_.writeManifest(R"({"randomClick": ["heart", "jump"]})");
    spriteSet_.writeBehavior(kBehavior);
    // Library and loader are given just a location, so the clips, the manifest and the behaviour
    // file must be written there first. That is why library, engine and watch are pointers filled
    // in here and not in the initialiser list.
    sprites_ = std::make_unique<KivoApp::SpriteLibrary>(spriteSet_.location(), quiet_.log());
    KivoApp::BehaviorConfigLoader loader(spriteSet_.location(), quiet_.log());
    auto config = loader.load("cat");
    engine_ = std::make_unique<BehaviorEngine>(loop_, *sprites_, std::move(config), random_, clock_,
                                               log_.log());
    watch_ = std::make_unique<EngineLivenessWatch>(
        *engine_, loop_, *sprites_, EngineLivenessWatch::Options{.stopHolds = [this] {
          // Evaluated at each call with the current inputs, because the toggles in step() change
          // all three at random.
          return engine_->inputs.mode == KivoApp::BehaviorMode::doNotDisturb ||
                 engine_->inputs.hasTask || engine_->inputs.hasBubble;
        }});
  }

  BehaviorEngine& engine() { return *engine_; }
  const EngineLivenessWatch& watch() const { return *watch_; }
  const std::vector<std::string>& lines() const { return lines_; }
  KivoApp::BehaviorEngineInspector inspect() { return KivoApp::BehaviorEngineInspector(*engine_); }

  // One step of the controller: inputs, perhaps a request, the loop's time, then the tick.
  void step(int index) {
    moveCursor();
    moveUser();
    if (requestsNow(index)) {
      // Within a requesting stretch this gives about one request in 50 seconds.
      if (chance(0.02)) {
        randomRequest();
      }
      // On average the task flips after 1000 steps, the bubble after 500 and the mode after 2000.
      // The flips happen only in requesting stretches, so a flag that is set when one ends holds
      // through the whole quiet stretch.
      if (chance(0.001)) {
        engine_->inputs.hasTask = !engine_->inputs.hasTask;
      }
      if (chance(0.002)) {
        engine_->inputs.hasBubble = !engine_->inputs.hasBubble;
      }
      if (chance(0.0005)) {
        engine_->inputs.mode = engine_->inputs.mode == KivoApp::BehaviorMode::autonomous
                                   ? KivoApp::BehaviorMode::doNotDisturb
                                   : KivoApp::BehaviorMode::autonomous;
      }
    }
    loop_.advance(kStep);
    // This second is written out and not taken from kStep, so both must change together, or the
    // wall clock drifts away from the loop.
    clock_.advance(std::chrono::seconds(1));
    derivePetState();
    // Must stand directly before the tick: it predicts from the state the tick will find, after
    // the timers have run and the inputs are final.
    expectSlotsServed(index);
    engine_->tick(kStep);
    checkInvariants(index);
  }

 private:
  // The draw lies in [0, 1), so 0 never succeeds and 1 always does. Each call uses up a number
  // from driver_ and so shifts all later choices.
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(driver_) < p; }
  // Returns 0 to count - 1. count must be at least 1, since an empty range is not allowed for the
  // distribution.
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(driver_); }

  // Stretches of 20 to 60 minutes with requests alternate with 15 to 40 minutes without any,
  // in which whatever the last request left (a task, a bubble, a session) stays.
  bool requestsNow(int index) {
    // requesting_ starts as false and stretchEnd_ as 0, so the very first call flips into a
    // requesting stretch. It lasts 1200 to 3599 steps, and a quiet one 900 to 2399.
    if (index >= stretchEnd_) {
      requesting_ = !requesting_;
      stretchEnd_ = index + (requesting_ ? 1200 + pick(2400) : 900 + pick(1500));
    }
    return requesting_;
  }

  void moveCursor() {
    // A random walk: in 70% of the steps the cursor rests, otherwise it moves by up to 60 on each
    // axis. The clamp keeps it from drifting off for good.
    if (chance(0.3)) {
      dx_ += std::uniform_real_distribution<double>(-60, 60)(driver_);
      dy_ += std::uniform_real_distribution<double>(-60, 60)(driver_);
      dx_ = std::clamp(dx_, -800.0, 800.0);
      dy_ = std::clamp(dy_, -500.0, 500.0);
    }
    engine_->inputs.cursorDX = dx_;
    engine_->inputs.cursorDY = dy_;
    engine_->inputs.cursorDist = std::hypot(dx_, dy_);
  }

  // The user alternates between working at the machine and going away for up to 10 minutes.
  void moveUser() {
    // While the count runs there is no input at all, so the idle time grows by one second a step
    // and can pass every away threshold.
    if (awayFor_ > 0) {
      --awayFor_;
      idle_ += kStep;
    } else {
      // At the desk every second step on average brings input, so the idle time stays short.
      idle_ = chance(0.5) ? 0 : idle_ + kStep;
      // The user leaves about every 333 steps for 0 to 599 steps; a draw of 0 means no absence.
      if (chance(0.003)) {
        awayFor_ = pick(600);
      }
    }
    engine_->inputs.systemIdleSeconds = idle_;
  }

  // What the controller derives before each tick.
  void derivePetState() {
    // The posture is read after the loop has moved, so a sleep that a timer has just ended is no
    // longer reported.
    if (engine_->posture() == Posture::sleeping) {
      engine_->inputs.petState = PetState::sleeping;
    } else if (engine_->inputs.hasTask) {
      engine_->inputs.petState = PetState::busy;
    } else if (!engine_->activeAnimation().empty()) {
      engine_->inputs.petState = PetState::emoting;
    } else {
      // Looking at the cursor is reported only for a cat with nothing else to do, in one of ten
      // such steps.
      engine_->inputs.petState = chance(0.1) ? PetState::lookingAtCursor : PetState::idle;
    }
  }

  void randomRequest() {
    // Not every name can be played: nosuch is neither an action of the profile nor a clip, and
    // Happy1 differs from the clip in its case. Such requests must leave the invariants intact as
    // well.
    static const std::vector<std::string> names{"groom", "Happy1", "jump", "heart", "ballplay",
                                                "wake",  "sit",    "idle", "emote", "nosuch"};
    auto& e = *engine_;
    // Of 22 equally likely values, playing with priority takes three and playing through the queue
    // two; the default branch is reached only by 21.
    switch (pick(22)) {
      case 0:
      case 1:
      case 2:
        e.requestPlayAction(names[pick(names.size())], chance(0.3), true);
        break;
      case 3:
      case 4:
        e.requestPlayAction(names[pick(names.size())], chance(0.3), false);
        break;
      case 5:
        // The duration is 0 to 59 seconds or none at all. The last argument makes the rest an
        // automatic one, which returning input may end.
        e.requestRest(chance(0.5) ? "nap" : "sleep",
                      chance(0.5) ? std::optional<double>(pick(60)) : std::nullopt, chance(0.3));
        break;
      case 6:
        e.requestWakeUp();
        break;
      case 7:
        // Half of the requests are for write and a quarter for knit. The last quarter asks for
        // paint, which the work action has no variant for.
        e.requestWork(chance(0.5) ? "write" : (chance(0.5) ? "knit" : "paint"));
        break;
      case 8:
        e.requestStopWork();
        break;
      case 9:
        e.requestLieRest();
        break;
      case 10:
        e.requestSwapToSit();
        break;
      case 11:
        e.requestSwapToStand();
        break;
      case 12:
        e.requestFish();
        break;
      case 13:
        e.requestStopFish();
        break;
      case 14:
        e.requestPlay();
        break;
      case 15:
        e.requestStopPlay();
        break;
      case 16:
        // Asks for 0 to 4 actions, so both none and more than the profile's breakActionsMax of 3
        // occur.
        e.playBreakActions(pick(5));
        break;
      case 17:
        // Session and variant are drawn separately, so a music session may ask for the code clips,
        // and the duration may be 0.
        e.requestActivitySession(chance(0.5) ? "music" : "coding", chance(0.5) ? "music" : "code",
                                 pick(40), chance(0.5));
        break;
      case 18:
        e.requestStopActivity();
        break;
      case 19:
        e.requestHide(chance(0.5) ? KivoApp::WallSide::left : KivoApp::WallSide::right,
                      chance(0.5));
        break;
      case 20:
        e.requestComeOut();
        break;
      default:
        e.playIntro();
        break;
    }
  }

  // The cat counts as free only if all three agree: the phase, the sequence runner and the visible
  // animation. Both the slots and the queue depend on this.
  bool quiet() {
    return engine_->phase() == Phase::idle && !inspect().runnerBusy() &&
           engine_->activeAnimation().empty();
  }

  // A waiting request must be taken by the first tick that finds the cat free for it.
  void expectSlotsServed(int index) {
    const bool standing = engine_->posture() == Posture::standing;
    // The end of the gap already counts as past it, hence the negated comparison.
    const bool pastGap = !(loop_.now() < inspect().neutralUntil());
    // A user action does not wait for the neutral gap, but it does wait for a running exit.
    userActionDue_ = inspect().pendingUserAction() && quiet() && standing && !engine_->isExiting();
    // A session request is owed only when no user action goes first, since that one takes the free
    // cat.
    stateDue_ = !userActionDue_ && inspect().pendingState() && quiet() && standing && pastGap;
    // Kept for the comparison after the tick, which needs the size from before it.
    queueSize_ = inspect().actionQueue().size();
    // The queue is last and has the most conditions: no waiting session, none of the three stops,
    // and at least 0.8 seconds without input. The two slots above are served even while a stop
    // holds.
    queueDue_ = !userActionDue_ && !stateDue_ && !inspect().pendingState() && queueSize_ > 0 &&
                quiet() && standing && pastGap &&
                engine_->inputs.mode != KivoApp::BehaviorMode::doNotDisturb &&
                !engine_->inputs.hasTask && !engine_->inputs.hasBubble &&
                engine_->inputs.systemIdleSeconds >= 0.8;
    (void)index;
  }

  // The assertions return from this function only, so it has to be the last call of a step, and
  // the test loop must look for the failure itself.
  void checkInvariants(int index) {
    const auto state = inspect();
    const auto at = [index] { return "step " + std::to_string(index); };
    ASSERT_LE(loop_.pendingTimers(), 1u) << at() << ": at most one running sequence";
    ASSERT_LE(state.actionQueue().size(), 3u) << at();
    if (userActionDue_) {
      ASSERT_FALSE(state.pendingUserAction()) << at() << ": a free cat takes the user action";
    }
    if (stateDue_) {
      ASSERT_FALSE(state.pendingState()) << at() << ": a free cat takes the session request";
    }
    // Demands a strictly smaller queue, so a tick that took one action and added another would
    // fail here.
    if (queueDue_) {
      ASSERT_LT(state.actionQueue().size(), queueSize_) << at() << ": a free cat dequeues";
    }
    // Holds everything logged since the last check, including lines from the request and the
    // timers before this tick.
    std::vector<std::string> fresh = log_.messages();
    log_.clear();
    const std::optional<std::string> fault = watch_->check(fresh);
    ASSERT_FALSE(fault) << at() << ": " << fault.value_or("");
    lines_.insert(lines_.end(), fresh.begin(), fresh.end());
    ASSERT_GE(state.fatigue(), 0) << at();
    ASSERT_LE(state.fatigue(), 1) << at();

    const Activity activity = engine_->activityState();
    // Holds in both directions: an activity without an id fails, and so does an id left over after
    // the activity.
    ASSERT_EQ(activity == Activity::activity, engine_->systemActivityId().has_value()) << at();
    // Checked in one direction only: a sleeping posture does not have to mean this activity.
    if (activity == Activity::sleep) {
      ASSERT_EQ(engine_->posture(), Posture::sleeping) << at();
    }
    if (activity == Activity::write || activity == Activity::phone || activity == Activity::knit) {
      ASSERT_EQ(engine_->posture(), Posture::working) << at();
    }
    if (engine_->phase() == Phase::persistent) {
      ASSERT_TRUE(state.persistentActionId()) << at() << ": a persistent hold has an id";
    }
    if (engine_->posture() == Posture::sleeping) {
      ASSERT_TRUE(state.persistentActionId()) << at() << ": a rest has an id";
    }

    const auto now = loop_.now();
    // Times in the past pass, because an overdue action is allowed. Infinite and NaN distances
    // fail, and so does a wait longer than the loop can take.
    const auto finite = [&](BehaviorEngine::TimePoint t) {
      const double s = std::chrono::duration<double>(t - now).count();
      return std::isfinite(s) && s <= KivoApp::MainLoop::kLongestDelay;
    };
    // These two times must always be set, or the cat would never act or look again. The check for
    // a value comes first and guards the dereference.
    ASSERT_TRUE(state.nextIdleActionAt() && finite(*state.nextIdleActionAt())) << at();
    ASSERT_TRUE(state.nextLookAt() && finite(*state.nextLookAt())) << at();
    // Only a rest with a set end has a wake time, so an empty one is fine.
    if (state.napWakeAt()) {
      ASSERT_TRUE(finite(*state.napWakeAt())) << at();
    }
  }

  // Members are destroyed from the bottom up: the watch goes before the engine, and the engine
  // before the sprites and the loop it was built with.
  ManualLoop loop_;
  FixedWallClock clock_;
  SeededRandom random_;
  std::mt19937_64 driver_;
  LogRecorder quiet_;
  LogRecorder log_;
  SpriteSetFixture spriteSet_;
  std::unique_ptr<KivoApp::SpriteLibrary> sprites_;
  std::unique_ptr<BehaviorEngine> engine_;
  std::unique_ptr<EngineLivenessWatch> watch_;
  std::vector<std::string> lines_;
  bool requesting_ = false;
  int stretchEnd_ = 0;
  double dx_ = 300;
  double dy_ = 0;
  double idle_ = 0;
  int awayFor_ = 0;
  // These four carry the prediction from before the tick to the check after it and are overwritten
  // in every step.
  bool userActionDue_ = false;
  bool stateDue_ = false;
  bool queueDue_ = false;
  std::size_t queueSize_ = 0;
};

TEST(BehaviorEngineSoak, DayOfRandomLifeKeepsEveryInvariant) {
  Soak soak;
  for (int i = 0; i < kSteps; ++i) {
    soak.step(i);
    // Without this the loop would go on after a failed assertion and report the same broken state
    // for the rest of the day.
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
  // The day must have reached every stage, or the invariants prove little.
  for (const char* kind : {"fish", "play", "activity"}) {
    // With another seed or profile a rare stage may simply not come up, so a failure here can also
    // mean that the day was too tame.
    EXPECT_GT(soak.watch().endsSeen(kind), 0) << "no timed " << kind << " session ended";
  }
  const std::vector<std::string>& lines = soak.lines();
  for (const char* stage :
       {"INFO enter fish session", "INFO enter play session", "INFO enter wall-hide",
        "INFO enter system activity", "INFO enter work sequence", "INFO enter rest sequence",
        "INFO wake from rest", "INFO away", "INFO input detected", "INFO dequeue action",
        "INFO run pending user action", "INFO run queued state request", "INFO idle filler",
        "INFO [idle] look at cursor", "INFO [idle] cursor lingered", "INFO [idle] stand_sit"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.starts_with(stage); }))
        << "never reached: " << stage;
  }
}

}  // namespace
}  // namespace KivoTest
