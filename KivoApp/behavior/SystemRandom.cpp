#include "KivoApp/behavior/SystemRandom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace KivoApp {

SystemRandom::SystemRandom() : engine_(std::random_device{}()) {}

SystemRandom::SystemRandom(uint64_t seed) : engine_(seed) {}

double SystemRandom::uniform(double low, double high) {
  if (!std::isfinite(low) || !std::isfinite(high)) {
    return std::isfinite(low) ? low : std::isfinite(high) ? high : 0.0;
  }
  // A fraction in [0, 1] (1 included) mapped with lerp, which reaches both ends exactly and
  // cannot overflow even when high - low exceeds the largest double.
  std::uniform_real_distribution<double> fraction(0.0, std::nextafter(1.0, 2.0));
  return std::lerp(low, high, std::min(fraction(engine_), 1.0));
}

int64_t SystemRandom::uniformInt(int64_t low, int64_t high) {
  if (low > high) {
    std::swap(low, high);
  }
  return std::uniform_int_distribution<int64_t>(low, high)(engine_);
}

}  // namespace KivoApp
