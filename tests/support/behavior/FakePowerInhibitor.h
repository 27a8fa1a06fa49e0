// A PowerInhibitor for tests: answers with scripted codes and ids and records every call, so
// keep-awake's rules can be checked without a system bus.
//
//   auto fake = std::make_unique<FakePowerInhibitor>();
//   FakePowerInhibitor& inhibitor = *fake;  // still reachable after the move
//   KeepAwake keepAwake(recorder.log(), loop, worker, std::move(fake));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KivoApp/behavior/PowerInhibitor.h"

namespace KivoTest {

class FakePowerInhibitor final : public KivoApp::PowerInhibitor {
 public:
  // What the next calls answer: take() gives takeCode, and nextAssertionID when takeCode is 0.
  int takeCode = 0;
  uint32_t nextAssertionID = 7;
  int releaseCode = 0;

  // Every call so far, in order.
  std::vector<std::string> takenReasons;
  std::vector<uint32_t> releasedIDs;

  Assertion take(const std::string& reason) override;
  int release(uint32_t assertionID) override;
};

}  // namespace KivoTest
