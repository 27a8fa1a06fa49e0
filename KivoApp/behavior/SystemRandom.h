// The production random source: a 64-bit Mersenne Twister seeded from the system's entropy, or
// from a given seed for reproducible runs (tests use SeededRandom, which does that).
//
//   SystemRandom random;
//   double wait = random.uniform(2.0, 5.0);  // 2 and 5 included
#pragma once

#include <cstdint>
#include <random>

#include "KivoApp/behavior/RandomSource.h"

namespace KivoApp {

// Tolerant beyond the RandomSource contract, so a bad range can never reach a standard
// distribution (undefined behaviour): bounds are used in either order, and a NaN or infinite
// bound gives the other bound when that is finite, else 0.
class SystemRandom : public RandomSource {
 public:
  SystemRandom();
  explicit SystemRandom(uint64_t seed);

  double uniform(double low, double high) override;
  int64_t uniformInt(int64_t low, int64_t high) override;

 private:
  std::mt19937_64 engine_;
};

}  // namespace KivoApp
