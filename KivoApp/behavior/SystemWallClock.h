// The production wall clock: the system's real time of day.
//
//   SystemWallClock clock;
//   auto started = clock.now();
#pragma once

#include "KivoApp/behavior/WallClock.h"

namespace KivoApp {

class SystemWallClock final : public WallClock {
 public:
  std::chrono::system_clock::time_point now() const override;
};

}  // namespace KivoApp
