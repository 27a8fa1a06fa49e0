/*
 * Checks how a sequence runner shows clips one after another, waits between them and reports
 * completion, all on virtual time that moves only when a test advances the loop. The fixture hands
 * the runner a loop wrapper that records requested delays, and a sprite library that supplies clip
 * durations. Handlers made by the fixture write each shown clip and completion into one event list
 * with its time, so a single comparison checks order, timing and the absence of extra calls. Tests
 * start a sequence, advance the loop, then compare the events, the running state and the timers
 * still pending.
 */
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/behavior/SequenceRunner.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace KivoApp {
namespace {

using KivoTest::ManualLoop;
using KivoTest::SpriteSetFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The test's loop, seen through a wrapper that notes the delay of every timer the runner asks
// for, so a test can see which waits it asks for and how long they are.
class DelayLog final : public MainLoop {
 public:
  explicit DelayLog(ManualLoop& inner) : inner_(inner) {}
  void post(std::function<void()> task) override { inner_.post(std::move(task)); }
  [[nodiscard]] Timer after(double seconds, std::function<void()> task) override {
    delays.push_back(seconds);
    // The inner loop does the real scheduling, so its pending-timer count and virtual clock also
    // cover what the runner asks for through this wrapper.
    return inner_.after(seconds, std::move(task));
  }
  Clock::time_point now() const override { return inner_.now(); }

  std::vector<double> delays;

 private:
  // Not owned: the wrapped loop must outlive this object, which is why the fixture declares its
  // loop first.
  ManualLoop& inner_;
};

// Clips of the fixture sprite set: "half" lasts 0.5 s, "tiny" 0.1 s, "sticky" is sticky;
// "unknown" is not catalogued (1 s).
class SequenceRunnerTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, not in the order written here: the library needs
  // the sprite set and the log recorder, and the runner needs the wrapper and the library. Moving
  // a declaration below one that depends on it would hand over an object not yet constructed.
  SequenceRunnerTest()
      : sprites({{.name = "half", .seconds = 0.5},
                 {.name = "tiny", .seconds = 0.1},
                 {.name = "sticky", .seconds = 0.5, .sticky = true},
                 {.name = "next", .seconds = 0.5}}),
        library(sprites.location(), recorder.log()),
        runner(spy, library) {}

  // Starts the event times afresh, well after whatever ran before.
  void restart() {
    // Advancing first lets leftover timers fire before the events are cleared, so their notes
    // cannot leak into the next case. A held clip has no timer and stays held until the next start
    // replaces it.
    loop.advance(100);
    begin = loop.now();
    events.clear();
    spy.delays.clear();
  }

  // "<what>@<virtual seconds since the test began, two decimals>"
  void note(const std::string& what) {
    std::ostringstream text;
    text << what << "@" << std::fixed << std::setprecision(2)
         << std::chrono::duration<double>(loop.now() - begin).count();
    events.push_back(text.str());
  }
  SequenceRunner::ClipHandler shows() {
    return [this](const std::string& clip) { note(clip); };
  }
  SequenceRunner::CompletionHandler completes(const std::string& name = "done") {
    return [this, name] {
      note(name);
      // Sampled inside the completion, since a check made after the loop returns could not tell
      // whether the runner had already stopped when it called the handler.
      runningInCompletion = runner.isRunning();
    };
  }

  ManualLoop loop;
  DelayLog spy{loop};
  MainLoop::Clock::time_point begin = loop.now();
  KivoTest::LogRecorder recorder;
  SpriteSetFixture sprites;
  SpriteLibrary library;
  SequenceRunner runner;
  std::vector<std::string> events;
  // Starts as true so that a test expecting false also fails if the completion never ran.
  bool runningInCompletion = true;
};

TEST_F(SequenceRunnerTest, FirstClipComesAfterStartReturnsAndCompletionAfterItsDuration) {
  runner.start({{.clip = "half"}}, shows(), completes());
  EXPECT_THAT(events, IsEmpty());
  EXPECT_TRUE(runner.isRunning());

  loop.runPending();
  EXPECT_THAT(events, ElementsAre("half@0.00"));
  loop.advance(0.49);
  EXPECT_THAT(events, ElementsAre("half@0.00"));
  loop.advance(0.01);

  EXPECT_THAT(events, ElementsAre("half@0.00", "done@0.50"));
  EXPECT_FALSE(runningInCompletion);
  EXPECT_FALSE(runner.isRunning());
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(SequenceRunnerTest, StepTimeIsPauseThenHoldOrDurationThenPostPause) {
  // Each time is when the second clip appears, which is the first step's whole length: a pause of
  // 1, the 0.5 duration and a post-pause of 2 give 3.50. The 0.2 s minimum applies to a clip's own
  // duration but not to an explicit hold, so 0.05 stands. Negative, NaN and infinite pauses count
  // as zero, and such a hold falls back to the duration.
  const struct {
    const char* what;
    SequenceStep step;
    const char* nextAt;
  } cases[] = {
      {"duration", {.clip = "half"}, "next@0.50"},
      {"short clip raised to 0.2 s", {.clip = "tiny"}, "next@0.20"},
      {"uncatalogued clip lasts 1 s", {.clip = "unknown"}, "next@1.00"},
      {"hold below 0.2 s", {.clip = "half", .hold = 0.05}, "next@0.05"},
      {"hold over the duration", {.clip = "tiny", .hold = 3}, "next@3.00"},
      {"pause and post-pause", {.clip = "half", .pause = 1, .postPause = 2}, "next@3.50"},
      {"negative waits", {.clip = "half", .pause = -1, .postPause = -2, .hold = -3}, "next@0.50"},
      {"NaN waits", {.clip = "half", .pause = kNaN, .postPause = kNaN, .hold = kNaN}, "next@0.50"},
      {"infinite waits",
       {.clip = "half", .pause = kInfinity, .postPause = kInfinity, .hold = kInfinity},
       "next@0.50"},
  };
  for (const auto& c : cases) {
    restart();
    runner.start({c.step, {.clip = "next"}}, shows(), completes());
    // Longer than the slowest case, which ends at 3.5 + 0.5 = 4 s, so three events are expected:
    // the clip, "next" and "done".
    loop.advance(10);
    ASSERT_EQ(events.size(), 3u) << c.what;
    EXPECT_EQ(events[1], c.nextAt) << c.what;
    EXPECT_EQ(loop.pendingTimers(), 0u) << c.what;
    // The right event times alone would not show that a NaN, infinite or negative wait was kept
    // away from the loop.
    for (const double delay : spy.delays) {
      EXPECT_TRUE(std::isfinite(delay) && delay >= 0) << c.what << ": timer of " << delay;
    }
  }
}

TEST_F(SequenceRunnerTest, PersistentStepHoldsItsClipUntilCancelled) {
  runner.start({{.clip = "half"},
                {.clip = "tiny", .persist = true, .pause = 1, .postPause = 2},
                {.clip = "next"}},
               shows(), completes());
  // The persistent step's own pause and post-pause start no timer, and the clip after it is never
  // reached, even after an hour.
  loop.advance(3600);

  EXPECT_THAT(events, ElementsAre("half@0.00", "tiny@0.50"));
  EXPECT_TRUE(runner.isRunning());
  EXPECT_EQ(loop.pendingTimers(), 0u) << "a held step waits without a timer";

  runner.cancel();
  EXPECT_FALSE(runner.isRunning());
  EXPECT_EQ(loop.pendingTimers(), 0u);
  loop.advance(3600);
  EXPECT_THAT(events, ElementsAre("half@0.00", "tiny@0.50"));
}

TEST_F(SequenceRunnerTest, HeldClipsWakeNothingWhileTheyHold) {
  runner.start({{.clip = "half", .persist = true}}, shows(), completes());
  loop.advance(60);
  // The single zero delay is the turn that shows the first clip after start returns; holding it
  // asks for nothing more.
  EXPECT_THAT(spy.delays, ElementsAre(0)) << "only the first step's turn of the loop";

  restart();
  runner.startSingle("sticky", shows(), completes());
  loop.advance(60);
  // A single clip is shown inside the call, so unlike a sequence it does not even need the
  // zero-delay turn.
  EXPECT_THAT(spy.delays, ElementsAre());
  EXPECT_TRUE(runner.isRunning());
}

TEST_F(SequenceRunnerTest, CancelDuringAnyWaitEndsTheSequenceSilently) {
  // half: shown at 0, pause until 1, hold until 1.5, post-pause until 2.5, then "next".
  const double cancelAt[] = {0.0, 0.5, 1.2, 2.0};
  for (const double at : cancelAt) {
    ManualLoop fresh;
    SequenceRunner local(fresh, library);
    int clips = 0;
    bool completed = false;
    local.start(
        {{.clip = "half", .pause = 1, .postPause = 1}, {.clip = "next"}},
        [&](const std::string&) { ++clips; }, [&] { completed = true; });
    // At 0 the loop is not run at all, so the cancel comes before the first clip's turn and no
    // clip may show.
    if (at > 0) {
      fresh.advance(at);
    }
    const int clipsBeforeCancel = clips;
    local.cancel();
    EXPECT_FALSE(local.isRunning()) << "cancel at " << at;
    fresh.advance(60);
    EXPECT_EQ(clips, clipsBeforeCancel) << "cancel at " << at;
    EXPECT_EQ(clips, at > 0 ? 1 : 0) << "cancel at " << at;
    EXPECT_FALSE(completed) << "cancel at " << at;
    EXPECT_EQ(fresh.pendingTimers(), 0u) << "cancel at " << at;
  }
}

TEST_F(SequenceRunnerTest, ReplacedSequenceNeverCompletesEvenWhenDueAtTheSameInstant) {
  // Scheduled before the first sequence's wait, so it runs first at 0.5 s, the very instant
  // at which that wait also falls due.
  Timer replace =
      loop.after(0.5, [&] { runner.start({{.clip = "next"}}, shows(), completes("second done")); });
  // The replacement at 0.5 s shows "next" at once and completes 0.5 s later, at 1.00. The first
  // sequence's wait, due at that same instant, must neither complete it nor disturb the new one.
  runner.start({{.clip = "half"}}, shows(), completes("first done"));

  loop.advance(5);

  EXPECT_THAT(events, ElementsAre("half@0.00", "next@0.50", "second done@1.00"));
}

TEST_F(SequenceRunnerTest, EmptyListCancelsTheRunningOneAndCompletesAtOnce) {
  runner.start({{.clip = "half"}}, shows(), completes("first done"));
  // The first sequence's opening turn has not run yet, so "half" never shows. With no step to wait
  // for, the completion runs inside this call, before the loop moves.
  runner.start({}, shows(), completes("empty done"));

  EXPECT_THAT(events, ElementsAre("empty done@0.00"));
  EXPECT_FALSE(runner.isRunning());
  loop.advance(5);
  EXPECT_THAT(events, ElementsAre("empty done@0.00"));
}

TEST_F(SequenceRunnerTest, CompletionMayStartTheNextSequence) {
  runner.start({{.clip = "half"}}, shows(), [&] {
    note("first done");
    runner.start({{.clip = "tiny"}}, shows(), completes("second done"));
  });
  loop.advance(0.5);
  // The finished sequence must clear its state before calling the completion; clearing it
  // afterwards would wipe out the one just started there. The second ends at 0.5 + 0.2 = 0.70, as
  // "tiny" is raised to the minimum.
  EXPECT_TRUE(runner.isRunning());
  loop.advance(5);

  EXPECT_THAT(events, ElementsAre("half@0.00", "first done@0.50", "tiny@0.50", "second done@0.70"));
  EXPECT_FALSE(runner.isRunning());
}

TEST_F(SequenceRunnerTest, HandlerThatCancelsStopsTheSequenceAtOnce) {
  runner.start(
      {{.clip = "half"}, {.clip = "next"}},
      [&](const std::string& clip) {
        note(clip);
        // Cancelling from inside the clip handler means the runner must notice on return and not
        // set up the wait for a sequence that is already gone.
        runner.cancel();
      },
      completes());
  loop.advance(5);

  EXPECT_THAT(events, ElementsAre("half@0.00"));
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(SequenceRunnerTest, SingleClipShowsInsideTheCallAndCompletesAfterItsDuration) {
  const struct {
    const char* clip;
    const char* doneAt;
  } cases[] = {{"half", "done@0.50"}, {"tiny", "done@0.20"}, {"unknown", "done@1.00"}};
  // Single clips follow the same duration rules as sequence steps: 0.1 s is raised to 0.2 s, and
  // an uncatalogued clip lasts 1 s.
  for (const auto& c : cases) {
    restart();
    runner.startSingle(c.clip, shows(), completes());
    EXPECT_THAT(events, ElementsAre(std::string(c.clip) + "@0.00")) << c.clip;
    loop.advance(5);
    EXPECT_THAT(events, ElementsAre(std::string(c.clip) + "@0.00", c.doneAt)) << c.clip;
    EXPECT_FALSE(runningInCompletion) << c.clip;
  }
}

TEST_F(SequenceRunnerTest, SingleClipWithoutHandlerOnlyCompletes) {
  runner.startSingle("half", nullptr, completes());
  loop.advance(5);
  EXPECT_THAT(events, ElementsAre("done@0.50"));
}

TEST_F(SequenceRunnerTest, StickySingleClipHoldsUntilReplaced) {
  runner.startSingle("sticky", shows(), completes("sticky done"));
  loop.advance(3600);
  EXPECT_THAT(events, ElementsAre("sticky@0.00"));
  EXPECT_TRUE(runner.isRunning());
  EXPECT_EQ(loop.pendingTimers(), 0u);

  // Replacing the held clip drops its completion, so "sticky done" never appears; the new clip
  // starts at 3600 and ends at 3600.50.
  runner.startSingle("half", shows(), completes());
  loop.advance(5);
  EXPECT_THAT(events, ElementsAre("sticky@0.00", "half@3600.00", "done@3600.50"));
}

TEST_F(SequenceRunnerTest, SingleClipReplacesWhatItsOwnHandlerStarted) {
  runner.startSingle(
      "half",
      [&](const std::string& clip) {
        note(clip);
        // This inner sequence waits for a turn of the loop to show "next". The outer call takes
        // over again once the handler returns, so neither "next" nor "inner done" appears.
        runner.start({{.clip = "next"}}, shows(), completes("inner done"));
      },
      completes());
  loop.advance(5);

  EXPECT_THAT(events, ElementsAre("half@0.00", "done@0.50"));
}

TEST_F(SequenceRunnerTest, DestroyingTheRunnerCancelsItsSequence) {
  auto local = std::make_unique<SequenceRunner>(loop, library);
  local->start({{.clip = "half", .persist = true}}, shows(), completes());
  // Shows the clip first, so the runner is destroyed while holding it; its completion must stay
  // silent afterwards.
  loop.runPending();
  local.reset();

  EXPECT_EQ(loop.pendingTimers(), 0u);
  loop.advance(5);
  EXPECT_THAT(events, ElementsAre("half@0.00"));
}

}  // namespace
}  // namespace KivoApp
