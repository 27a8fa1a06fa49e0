// A wall clock for tests that shows whatever time the test sets and moves only when told.
//
//   FixedWallClock clock;
//   clock.set(someMorning);
//   clock.advance(std::chrono::hours(2));
#pragma once

#include <chrono>

#include "KivoApp/behavior/WallClock.h"

namespace KivoTest {

class FixedWallClock final : public KivoApp::WallClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // 2026-01-05 12:00:00 UTC, a Monday noon, unless the test sets another time.
  static constexpr TimePoint kDefaultTime{std::chrono::seconds(1767614400)};

  explicit FixedWallClock(TimePoint time = kDefaultTime) : time_(time) {}

  TimePoint now() const override { return time_; }
  void set(TimePoint time) { time_ = time; }
  void advance(std::chrono::system_clock::duration by) { time_ += by; }

 private:
  TimePoint time_;
};

}  // namespace KivoTest
