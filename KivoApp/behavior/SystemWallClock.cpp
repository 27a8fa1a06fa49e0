/*
 * Answers each call with a fresh reading of the system clock.
 */
#include "KivoApp/behavior/SystemWallClock.h"

namespace KivoApp {

std::chrono::system_clock::time_point SystemWallClock::now() const {
  return std::chrono::system_clock::now();
}

}  // namespace KivoApp
