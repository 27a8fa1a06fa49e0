// A day in the life of the engine with the shipped behaviour file and sprite set: a night away,
// mornings and afternoons at the desk with tasks, music and coding, lunch and a meeting away,
// now and then a command, and long stretches in which nobody asks anything; the liveness checks
// of the soaks run after every tick of the shipped tick length.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "tests/behavior/EngineLivenessWatch.h"
#include "tests/support/behavior/FixedWallClock.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/behavior/SeededRandom.h"
#include "tests/support/model/LogRecorder.h"

namespace KivoTest {
namespace {

using KivoApp::BehaviorEngine;
using KivoApp::BehaviorMode;
using KivoApp::PetState;
using KivoApp::Posture;
using KivoApp::WallSide;

// Every time in this test is a count of seconds from the midnight at which ShippedDay starts its
// clock, so an event's time can be compared directly with ShippedDay::now().
constexpr double kHour = 3600;
constexpr double kDay = 24 * kHour;

// Gives seconds since midnight: at(7, 40) is 7 * 3600 + 40 * 60 = 27600.
double at(int hours, int minutes = 0) {
  return hours * kHour + minutes * 60.0;
}

// The generated set lives at <bundle folder>/kivo_KivoApp.bundle/sprites.
KivoApp::BundleLocation shippedSet() {
  // Two parent_path() steps take off "sprites" and then the bundle's own name. The macro must not
  // end in a separator, because the first step would then remove only that.
  const std::filesystem::path root = KIVO_SPRITES_DIR;
  return {.bundleFolder = root.parent_path().parent_path(), .resourcesFolder = std::nullopt};
}

// Drives one engine through virtual time. Each round is tick(), which moves the time, writes the
// inputs and ticks the engine, followed by check(), which drains the log into the liveness watch.
// Events change the engine or the user's presence between two rounds.
class ShippedDay {
 public:
  // The members are initialised in the order of their declaration, not of this list. The clock
  // starts at midnight because now_ starts at 0, so an event at 9:00 runs when the wall clock
  // shows 9:00 too.
  ShippedDay()
      : clock_(FixedWallClock::kDefaultTime - std::chrono::hours(12)),  // Monday 00:00 UTC
        sprites_(shippedSet(), resourceLog_.log()),
        loader_(shippedSet(), resourceLog_.log()),
        engine_(loop_, sprites_, loader_.load("cat"), random_, clock_, log_.log()),
        watch_(engine_, loop_, sprites_, {.stopHolds = [this] {
                 // Reads the live inputs at each call, so a task that starts at 9:00 counts from
                 // the next check on, and a change of mode needs no word to the watch.
                 return engine_.inputs.mode == BehaviorMode::doNotDisturb ||
                        engine_.inputs.hasTask || engine_.inputs.hasBubble;
               }}) {}

  BehaviorEngine& engine() { return engine_; }
  const EngineLivenessWatch& watch() const { return watch_; }
  const std::vector<std::string>& lines() const { return lines_; }
  double now() const { return now_; }
  SeededRandom& random() { return random_; }

  // The user at the desk moves the mouse now and then; away, the idle time grows.
  void setPresent(bool present) { present_ = present; }

