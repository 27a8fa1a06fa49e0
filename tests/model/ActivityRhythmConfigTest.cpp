/*
 * Pins down how an activity rhythm is read and applied: texts become minutes of the day, periods
 * become windows over those minutes, and a moment is turned into a pace by layering the matching
 * period over the defaults and the built-in values. Most tests are tables of inputs with expected
 * results. Those that depend on the wall clock use a fixture that fixes the time zone, so the
 * minute of a given moment is known.
 */
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/model/ActivityRhythmConfig.h"

namespace KivoApp {
namespace {

using Clock = std::chrono::system_clock;

// Pins the local time zone to UTC so wall-clock minutes are known; restores it afterwards.
class ActivityRhythmInUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string because the setenv below may invalidate the pointer getenv
    // returned. When TZ is unset, saved_ stays empty.
    if (const char* tz = std::getenv("TZ")) {
      saved_ = tz;
    }
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    // An unset TZ is removed again rather than set to an empty string, which would be a different
    // setting. This also undoes a zone that a test chose for itself.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // A moment on 2026-03-10 at hh:mm:ss UTC.
  static Clock::time_point at(int hour, int minute, int second = 0) {
    // Counted in UTC, so at(7, 5, 59) adds 25200 + 300 + 59 seconds whatever TZ says; only the
    // reading back depends on the zone.
    static constexpr std::time_t midnight = 1'773'100'800;  // 2026-03-10T00:00:00Z
    return Clock::from_time_t(midnight + hour * 3600 + minute * 60 + second);
  }

 private:
  std::optional<std::string> saved_;
};

// The accepted form is looser than HH:mm. Empty pieces between colons are dropped, so "7::30"
// gives 7 * 60 + 30 = 450, yet three non-empty pieces fail. Signs are allowed as long as the
// number lands in range, so "-0:30" is 30. Hour 24 is valid with any minute, up to 1499. Leading
// zeros do no harm, while an hour that fits 64 bits but would overflow when multiplied by 60 must
// be refused.
TEST(ActivityRhythmConfig, ParseHHmmReadsHoursAndMinutes) {
  const struct {
    std::optional<std::string> text;
    std::optional<int> minutes;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"7:05", 425},
      {"07:05", 425},
      {"7:5", 425},
      {"0:00", 0},
      {"24:00", 1440},
      {"24:59", 1499},
      {"23:59", 1439},
      {"7::30", 450},
      {":7:30", 450},
      {"7:30:", 450},
      {"+7:05", 425},
      {"-0:30", 30},
      {"0:-0", 0},
      {"-1:00", std::nullopt},
      {"8", std::nullopt},
      {"", std::nullopt},
      {":", std::nullopt},
      {"8:30:00", std::nullopt},
      {"9h00", std::nullopt},
      {" 9:00", std::nullopt},
      {"9:00 ", std::nullopt},
      {"9:60", std::nullopt},
      {"25:00", std::nullopt},
      {"9.5:00", std::nullopt},
      {"+:00", std::nullopt},
      {"+-1:00", std::nullopt},
      {"٩:00", std::nullopt},
      {"99999999999999999999:00", std::nullopt},
      {"9223372036854775807:00", std::nullopt},
      {"00000000000000000000009:00", 540},
  };
  for (const auto& c : cases) {
    // The failing text is printed, since the loop gives each case the same line number.
    EXPECT_EQ(ActivityRhythmConfig::parseHHmm(c.text), c.minutes) << c.text.value_or("(absent)");
  }
}

// The start is inclusive and the end exclusive. A missing or unreadable start counts as 0 and such
// an end as 1440, so "9h00" to "10:00" covers 0 to 599. A start later than the end wraps past
// midnight: 22:00 to 6:30 holds minutes from 1320 on and those below 390. Equal bounds give an
// empty window, not a full day, which is also why 24:00 without an end matches nothing.
TEST(RhythmPeriod, WindowRunsFromItsStartToBeforeItsEnd) {
  using Text = std::optional<std::string>;
  const struct {
    Text from;
    Text to;
    std::vector<int> inside;
    std::vector<int> outside;
  } cases[] = {
      {"9:00", std::nullopt, {540, 1439}, {539, 0}},
      {std::nullopt, "9:00", {0, 539}, {540, 1439}},
      {std::nullopt, std::nullopt, {0, 720, 1439}, {}},
      {"12:00", "12:00", {}, {719, 720, 721}},
      {"24:00", std::nullopt, {}, {0, 1439}},
      {"22:00", "6:30", {1320, 1439, 0, 389}, {390, 720, 1319}},
      {"9h00", "10:00", {0, 599}, {600}},
      {"9:00", "10:60", {540, 1439}, {539}},
  };
  for (const auto& c : cases) {
    const RhythmPeriod period{.from = c.from, .to = c.to};
    for (int m : c.inside) {
      EXPECT_TRUE(period.contains(m))
          << c.from.value_or("-") << ".." << c.to.value_or("-") << " @" << m;
    }
    for (int m : c.outside) {
      EXPECT_FALSE(period.contains(m))
          << c.from.value_or("-") << ".." << c.to.value_or("-") << " @" << m;
    }
  }
}

