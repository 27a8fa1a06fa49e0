// A random source for tests that answers every draw with a fixed choice: the low end, the high
// end, or a set whole number clamped into the asked range.
//
//   ScriptedRandom random;
//   random.wholeNumber = 2;  // uniformInt(1, 2) == 2, uniformInt(1, 1) == 1
#pragma once

#include <algorithm>
#include <cstdint>

#include "KivoApp/behavior/RandomSource.h"

namespace KivoTest {

class ScriptedRandom final : public KivoApp::RandomSource {
 public:
  int64_t wholeNumber = 0;  // clamped into each uniformInt range
  double fraction = 0;      // where uniform() lands between its ends, 0 to 1

  double uniform(double low, double high) override { return low + (high - low) * fraction; }
  int64_t uniformInt(int64_t low, int64_t high) override {
    return std::clamp(wholeNumber, low, high);
  }
};

}  // namespace KivoTest
