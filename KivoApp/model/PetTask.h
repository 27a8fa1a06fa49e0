// A piece of work whose progress the pet shows (a build, a download), as the controller starts
// and updates it and the snapshot publishes it.
//
//   PetTask task{.name = "build", .progress = 0.5, .startedAt = clock.now()};
#pragma once

#include <chrono>
#include <string>

namespace KivoApp {

struct PetTask {
  std::string name;  // as the caller gave it
  // Fraction done (0.5 is half, 1.0 complete); stored unchanged, never clamped.
  double progress = 0;
  std::chrono::system_clock::time_point startedAt;  // set when the task starts

  // Every field equal; progress compares exactly (NaN never equal, 0 == -0).
  bool operator==(const PetTask&) const = default;
};

}  // namespace KivoApp
