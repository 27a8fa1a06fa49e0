/*
 * Turns a configured daily rhythm into the pace that applies at a given local time. Building a
 * timetable parses each period's times and settles its pace once, falling back from the period to
 * the defaults to the built-in values; a lookup then only compares the minute of the day with the
 * windows. Unreadable times and missing values fall back instead of raising an error.
 */
#include "KivoApp/model/ActivityRhythmConfig.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string_view>

namespace KivoApp {
namespace {

// A whole decimal integer: an optional "+" or "-" and one or more ASCII digits, within int64.
std::optional<int64_t> parseSignedDecimal(std::string_view piece) {
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  // Also rejects a lone sign and a second one, as in "+-5".
  if (piece.empty() ||
      !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
  if (error != std::errc{} || end != piece.data() + piece.size()) {
    return std::nullopt;
  }
  constexpr auto largest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // A negative number may be one larger in magnitude: 9223372036854775808 passes only with a
  // minus.
  if (magnitude > largest + (negative ? 1 : 0)) {
    return std::nullopt;
  }
  // Negate in unsigned arithmetic so INT64_MIN is reached without overflow.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

double choose(const std::optional<double>& fromPeriod, const std::optional<double>& fromDefaults,
              double builtIn) {
  return fromPeriod.value_or(fromDefaults.value_or(builtIn));
}

// The pace inside `period`: each value from it, else from `level`, else built in; then raised
// to the lower bounds.
RhythmPace paceOf(const RhythmPeriod& period, const RhythmLevel& level) {
  const RhythmPace& builtIn = ActivityRhythmConfig::builtInPace;
  RhythmPace result{
      .apm = choose(period.apm, level.apm, builtIn.apm),
      .delayMin = choose(period.delayMin, level.delayMin, builtIn.delayMin),
      .delayMax = choose(period.delayMax, level.delayMax, builtIn.delayMax),
      .lookScale = choose(period.lookScale, level.lookScale, builtIn.lookScale),
      .awayScale = choose(period.awayScale, level.awayScale, builtIn.awayScale),
  };
  result.apm = std::max(result.apm, ActivityRhythmConfig::minApm);
  result.delayMin = std::max(result.delayMin, ActivityRhythmConfig::minDelay);
  // Must follow the raise of delayMin, so the range never inverts: with delayMin at 8 and delayMax
  // at 5, both end at 8.
  result.delayMax = std::max(result.delayMax, result.delayMin);
  result.lookScale = std::max(result.lookScale, ActivityRhythmConfig::minScale);
  result.awayScale = std::max(result.awayScale, ActivityRhythmConfig::minScale);
  return result;
}

// A missing or unreadable start counts as midnight.
int startOf(const RhythmPeriod& period) {
  return ActivityRhythmConfig::parseHHmm(period.from).value_or(0);
}

// A missing or unreadable end leaves the period open until endOfDay.
int endOf(const RhythmPeriod& period) {
  return ActivityRhythmConfig::parseHHmm(period.to).value_or(RhythmPeriod::endOfDay);
}

// The start is inclusive and the end exclusive; equal times hold nothing. A start after the end
// wraps past midnight: 22:00 to 06:00 is 1320 to 360, so 1380 and 120 are inside and 720 is not.
bool windowHolds(int start, int end, int minuteOfDay) {
  if (start == end) {
    return false;
  }
  if (start < end) {
    return minuteOfDay >= start && minuteOfDay < end;
  }
  return minuteOfDay >= start || minuteOfDay < end;
}

}  // namespace

bool RhythmPeriod::contains(int minuteOfDay) const {
  return windowHolds(startOf(*this), endOf(*this), minuteOfDay);
}

RhythmTimetable::RhythmTimetable(const ActivityRhythmConfig& rhythm) {
  const RhythmLevel level = rhythm.defaults.value_or(RhythmLevel{});
  if (rhythm.periods) {
    windows_.reserve(rhythm.periods->size());
    for (const RhythmPeriod& period : *rhythm.periods) {
      windows_.push_back(
          {.start = startOf(period), .end = endOf(period), .pace = paceOf(period, level)});
    }
  }
  // An empty period leaves just the defaults and built-in values, which apply outside every
  // window.
  outside_ = paceOf(RhythmPeriod{}, level);
  lowestAwayScale_ = outside_.awayScale;
  for (const Window& window : windows_) {
    // fmin skips a NaN scale, which the std::max bounds in paceOf let through.
    lowestAwayScale_ = std::fmin(lowestAwayScale_, window.pace.awayScale);
  }
}

RhythmPace RhythmTimetable::pace(std::chrono::system_clock::time_point time) const {
  const int minute = ActivityRhythmConfig::minuteOfDay(time);
  // Where windows overlap, the one listed first wins, so the order of the periods matters.
  const auto found = std::find_if(windows_.begin(), windows_.end(), [minute](const Window& w) {
    return windowHolds(w.start, w.end, minute);
  });
  return found == windows_.end() ? outside_ : found->pace;
}

RhythmPace ActivityRhythmConfig::pace(std::chrono::system_clock::time_point time) const {
  // Resolves all periods again on each call; for repeated lookups, keep a RhythmTimetable.
  return RhythmTimetable(*this).pace(time);
}

int ActivityRhythmConfig::minuteOfDay(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  // A time that cannot be converted counts as midnight.
  if (localtime_r(&seconds, &local) == nullptr) {
    return 0;
  }
  return local.tm_hour * minutesPerHour + local.tm_min;
}

std::optional<int> ActivityRhythmConfig::parseHHmm(const std::optional<std::string>& text) {
  if (!text) {
    return std::nullopt;
  }
  std::vector<std::string_view> pieces;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto piece = rest.substr(0, colon);
    // Empty pieces are dropped, so stray colons do no harm: ":7::30" gives 7 and 30, hence 450.
    if (!piece.empty()) {
      pieces.push_back(piece);
    }
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  if (pieces.size() != 2) {
    return std::nullopt;
  }
  const auto hour = parseSignedDecimal(pieces[0]);
  const auto minute = parseSignedDecimal(pieces[1]);
  // Checked while still 64 bits wide, so a huge number cannot wrap into range at the cast. Signs
  // and single digits are accepted: "+7:5" is 425.
  if (!hour || !minute || *hour < 0 || *hour > maxHour || *minute < 0 || *minute > maxMinute) {
    return std::nullopt;
  }
  return static_cast<int>(*hour * minutesPerHour + *minute);
}

}  // namespace KivoApp
