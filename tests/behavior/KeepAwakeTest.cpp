/*
 * Tests how KeepAwake switches a power inhibitor on and off without waiting for it. A request goes
 * to a worker loop, where the inhibitor is called, and the answer comes back as a post on the main
 * loop; only there do active(), the identifier and the log change. Most tests run both loops by
 * hand, so they can stop between the two steps and look at the state in the middle. The last test
 * puts a real thread behind the worker to show that the caller is not blocked.
 */
#include <cerrno>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/behavior/ThreadedLoop.h"
#include "tests/support/behavior/FakePowerInhibitor.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/model/LogRecorder.h"

namespace KivoApp {
namespace {

using KivoTest::FakePowerInhibitor;
using KivoTest::LogRecorder;
using KivoTest::ManualLoop;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The inhibitor answers on `worker` only when the test runs it, and the answer reaches `loop`
// only when the test runs that: an inhibitor as late as the test likes.
class KeepAwakeOverFake : public ::testing::Test {
 protected:
  // The worker goes first because its run is what posts the answer that the main loop then
  // delivers. In the other order the answer would stay queued.
  void answer() {
    worker.runPending();
    loop.runPending();
  }

  LogRecorder recorder;
  ManualLoop loop;
  ManualLoop worker;
  std::unique_ptr<FakePowerInhibitor> owned = std::make_unique<FakePowerInhibitor>();
  // Bound before `owned` is moved from. Moving the pointer leaves the fake where it is, so the
  // reference still reaches it once keepAwake has taken over.
  FakePowerInhibitor& inhibitor = *owned;
  // Declared last, so it is destroyed first, while the recorder and both loops it was given still
  // exist.
  KeepAwake keepAwake{recorder.log(), loop, worker, std::move(owned)};
};

TEST_F(KeepAwakeOverFake, StartsReleased) {
  EXPECT_FALSE(keepAwake.active());
  EXPECT_EQ(keepAwake.assertionID(), 0u);
}

// Stops between the worker and the main loop in both directions: the inhibitor has already acted
// while active() still shows the old state. The 7 is the identifier the fake gives when a test
// sets none.
TEST_F(KeepAwakeOverFake, ActiveChangesWhenTheAnswerArrives) {
  keepAwake.setActive(true, KeepAwake::kReason);
  worker.runPending();
  EXPECT_THAT(inhibitor.takenReasons, ElementsAre("Kivo keep awake (prevent idle sleep)"));
  EXPECT_FALSE(keepAwake.active()) << "taken, but the main loop has not heard it yet";
  EXPECT_THAT(recorder.messages(), IsEmpty());
  loop.runPending();
  EXPECT_TRUE(keepAwake.active());
  EXPECT_EQ(keepAwake.assertionID(), 7u);
  EXPECT_THAT(recorder.messages(), ElementsAre("INFO keep awake enabled (assertion id=7)"));

  keepAwake.setActive(false, KeepAwake::kReason);
  worker.runPending();
  EXPECT_THAT(inhibitor.releasedIDs, ElementsAre(7u));
  EXPECT_TRUE(keepAwake.active());
  loop.runPending();
  EXPECT_FALSE(keepAwake.active());
  EXPECT_EQ(keepAwake.assertionID(), 0u);
}

TEST_F(KeepAwakeOverFake, ALateRefusalLeavesItReleased) {
  inhibitor.takeCode = -EACCES;
  keepAwake.setActive(true, KeepAwake::kReason);
  // Runs only the main loop. The request is still waiting on the worker, so there is neither a log
  // line nor a state change to see.
  loop.runPending();
  EXPECT_THAT(recorder.messages(), IsEmpty()) << "nothing is known before the inhibitor answers";
  answer();
  EXPECT_FALSE(keepAwake.active());
  // The code is the negated errno value, and EACCES is 13 on Linux.
  EXPECT_THAT(recorder.messages(), ElementsAre("ERROR keep awake assertion failed (IOReturn=-13)"));
}

TEST_F(KeepAwakeOverFake, PassesTheReasonAndReleasesTheHeldIdentifier) {
  // Differs from the fake's usual 7, so a release with a fixed or default identifier would not
  // pass.
  inhibitor.nextAssertionID = 41;
  keepAwake.setActive(true, KeepAwake::kReason);
  answer();
  inhibitor.nextAssertionID = 99;  // a later take would get another id; release uses the held one
  keepAwake.setActive(false, KeepAwake::kReason);
  answer();
  EXPECT_THAT(inhibitor.takenReasons, ElementsAre("Kivo keep awake (prevent idle sleep)"));
  EXPECT_THAT(inhibitor.releasedIDs, ElementsAre(41u));
}

// The object dies between the worker's run and the main loop's, with its answer already queued on
// a loop that outlives it. Running that answer must neither touch the dead object nor log.
TEST_F(KeepAwakeOverFake, AnswersArrivingAfterItIsGoneAreDropped) {
  {
    auto taking = std::make_unique<FakePowerInhibitor>();
    FakePowerInhibitor& inhibitorOfGone = *taking;
    KeepAwake gone(recorder.log(), loop, worker, std::move(taking));
    gone.setActive(true, KeepAwake::kReason);
    worker.runPending();
    // Read inside the block, because the fake belongs to `gone` and the reference is not to be
    // used after it.
    EXPECT_EQ(inhibitorOfGone.takenReasons.size(), 1u) << "the answer is on its way";
  }
  loop.runPending();
  EXPECT_THAT(recorder.messages(), IsEmpty());
}

// What the fake inhibitor answers.
struct Script {
  // Zero is success and a negative errno value a failure, for both codes.
  int takeCode;
  uint32_t assertionID;
  int releaseCode;
};

// What the inhibitor saw and where keep-awake ends up.
struct Outcome {
  std::size_t takes;
  // The identifiers released, in order; a release that failed is listed too.
  std::vector<uint32_t> releases;
  bool active;
};

// Each case runs twice: every switch answered before the next one, and every answer arriving
// only after the last switch. Both must end alike.
TEST(KeepAwake, SwitchingFollowsTheNoOpRulesHoweverLateTheAnswers) {
  const std::string enabled7 = "INFO keep awake enabled (assertion id=7)";
  const std::string disabled0 = "INFO keep awake disabled (release IOReturn=0)";
  // The lines column holds the whole log in order. For "on, off, on" that is enabled, disabled,
  // enabled, with two takes and one release of 7, since the last take is still held. UINT32_MAX
  // would print as -1 if the identifier were treated as signed.
  const struct {
    const char* scenario;
    Script script;
    std::vector<bool> switches;
    std::vector<std::string> lines;
    Outcome outcome;
  } cases[] = {
      {"on", {0, 7, 0}, {true}, {enabled7}, {1, {}, true}},
      {"on twice takes one assertion", {0, 7, 0}, {true, true}, {enabled7}, {1, {}, true}},
      {"off twice releases once",
       {0, 7, 0},
       {true, false, false},
       {enabled7, disabled0},
       {1, {7}, false}},
      {"off when never on makes no call", {0, 7, 0}, {false}, {}, {0, {}, false}},
      {"on, off, on ends on",
       {0, 7, 0},
       {true, false, true},
       {enabled7, disabled0, enabled7},
       {2, {7}, true}},
      {"on, off, on, off ends off",
       {0, 7, 0},
       {true, false, true, false},
       {enabled7, disabled0, enabled7, disabled0},
       {2, {7, 7}, false}},
      {"refused assertion stays released and off does nothing",
       {-EACCES, 0, 0},
       {true, false},
       {"ERROR keep awake assertion failed (IOReturn=-13)"},
       {1, {}, false}},
      {"refused assertion is tried again at the next switch-on",
       {-ENOENT, 0, 0},
       {true, true},
       {"ERROR keep awake assertion failed (IOReturn=-2)",
        "ERROR keep awake assertion failed (IOReturn=-2)"},
       {2, {}, false}},
      {"failed release still counts as released",
       {0, 7, -EBADF},
       {true, false},
       {enabled7, "INFO keep awake disabled (release IOReturn=-9)"},
       {1, {7}, false}},
      {"identifier prints unsigned",
       {0, UINT32_MAX, 0},
       {true},
       {"INFO keep awake enabled (assertion id=4294967295)"},
       {1, {}, true}},
  };
  for (const auto& c : cases) {
    // In the late run active() is still false at each switch, so it cannot tell whether a switch
    // is a no-op. "On twice" must take once when the first take succeeds, yet twice when it is
    // refused, and that is known only after the inhibitor has answered.
    for (const bool answeredAtOnce : {true, false}) {
      SCOPED_TRACE(std::string(c.scenario) + (answeredAtOnce ? ", answered at once" : ", late"));
      LogRecorder recorder;
      ManualLoop loop;
      ManualLoop worker;
      auto fake = std::make_unique<FakePowerInhibitor>();
      fake->takeCode = c.script.takeCode;
      fake->nextAssertionID = c.script.assertionID;
      fake->releaseCode = c.script.releaseCode;
      FakePowerInhibitor& inhibitor = *fake;
      KeepAwake keepAwake(recorder.log(), loop, worker, std::move(fake));

      for (const bool on : c.switches) {
        keepAwake.setActive(on, KeepAwake::kReason);
        if (answeredAtOnce) {
          worker.runPending();
          loop.runPending();
        }
      }
      // One pass of each loop must settle all that is queued. A decision put off until the main
      // loop heard an answer would need another worker pass, and the late run would come up short.
      worker.runPending();
      loop.runPending();

      EXPECT_THAT(recorder.messages(), ElementsAreArray(c.lines));
      EXPECT_EQ(inhibitor.takenReasons.size(), c.outcome.takes);
      EXPECT_THAT(inhibitor.releasedIDs, ElementsAreArray(c.outcome.releases));
      EXPECT_EQ(keepAwake.active(), c.outcome.active);
      // The identifier is 0 whenever nothing is held, also after a failed release.
      EXPECT_EQ(keepAwake.assertionID(), c.outcome.active ? c.script.assertionID : 0u);
    }
  }
}

// An inhibitor that answers only when the test opens its gate, as a slow logind does.
class GatedPowerInhibitor final : public PowerInhibitor {
 public:
  explicit GatedPowerInhibitor(std::shared_future<void> gate) : gate_(std::move(gate)) {}
  Assertion take(const std::string&) override {
    // Blocks the thread that calls take(), which is why this inhibitor needs a worker with a
    // thread of its own; on a ManualLoop it would block the test itself.
    gate_.wait();
    return {.code = 0, .assertionID = 3};
  }
  // Not gated, so a release never waits for the test.
  int release(uint32_t) override { return 0; }

 private:
  std::shared_future<void> gate_;
};

TEST(KeepAwakeOnAWorkerThread, SwitchingReturnsWhileTheInhibitorIsStillAnswering) {
  LogRecorder recorder;
  ManualLoop loop;
  std::promise<void> open;
  ThreadedLoop worker;
  // get_future() may be called only once per promise; share() makes the copyable future that the
  // inhibitor keeps.
  KeepAwake keepAwake(recorder.log(), loop, worker,
                      std::make_unique<GatedPowerInhibitor>(open.get_future().share()));

  keepAwake.setActive(true, KeepAwake::kReason);  // would never return if it waited for take()
  loop.runPending();
  // No race with the worker: the gate is still closed, so no answer can have been posted yet.
  EXPECT_FALSE(keepAwake.active());

  open.set_value();
  ASSERT_TRUE(worker.runSync([] {}));  // the worker has finished the take and posted its answer
  // The main loop is still run by hand, so the posted answer takes effect only here.
  loop.runPending();
  EXPECT_TRUE(keepAwake.active());
  EXPECT_THAT(recorder.messages(), ElementsAre("INFO keep awake enabled (assertion id=3)"));
}

}  // namespace
}  // namespace KivoApp