TEST_F(ActivityRhythmInUtc, MinuteOfDayIgnoresSeconds) {
  EXPECT_EQ(ActivityRhythmConfig::minuteOfDay(at(0, 0)), 0);
  // One second before 7:06 is still 425: seconds are cut off, not rounded.
  EXPECT_EQ(ActivityRhythmConfig::minuteOfDay(at(7, 5, 59)), 425);
  EXPECT_EQ(ActivityRhythmConfig::minuteOfDay(at(23, 59, 59)), 1439);
}

TEST_F(ActivityRhythmInUtc, MinuteOfDayFollowsTheLocalTimeZone) {
  // 23:00 UTC is 01:00 the next day in this zone, so the expected minute is 60. The day change
  // shows that the local clock is read, not an offset added to the UTC minute.
  setenv("TZ", "UTC-2", 1);  // POSIX sign: two hours east of UTC
  tzset();
  EXPECT_EQ(ActivityRhythmConfig::minuteOfDay(at(23, 0)), 60);
}

TEST_F(ActivityRhythmInUtc, PaceWithoutPeriodsOrDefaultsIsBuiltIn) {
  const RhythmPace builtIn{.apm = 8, .delayMin = 2, .delayMax = 6, .lookScale = 1, .awayScale = 1};
  for (int hour : {0, 6, 12, 23}) {
    EXPECT_EQ(ActivityRhythmConfig{}.pace(at(hour, 30)), builtIn);
  }
  // Setting one default leaves the other four fields at their built-in values.
  const ActivityRhythmConfig onlyApm{.defaults = RhythmLevel{.apm = 12}};
  EXPECT_EQ(onlyApm.pace(at(12, 0)),
            (RhythmPace{.apm = 12, .delayMin = 2, .delayMax = 6, .lookScale = 1, .awayScale = 1}));
}

// Each field is looked up separately: the period, then the defaults, then the built-in value. At
// night apm 2 comes from the period, delayMax 20 from the defaults and delayMin 2 is built in.
TEST_F(ActivityRhythmInUtc, PeriodValuesFallBackToDefaultsFieldByField) {
  const ActivityRhythmConfig rhythm{
      .defaults = RhythmLevel{.apm = 10, .delayMax = 20},
      .periods = std::vector<RhythmPeriod>{{.from = "22:00", .to = "6:30", .apm = 2}}};
  const RhythmPace night{.apm = 2, .delayMin = 2, .delayMax = 20, .lookScale = 1, .awayScale = 1};
  const RhythmPace day{.apm = 10, .delayMin = 2, .delayMax = 20, .lookScale = 1, .awayScale = 1};
  EXPECT_EQ(rhythm.pace(at(23, 15)), night);
  EXPECT_EQ(rhythm.pace(at(3, 0)), night);
  // 6:30 is the period's exclusive end, so the day pace already applies.
  EXPECT_EQ(rhythm.pace(at(6, 30)), day);
  EXPECT_EQ(rhythm.pace(at(12, 0)), day);
}

// At 9:30 both periods match. The first gives apm 4, and the fields it leaves out skip the second
// period altogether: lookScale is 3 from the defaults, not 9, and delayMin is the built-in 2, not
// 1.
TEST_F(ActivityRhythmInUtc, FirstMatchingPeriodDecidesNeverALaterOne) {
  const ActivityRhythmConfig rhythm{
      .defaults = RhythmLevel{.lookScale = 3},
      .periods = std::vector<RhythmPeriod>{
          {.from = "8:00", .to = "12:00", .apm = 4},
          {.from = "9:00", .to = "10:00", .apm = 30, .delayMin = 1, .lookScale = 9}}};
  EXPECT_EQ(rhythm.pace(at(9, 30)),
            (RhythmPace{.apm = 4, .delayMin = 2, .delayMax = 6, .lookScale = 3, .awayScale = 1}));
}