  // One tick of the shipped length, with the inputs as a controller writes them.
  void tick() {
    // The step comes from the loaded profile, so the test follows the shipped tick length if that
    // changes.
    const double tick = engine_.config().profile.tick;
    now_ += tick;
    // Loop and wall clock move by the same step as now_, and before the engine ticks: timers that
    // fall due in this step have already run when the inputs below are derived.
    loop_.advance(tick);
    clock_.advance(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(tick)));
    // The chance grows with the tick, which makes the rate independent of its length: at a tick of
    // 0.25 s it is 0.0625, four times a second, so input comes about every 4 seconds.
    idle_ = present_ && random_.uniform(0, 1) < tick / 4 ? 0 : idle_ + tick;
    // A new cursor position comes about every 10 seconds while the user is present. Between jumps
    // the cursor rests, and during an absence it stays where it was left.
    if (present_ && random_.uniform(0, 1) < tick / 10) {
      cursorX_ = random_.uniform(-900, 900);
      cursorY_ = random_.uniform(-500, 500);
    }
    // All inputs are written before the tick that reads them, and the distance is always computed
    // from the same pair of offsets.
    engine_.inputs.systemIdleSeconds = idle_;
    engine_.inputs.cursorDX = cursorX_;
    engine_.inputs.cursorDY = cursorY_;
    engine_.inputs.cursorDist = std::hypot(cursorX_, cursorY_);
    // The order decides: a sleeping cat reports sleeping even with a task, and a task hides a
    // running animation.
    if (engine_.posture() == Posture::sleeping) {
      engine_.inputs.petState = PetState::sleeping;
    } else if (engine_.inputs.hasTask) {
      engine_.inputs.petState = PetState::busy;
    } else if (!engine_.activeAnimation().empty()) {
      engine_.inputs.petState = PetState::emoting;
    } else {
      engine_.inputs.petState = PetState::idle;
    }
    engine_.tick(tick);
  }

  // Call it once after each tick. The log is emptied every time, so the watch sees each line once,
  // while lines_ keeps the whole day for the stage checks at the end. Returns the fault's text, or
  // nothing.
  std::optional<std::string> check() {
    std::vector<std::string> fresh = log_.messages();
    log_.clear();
    lines_.insert(lines_.end(), fresh.begin(), fresh.end());
    return watch_.check(fresh);
  }

