#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/behavior/KeepAwake.h"
#include "tests/support/behavior/FakePowerInhibitor.h"
#include "tests/support/model/LogRecorder.h"

namespace KivoApp {
namespace {

using KivoTest::FakePowerInhibitor;
using KivoTest::LogRecorder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class KeepAwakeOverFake : public ::testing::Test {
 protected:
  LogRecorder recorder;
  std::unique_ptr<FakePowerInhibitor> owned = std::make_unique<FakePowerInhibitor>();
  FakePowerInhibitor& inhibitor = *owned;
  KeepAwake keepAwake{recorder.log(), std::move(owned)};
};

TEST_F(KeepAwakeOverFake, StartsReleased) {
  EXPECT_FALSE(keepAwake.active());
  EXPECT_EQ(keepAwake.assertionID(), 0u);
}

// What the fake inhibitor answers.
struct Script {
  int takeCode;
  uint32_t assertionID;
  int releaseCode;
};

// What the inhibitor saw and where keep-awake ends up.
struct Outcome {
  std::size_t takes;
  std::vector<uint32_t> releases;
  bool active;
};

TEST(KeepAwake, SwitchingFollowsTheNoOpRules) {
  const std::string enabled7 = "INFO keep awake enabled (assertion id=7)";
  const std::string disabled0 = "INFO keep awake disabled (release IOReturn=0)";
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
    SCOPED_TRACE(c.scenario);
    LogRecorder recorder;
    auto fake = std::make_unique<FakePowerInhibitor>();
    fake->takeCode = c.script.takeCode;
    fake->nextAssertionID = c.script.assertionID;
    fake->releaseCode = c.script.releaseCode;
    FakePowerInhibitor& inhibitor = *fake;
    KeepAwake keepAwake(recorder.log(), std::move(fake));

    for (bool on : c.switches) {
      keepAwake.setActive(on, KeepAwake::kReason);
    }

    EXPECT_THAT(recorder.messages(), ElementsAreArray(c.lines));
    EXPECT_EQ(inhibitor.takenReasons.size(), c.outcome.takes);
    EXPECT_THAT(inhibitor.releasedIDs, ElementsAreArray(c.outcome.releases));
    EXPECT_EQ(keepAwake.active(), c.outcome.active);
    EXPECT_EQ(keepAwake.assertionID(), c.outcome.active ? c.script.assertionID : 0u);
  }
}

TEST_F(KeepAwakeOverFake, PassesTheReasonAndReleasesTheHeldIdentifier) {
  inhibitor.nextAssertionID = 41;
  keepAwake.setActive(true, KeepAwake::kReason);
  inhibitor.nextAssertionID = 99;  // a later take would get another id; release uses the held one
  keepAwake.setActive(false, KeepAwake::kReason);
  EXPECT_THAT(inhibitor.takenReasons, ElementsAre("Kivo keep awake (prevent idle sleep)"));
  EXPECT_THAT(inhibitor.releasedIDs, ElementsAre(41u));
}

TEST_F(KeepAwakeOverFake, CanBeSwitchedOnAgainAfterARelease) {
  keepAwake.setActive(true, KeepAwake::kReason);
  keepAwake.setActive(false, KeepAwake::kReason);
  inhibitor.nextAssertionID = 8;
  keepAwake.setActive(true, KeepAwake::kReason);
  EXPECT_TRUE(keepAwake.active());
  EXPECT_EQ(keepAwake.assertionID(), 8u);
  EXPECT_THAT(recorder.messages(), ElementsAre("INFO keep awake enabled (assertion id=7)",
                                               "INFO keep awake disabled (release IOReturn=0)",
                                               "INFO keep awake enabled (assertion id=8)"));
}

}  // namespace
}  // namespace KivoApp