// The floors are 0.1 for apm and delayMin and 0.05 for both scales. delayMax is then lifted to at
// least delayMin, never swapped with it: 5 and 3 become 5 and 5. This holds for a built-in maximum
// too, so delayMin 7 alone raises 6 to 7.
TEST_F(ActivityRhythmInUtc, PaceIsRaisedToItsLowerBounds) {
  const struct {
    RhythmLevel level;
    RhythmPace expected;
  } cases[] = {
      {{.apm = 0}, {.apm = 0.1, .delayMin = 2, .delayMax = 6, .lookScale = 1, .awayScale = 1}},
      {{.delayMin = 0, .delayMax = 0},
       {.apm = 8, .delayMin = 0.1, .delayMax = 0.1, .lookScale = 1, .awayScale = 1}},
      {{.delayMin = 5, .delayMax = 3},
       {.apm = 8, .delayMin = 5, .delayMax = 5, .lookScale = 1, .awayScale = 1}},
      {{.delayMin = 7}, {.apm = 8, .delayMin = 7, .delayMax = 7, .lookScale = 1, .awayScale = 1}},
      {{.lookScale = -1, .awayScale = 0.05},
       {.apm = 8, .delayMin = 2, .delayMax = 6, .lookScale = 0.05, .awayScale = 0.05}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActivityRhythmConfig{.defaults = c.level}.pace(at(12, 0)), c.expected);
  }
}

// The bound is the smallest away scale among the defaults and the periods. A period without one
// adds nothing new, as it falls back to the default, and a missing default counts as 1. With
// default 2 and no periods the result is 2, so it is not capped at 1, while 0.01 is first raised
// to minScale.
TEST(RhythmTimetable, LowestAwayScaleBoundsEveryPace) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::optional<double> byDefault;
    std::vector<std::optional<double>> periods;
    double lowest;
  } cases[] = {
      {std::nullopt, {}, 1},
      {2, {}, 2},
      {2, {0.5, std::nullopt, 3}, 0.5},
      {0.5, {std::nullopt, 3}, 0.5},
      {2, {0.01}, ActivityRhythmConfig::minScale},
      // A NaN scale reaches no threshold, so it bounds nothing.
      {nan, {0.7}, 0.7},
      {0.7, {nan}, 0.7},
  };
  for (const auto& c : cases) {
    std::vector<RhythmPeriod> periods;
    for (const std::optional<double>& scale : c.periods) {
      // The periods share one window because the bound is asked for without a time of day.
      periods.push_back({.from = "9:00", .to = "10:00", .awayScale = scale});
    }
    const ActivityRhythmConfig rhythm{.defaults = RhythmLevel{.awayScale = c.byDefault},
                                      .periods = periods};
    EXPECT_EQ(RhythmTimetable(rhythm).lowestAwayScale(), c.lowest)
        << c.byDefault.value_or(-1) << " with " << c.periods.size() << " periods";
  }
  const ActivityRhythmConfig allNan{.defaults = RhythmLevel{.awayScale = nan},
                                    .periods = std::vector<RhythmPeriod>{{.awayScale = nan}}};
  // NaN is unequal even to itself, so EXPECT_EQ could not check this result.
  EXPECT_TRUE(std::isnan(RhythmTimetable(allNan).lowestAwayScale()));
}

// An absent switch counts as off for both. Fatigue can be on while the rhythm's own switch is off,
// so neither may be derived from the other.
TEST(ActivityRhythmConfig, PaceAndFatigueHaveSeparateSwitches) {
  EXPECT_FALSE(ActivityRhythmConfig{}.isEnabled());
  EXPECT_FALSE(ActivityRhythmConfig{.enabled = false}.isEnabled());
  EXPECT_TRUE(ActivityRhythmConfig{.enabled = true}.isEnabled());
  const ActivityRhythmConfig tiring{.enabled = false, .fatigue = FatigueConfig{.enabled = true}};
  EXPECT_TRUE(tiring.fatigue->isEnabled());
  EXPECT_FALSE(FatigueConfig{}.isEnabled());
  EXPECT_FALSE(FatigueConfig{.enabled = false}.isEnabled());
}

TEST(FatigueConfig, AccessorsDefaultAndPassValuesThrough) {
  const FatigueConfig defaults{.enabled = true};
  EXPECT_EQ(defaults.perAction(), 0.05);
  EXPECT_EQ(defaults.recover(), 0.012);
  EXPECT_EQ(defaults.slowMax(), 0.8);
  // Unlike the pace, these values are not clamped: a negative cost stays negative, and an explicit
  // 0 is kept rather than taken as absent. The accessors also answer with enabled left unset, so
  // callers must check isEnabled themselves.
  const FatigueConfig given{.perActionCost = -0.5, .recoverRate = 0, .maxSlow = 3};
  EXPECT_EQ(given.perAction(), -0.5);
  EXPECT_EQ(given.recover(), 0);
  EXPECT_EQ(given.slowMax(), 3);
}

}  // namespace
}  // namespace KivoApp
