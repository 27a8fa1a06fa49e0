/*
 * Records each call before answering from the scripted fields, so refused takes are listed too,
 * and successful takes repeat one ID until the test changes it.
 */
#include "tests/support/behavior/FakePowerInhibitor.h"

namespace KivoTest {

KivoApp::PowerInhibitor::Assertion FakePowerInhibitor::take(const std::string& reason) {
  takenReasons.push_back(reason);
  if (takeCode != 0) {
    return {.code = takeCode, .assertionID = 0};
  }
  return {.code = 0, .assertionID = nextAssertionID};
}

int FakePowerInhibitor::release(uint32_t assertionID) {
  releasedIDs.push_back(assertionID);
  return releaseCode;
}

}  // namespace KivoTest