 private:
  // Keep this order: the engine is built from the members above it and the watch from the engine,
  // and destruction runs the other way round.
  ManualLoop loop_;
  FixedWallClock clock_;
  SeededRandom random_;
  // Messages from loading the sprites and the behaviour file go here, so that the watch gets only
  // the engine's lines.
  LogRecorder resourceLog_;
  LogRecorder log_;
  KivoApp::SpriteLibrary sprites_;
  KivoApp::BehaviorConfigLoader loader_;
  BehaviorEngine engine_;
  EngineLivenessWatch watch_;
  std::vector<std::string> lines_;
  double now_ = 0;
  // The day begins with the user away, so idle_ grows without a break from midnight to 7:40, which
  // is 27600 seconds.
  bool present_ = false;
  double idle_ = 0;
  double cursorX_ = 400;
  double cursorY_ = 0;
};

// What happens at a time of the day, as the controller, context awareness and the user do it.
struct Event {
  // Seconds since midnight. The event runs before the first tick that starts at or after this
  // time.
  double at;
  std::function<void(ShippedDay&)> run;
};

std::vector<Event> dayEvents() {
  // Unlike the two task actions below, this is a factory: present(true) returns the action that
  // goes into the list.
  const auto present = [](bool on) { return [on](ShippedDay& d) { d.setPresent(on); }; };
  // The flag and the request go together: hasTask makes tick() report busy and the stop predicate
  // hold, while requestWork asks for the work sequence itself.
  const auto startTask = [](ShippedDay& d) {
    d.engine().inputs.hasTask = true;
    d.engine().requestWork("phone");
  };
  const auto completeTask = [](ShippedDay& d) {
    d.engine().inputs.hasTask = false;
    d.engine().requestStopWork();
  };
  std::vector<Event> events{
      {at(7, 40), present(true)},
      {at(8, 15), [](ShippedDay& d) { d.engine().requestPlayAction("groom", false, true); }},
      {at(9, 0), startTask},
      {at(10, 30), completeTask},
      {at(10, 35),
       [](ShippedDay& d) { d.engine().requestActivitySession("music", "headphones", 15, true); }},
      {at(11, 40),
       [](ShippedDay& d) {
         d.engine().requestStopActivity();
         d.engine().playBreakActions(2);
       }},
      {at(12, 0), present(false)},
      {at(13, 5), present(true)},
      {at(13, 10), [](ShippedDay& d) { d.engine().requestPlay(); }},
      {at(13, 40), [](ShippedDay& d) { d.engine().requestFish(); }},
      {at(14, 0), startTask},
      {at(14, 20), [](ShippedDay& d) { d.engine().inputs.hasBubble = true; }},
      {at(14, 21), [](ShippedDay& d) { d.engine().inputs.hasBubble = false; }},
      {at(15, 30), completeTask},
      {at(15, 45), [](ShippedDay& d) { d.engine().requestLieRest(); }},
      {at(16, 20), [](ShippedDay& d) { d.engine().requestPlayAction("idle", false, true); }},
      {at(16, 30),
       [](ShippedDay& d) {
         // For 45 minutes the idle time grows while the stop holds, unlike lunch, where the mode
         // stays autonomous during the absence.
         d.setPresent(false);  // a meeting
         d.engine().inputs.mode = BehaviorMode::doNotDisturb;
       }},
      {at(17, 15),
       [](ShippedDay& d) {
         d.setPresent(true);
         d.engine().inputs.mode = BehaviorMode::autonomous;
       }},
      {at(17, 30), [](ShippedDay& d) { d.engine().requestHide(WallSide::left, true); }},
      {at(17, 50), [](ShippedDay& d) { d.engine().requestPlayAction("happy1", false, true); }},
      {at(18, 10), [](ShippedDay& d) { d.engine().requestSwapToSit(); }},
      {at(18, 40), [](ShippedDay& d) { d.engine().requestSwapToStand(); }},
      {at(19, 0), [](ShippedDay& d) { d.engine().requestSleep(30.0); }},
      {at(20, 0), [](ShippedDay& d) { d.engine().requestRest("tuck", std::nullopt, false); }},
      {at(20, 5), [](ShippedDay& d) { d.engine().requestWakeUp(); }},
      {at(22, 30), present(false)},
  };
  // Coding in the mornings and afternoons: timed sessions, as context awareness starts them.
  for (const double hour : {8.5, 11.0, 13.5, 16.0, 18.5, 21.0}) {
    // These are appended behind the list above, out of order: 8.5 becomes 30600, which is 8:30 and
    // lies before most of it.
    events.push_back({hour * kHour, [](ShippedDay& d) {
                        d.engine().requestActivitySession("coding", "laptop", 15, false);
                      }});
  }
  // The test walks the events with a single index, so they must be in order. std::sort does not
  // keep the order of equal times; no two events share one now, and a new event should keep to
  // that.
  std::sort(events.begin(), events.end(),
            [](const Event& a, const Event& b) { return a.at < b.at; });
  return events;
}

TEST(BehaviorEngineShippedDay, ADayWithTheShippedSetKeepsTheCatLiving) {
  ShippedDay day;
  const std::vector<Event> events = dayEvents();
  std::size_t next = 0;
  while (day.now() < kDay) {
    // Runs every event that is due, even several at once if a tick spans them, and each one only
    // once because next never goes back.
    for (; next < events.size() && events[next].at <= day.now(); ++next) {
      events[next].run(day);
    }
    day.tick();
    const std::optional<std::string> fault = day.check();
    // Stops at the first fault, since what follows a stuck state would only repeat it.
    ASSERT_FALSE(fault) << "at " << day.now() << " s: " << *fault;
  }

  // The day must have reached these stages, or the checks prove little.
  for (const char* kind : {"fish", "play", "activity"}) {
    // EXPECT instead of ASSERT, so that one run names every stage that was missed.
    EXPECT_GT(day.watch().endsSeen(kind), 0) << "no timed " << kind << " session ended";
  }
  const std::vector<std::string>& lines = day.lines();
  for (const char* stage :
       {"INFO away", "INFO input detected, wake from auto-rest", "INFO enter work sequence",
        "INFO enter system activity music", "INFO system activity coding finished",
        "INFO work break", "INFO enter rest sequence: tuck", "INFO wake from rest: sleep",
        "INFO enter wall-hide", "INFO come out from wall", "INFO idle filler plays",
        "INFO [idle] look at cursor", "INFO dequeue action"}) {
    // Compares only the start of a line, because many lines go on with times, names or distances.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.starts_with(stage); }))
        << "never reached: " << stage;
  }
}

}  // namespace
}  // namespace KivoTest
