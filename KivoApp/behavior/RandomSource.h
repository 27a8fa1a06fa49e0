// The engine's source of randomness, injected so tests can pin it. Ranges include both ends.
//
//   double wait = random.uniform(range.min, range.max);
#pragma once

#include <cstddef>
#include <cstdint>

namespace KivoApp {

class RandomSource {
 public:
  virtual ~RandomSource() = default;

  // A value in [low, high]; requires low <= high, both finite.
  virtual double uniform(double low, double high) = 0;

  // A whole number in [low, high]; requires low <= high.
  virtual int64_t uniformInt(int64_t low, int64_t high) = 0;

  // An index in [0, count); requires count > 0.
  std::size_t index(std::size_t count) {
    return static_cast<std::size_t>(uniformInt(0, static_cast<int64_t>(count) - 1));
  }
};

}  // namespace KivoApp
