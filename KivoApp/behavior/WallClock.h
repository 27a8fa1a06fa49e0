// The wall clock, injected so tests can pin the time of day. Read only for times of day, start
// stamps and log stamps; waits and deadlines use MainLoop::now().
//
//   auto pace = rhythm.pace(clock.now());
#pragma once

#include <chrono>

namespace KivoApp {

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

}  // namespace KivoApp
