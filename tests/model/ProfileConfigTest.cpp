/*
 * Checks how ProfileConfig turns optional settings into usable values through its accessors. An
 * absent value gives a built-in default, and a present one is normally passed through as it is,
 * even when negative or reversed. The exceptions tested here are the activity factor and the
 * session counts, which have a lower bound, and the lists, where an empty one counts as absent.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/model/ProfileConfig.h"

namespace KivoApp {
namespace {

using ::testing::ElementsAre;
using Names = std::vector<std::string>;

// Callers see these numbers whenever a profile leaves a key out, so changing a default changes
// every such profile.
TEST(ProfileConfig, AccessorsGiveTheirDefaultsWhenKeysAreAbsent) {
  const ProfileConfig p;
  EXPECT_EQ(p.activityFactor(), 1);
  EXPECT_EQ(p.neutralGap(), 0.5);
  EXPECT_EQ(p.awayForceAfterSec(), 30);
  EXPECT_EQ(p.awayRestAfterSec(), 60);
  EXPECT_EQ(p.awayRestHoldSec(), 10);
  EXPECT_EQ(p.awaySleepAfterSec(), 180);
  EXPECT_EQ(p.idleCadence(), (RangeDef{.min = 1, .max = 3}));
  EXPECT_EQ(p.idleLoopW(), 8);
  EXPECT_THAT(p.idleLoopList(), ElementsAre("idleloop"));
  EXPECT_EQ(p.lookCadence(), (RangeDef{.min = 3, .max = 8}));
  EXPECT_EQ(p.reactNear(), 180);
  EXPECT_EQ(p.reactDwellSec(), 1.8);
  EXPECT_EQ(p.reactCadence(), (RangeDef{.min = 6, .max = 12}));
  EXPECT_EQ(p.longThresholdSec(), 6);
  EXPECT_EQ(p.longW(), 0.35);
  EXPECT_EQ(p.mediumW(), 1.0);
  EXPECT_THAT(p.playActionList(),
              ElementsAre("happy1", "happy2", "ballplay", "batball", "playalone", "butterflyplay1",
                          "rollover", "sniffscratch", "jump", "scratchear", "lazystretch2",
                          "headpat", "tailstretch", "heart", "stretchyawn", "groom", "lickpit"));
  EXPECT_EQ(p.playN(), 10);
  EXPECT_EQ(p.playGapSec(), 0.35);
  EXPECT_THAT(p.fishVariantList(), ElementsAre("fish1", "fish2", "fish3", "fish4", "fish5"));
  EXPECT_EQ(p.fishN(), 3);
  EXPECT_EQ(p.fishPerActionSec(), 10);
}

// Zero and negative values are kept and not mistaken for absent ones, and a range with min 9 and
// max 1 is not put in order. Code that uses these accessors has to cope with such values itself.
TEST(ProfileConfig, PresentValuesPassThroughUnclamped) {
  ProfileConfig q;
  q.actionGap = -1;
  q.playGap = 0;
  q.awayForceActionAfter = -2;
  q.awayRestAfter = 0;
  q.awayRestSeconds = 3;
  q.awaySleepAfter = 4;
  q.idleActionEvery = RangeDef{.min = 9, .max = 1};
  q.idleLoopWeight = -8;
  q.lookAtCursorEvery = RangeDef{.min = 0, .max = 0};
  q.reactNearRadius = 0;
  q.reactDwellSeconds = -1.5;
  q.reactEvery = RangeDef{.min = 12, .max = 6};
  q.longActionThreshold = 0;
  q.longActionWeight = 5;
  q.mediumActionWeight = 0;
  q.fishPerActionSeconds = -10;
  EXPECT_EQ(q.neutralGap(), -1);
  EXPECT_EQ(q.playGapSec(), 0);
  EXPECT_EQ(q.awayForceAfterSec(), -2);
  EXPECT_EQ(q.awayRestAfterSec(), 0);
  EXPECT_EQ(q.awayRestHoldSec(), 3);
  EXPECT_EQ(q.awaySleepAfterSec(), 4);
  EXPECT_EQ(q.idleCadence(), (RangeDef{.min = 9, .max = 1}));
  EXPECT_EQ(q.idleLoopW(), -8);
  EXPECT_EQ(q.lookCadence(), (RangeDef{.min = 0, .max = 0}));
  EXPECT_EQ(q.reactNear(), 0);
  EXPECT_EQ(q.reactDwellSec(), -1.5);
  EXPECT_EQ(q.reactCadence(), (RangeDef{.min = 12, .max = 6}));
  EXPECT_EQ(q.longThresholdSec(), 0);
  EXPECT_EQ(q.longW(), 5);
  EXPECT_EQ(q.mediumW(), 0);
  EXPECT_EQ(q.fishPerActionSec(), -10);
}

TEST(ProfileConfig, ActivityFactorIsAtLeastOneTenth) {
  const struct {
    double activity;
    // 0.05 is raised to 0.1, 0.1 is kept, and 2 passes through because there is no upper bound in
    // the cases tested.
    double factor;
  } cases[] = {{0, 0.1}, {-3, 0.1}, {0.05, 0.1}, {0.1, 0.1}, {2, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(ProfileConfig{.activity = c.activity}.activityFactor(), c.factor) << c.activity;
  }
}

// The bound applies to given counts, while an absent count gives the default: 0 becomes 1 but
// nullopt gives 10 plays and 3 fish. INT64_MIN covers a bound computed by negating the count,
// which would overflow.
TEST(ProfileConfig, SessionCountsAreAtLeastOne) {
  const struct {
    std::optional<int64_t> count;
    int64_t playN;
    int64_t fishN;
  } cases[] = {{std::nullopt, 10, 3}, {0, 1, 1}, {-5, 1, 1}, {1, 1, 1}, {4, 4, 4},
               {INT64_MIN, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ProfileConfig{.playCount = c.count}.playN(), c.playN);
    EXPECT_EQ(ProfileConfig{.fishCount = c.count}.fishN(), c.fishN);
  }
}

// A non-empty list of loops wins, then the filler's action, then "idleloop". An empty list falls
// through to the next choice, but a filler with an empty action does not: it is returned as it
// stands. Blank and repeated loop names are kept too.
TEST(ProfileConfig, IdleLoopListPrefersLoopsThenFillerThenIdleloop) {
  const CadenceDef filler{.action = "swayidle", .everyMin = 1, .everyMax = 3};
  const CadenceDef emptyFiller{.action = "", .everyMin = 1, .everyMax = 3};
  const struct {
    std::optional<Names> loops;
    std::optional<CadenceDef> filler;
    Names expected;
  } cases[] = {
      {std::nullopt, std::nullopt, {"idleloop"}},
      {Names{}, std::nullopt, {"idleloop"}},
      {Names{}, filler, {"swayidle"}},
      {std::nullopt, filler, {"swayidle"}},
      {std::nullopt, emptyFiller, {""}},
      {Names{"a"}, filler, {"a"}},
      {Names{"a", "", "a"}, std::nullopt, {"a", "", "a"}},
  };
  for (const auto& c : cases) {
    const ProfileConfig p{.idleFiller = c.filler, .idleLoops = c.loops};
    EXPECT_EQ(p.idleLoopList(), c.expected);
  }
}

// An empty list would leave nothing to pick from, so it gives the built-in names. A list with
// entries replaces them entirely and keeps duplicates, which makes "jump", "jump" two entries.
TEST(ProfileConfig, EmptyPlayAndFishListsGiveTheBuiltInLists) {
  const ProfileConfig empty{.playActions = Names{}, .fishVariants = Names{}};
  EXPECT_EQ(empty.playActionList().size(), 17u);
  EXPECT_THAT(empty.fishVariantList(), ElementsAre("fish1", "fish2", "fish3", "fish4", "fish5"));
  const ProfileConfig own{.playActions = Names{"jump", "jump"}, .fishVariants = Names{"fish9"}};
  EXPECT_THAT(own.playActionList(), ElementsAre("jump", "jump"));
  EXPECT_THAT(own.fishVariantList(), ElementsAre("fish9"));
}

}  // namespace
}  // namespace KivoApp
