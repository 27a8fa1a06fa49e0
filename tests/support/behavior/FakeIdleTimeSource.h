// An idle-time source for tests: answers whatever seconds the test sets and counts the queries,
// so the controller's loop can be driven through "user present" and "user away" periods.
//
//   FakeIdleTimeSource idle;
//   idle.seconds = 300;  // the user has been away five minutes
#pragma once

#include <cstdint>

#include "KivoApp/behavior/IdleTimeSource.h"

namespace KivoTest {

class FakeIdleTimeSource final : public KivoApp::IdleTimeSource {
 public:
  double seconds = 0;   // the answer of every query
  int64_t queries = 0;  // queries so far

  double idleSeconds() override {
    ++queries;
    return seconds;
  }
};

}  // namespace KivoTest
