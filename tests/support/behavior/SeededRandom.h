// A deterministic random source for tests: the production generator with a fixed seed, so a
// statistical check over many draws gives the same figures on every run.
//
//   SeededRandom random;      // or SeededRandom random(42);
//   engine.setRandom(random);
#pragma once

#include <cstdint>

#include "KivoApp/behavior/SystemRandom.h"

namespace KivoTest {

class SeededRandom final : public KivoApp::SystemRandom {
 public:
  static constexpr uint64_t kDefaultSeed = 20261215;

  explicit SeededRandom(uint64_t seed = kDefaultSeed) : SystemRandom(seed) {}
};

}  // namespace KivoTest
