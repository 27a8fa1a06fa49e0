#include "KivoApp/model/ActivityRhythmConfig.h"

#include <algorithm>
#include <charconv>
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

}  // namespace

bool RhythmPeriod::contains(int minuteOfDay) const {
  const int start = ActivityRhythmConfig::parseHHmm(from).value_or(0);
  const int end = ActivityRhythmConfig::parseHHmm(to).value_or(endOfDay);
  if (start == end) {
    return false;
  }
  if (start < end) {
    return minuteOfDay >= start && minuteOfDay < end;
  }
  return minuteOfDay >= start || minuteOfDay < end;
}

RhythmPace ActivityRhythmConfig::pace(std::chrono::system_clock::time_point time) const {
  const int minute = minuteOfDay(time);
  const RhythmPeriod* match = nullptr;
  if (periods) {
    const auto found = std::find_if(periods->begin(), periods->end(),
                                    [minute](const RhythmPeriod& p) { return p.contains(minute); });
    match = found == periods->end() ? nullptr : &*found;
  }
  const RhythmPeriod none;
  const RhythmPeriod& period = match ? *match : none;
  const RhythmLevel level = defaults.value_or(RhythmLevel{});

  RhythmPace result{
      .apm = choose(period.apm, level.apm, builtInPace.apm),
      .delayMin = choose(period.delayMin, level.delayMin, builtInPace.delayMin),
      .delayMax = choose(period.delayMax, level.delayMax, builtInPace.delayMax),
      .lookScale = choose(period.lookScale, level.lookScale, builtInPace.lookScale),
      .awayScale = choose(period.awayScale, level.awayScale, builtInPace.awayScale),
  };
  result.apm = std::max(result.apm, minApm);
  result.delayMin = std::max(result.delayMin, minDelay);
  result.delayMax = std::max(result.delayMax, result.delayMin);
  result.lookScale = std::max(result.lookScale, minScale);
  result.awayScale = std::max(result.awayScale, minScale);
  return result;
}

int ActivityRhythmConfig::minuteOfDay(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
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
  if (!hour || !minute || *hour < 0 || *hour > maxHour || *minute < 0 || *minute > maxMinute) {
    return std::nullopt;
  }
  return static_cast<int>(*hour * minutesPerHour + *minute);
}

}  // namespace KivoApp
