// The profile's optional time-of-day rhythm and fatigue settings, and the pace they yield for a
// moment. The behaviour engine asks a timetable made once for a pace whenever it schedules or
// checks something.
//
//   if (rhythm.isEnabled()) wait = 60 / rhythm.pace(std::chrono::system_clock::now()).apm;
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace KivoApp {

// The pace of the rhythm for one moment: always complete and within its lower bounds.
struct RhythmPace {
  double apm = 0;        // idle actions per minute
  double delayMin = 0;   // shortest wait before the next idle action, seconds
  double delayMax = 0;   // longest wait before the next idle action, seconds
  double lookScale = 0;  // how much more often the cat looks at the cursor
  double awayScale = 0;  // how much later the user-absence thresholds fall

  bool operator==(const RhythmPace&) const = default;
};

// Pace values; any of them may be left out.
struct RhythmLevel {
  std::optional<double> apm{};
  std::optional<double> delayMin{};
  std::optional<double> delayMax{};
  std::optional<double> lookScale{};
  std::optional<double> awayScale{};

  bool operator==(const RhythmLevel&) const = default;
};

// A time-of-day window "from" (inclusive) to "to" (exclusive), written H:MM, with the pace
// values that hold inside it.
struct RhythmPeriod {
  static constexpr int endOfDay = 24 * 60;

  std::optional<std::string> name{};
  std::optional<std::string> from{};
  std::optional<std::string> to{};
  std::optional<double> apm{};
  std::optional<double> delayMin{};
  std::optional<double> delayMax{};
  std::optional<double> lookScale{};
  std::optional<double> awayScale{};

  bool operator==(const RhythmPeriod&) const = default;

  // Whether minute `minuteOfDay` lies in the window. An absent or unreadable "from" counts as
  // 0:00, "to" as 24:00; equal ends give an empty window, "from" after "to" wraps past midnight.
  bool contains(int minuteOfDay) const;
};

// How the cat tires with each action and recovers over time. The accessors pass present
// values through unclamped.
struct FatigueConfig {
  static constexpr double defaultPerAction = 0.05;
  static constexpr double defaultRecover = 0.012;
  static constexpr double defaultSlowMax = 0.8;

  std::optional<bool> enabled{};
  std::optional<double> perActionCost{};
  std::optional<double> recoverRate{};
  std::optional<double> maxSlow{};

  bool operator==(const FatigueConfig&) const = default;

  // True only when `enabled` is true.
  bool isEnabled() const { return enabled.value_or(false); }
  // Rise of the fatigue level at each action start.
  double perAction() const { return perActionCost.value_or(defaultPerAction); }
  // Fall of the fatigue level per second of tick time.
  double recover() const { return recoverRate.value_or(defaultRecover); }
  // Extra slow-down of the waits at full fatigue.
  double slowMax() const { return maxSlow.value_or(defaultSlowMax); }
};

// The profile's `activityRhythm` section. Its `enabled` switches only the pace; fatigue has
// its own switch.
struct ActivityRhythmConfig {
  static constexpr RhythmPace builtInPace{
      .apm = 8, .delayMin = 2, .delayMax = 6, .lookScale = 1, .awayScale = 1};
  static constexpr double minApm = 0.1;
  static constexpr double minDelay = 0.1;
  static constexpr double minScale = 0.05;
  static constexpr int minutesPerHour = 60;
  static constexpr int maxHour = 24;
  static constexpr int maxMinute = 59;

  std::optional<bool> enabled{};
  std::optional<RhythmLevel> defaults{};
  std::optional<std::vector<RhythmPeriod>> periods{};
  std::optional<FatigueConfig> fatigue{};

  bool operator==(const ActivityRhythmConfig&) const = default;

  // True only when `enabled` is true.
  bool isEnabled() const { return enabled.value_or(false); }

  // The pace at `time` (its local wall-clock minute): each value from the first period that
  // contains the minute, else from `defaults`, else built in; then raised to the lower bounds.
  // Ignores `enabled` and `fatigue`.
  RhythmPace pace(std::chrono::system_clock::time_point time) const;

  // Hour * 60 + minute of `time` in the local time zone, 0...1439 (0 when the time cannot be
  // broken down).
  static int minuteOfDay(std::chrono::system_clock::time_point time);

  // Minutes since midnight named by an "H:MM" text: empty pieces between ":" are dropped,
  // exactly two signed decimal integers must remain, with 0 <= hour <= 24 and
  // 0 <= minute <= 59. Absent for an absent or unreadable text.
  static std::optional<int> parseHHmm(const std::optional<std::string>& text);
};

// The rhythm's periods with their "H:MM" ends read and their paces worked out once, for a caller
// that asks for the pace often (the behaviour engine, at every tick). Answers exactly as
// ActivityRhythmConfig::pace; it keeps no reference to the configuration.
//
//   const RhythmTimetable timetable(rhythm);
//   const double scale = timetable.pace(clock.now()).awayScale;
class RhythmTimetable {
 public:
  explicit RhythmTimetable(const ActivityRhythmConfig& rhythm);

  // The pace at `time`, as ActivityRhythmConfig::pace(time).
  RhythmPace pace(std::chrono::system_clock::time_point time) const;
  // No pace has a lower awayScale (NaN ones left out; NaN when all are NaN), so a threshold
  // that an absence does not reach at this scale it reaches at no time of day.
  double lowestAwayScale() const { return lowestAwayScale_; }

 private:
  struct Window {
    int start = 0;  // minutes, as RhythmPeriod::contains reads them
    int end = 0;
    RhythmPace pace{};
  };

  std::vector<Window> windows_;  // in the periods' order: the first that holds a minute counts
  RhythmPace outside_{};         // where no period holds the minute
  double lowestAwayScale_ = 0;
};

}  // namespace KivoApp
