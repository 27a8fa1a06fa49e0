// Conversions from double to whole numbers that never invoke undefined behaviour: values are
// truncated toward zero and saturate at the target's range; NaN gives the fallback.
//
//   saturatingInt64(1e300) == INT64_MAX;  saturatingInt64(NAN) == 0;  saturatingInt64(-2.7) == -2
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

namespace KivoApp {

// Truncates toward zero, clamped to [min, max] of T; NaN gives `whenNaN`.
template <std::integral T>
constexpr T saturatingCast(double value, T whenNaN = 0) {
  if (std::isnan(value)) {
    return whenNaN;
  }
  // The limits are powers of two (or one less), so comparing against their double images is
  // exact at the upper end when written as "at least 2^N".
  constexpr double upperExclusive = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
  constexpr double lower = static_cast<double>(std::numeric_limits<T>::min());
  if (value >= upperExclusive) {
    return std::numeric_limits<T>::max();
  }
  if (value <= lower) {
    return std::numeric_limits<T>::min();
  }
  return static_cast<T>(value);
}

constexpr int64_t saturatingInt64(double value) {
  return saturatingCast<int64_t>(value);
}

// The whole number a double holds exactly, or absent when it has a fraction, is not finite or
// lies outside T.
template <std::integral T>
std::optional<T> exactInteger(double value) {
  constexpr double upperExclusive = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
  constexpr double lower = static_cast<double>(std::numeric_limits<T>::min());
  if (!std::isfinite(value) || std::trunc(value) != value || value >= upperExclusive ||
      value < lower) {
    return std::nullopt;
  }
  return static_cast<T>(value);
}

}  // namespace KivoApp
