// The system facility that keeps the machine from idle sleep, behind an interface so that
// KeepAwake can be tested against a fake; LogindInhibitor (platform) is the real one. Its calls
// may block, so KeepAwake makes them on a worker thread, one at a time.
//
//   auto taken = inhibitor.take("Kivo keep awake (prevent idle sleep)");
//   if (taken.code == 0) inhibitor.release(taken.assertionID);
#pragma once

#include <cstdint>
#include <string>

namespace KivoApp {

class PowerInhibitor {
 public:
  // The outcome of take(): code 0 with a non-zero assertionID, or a negative errno-style code
  // with assertionID 0.
  struct Assertion {
    int code = 0;
    uint32_t assertionID = 0;
  };

  virtual ~PowerInhibitor() = default;

  // Takes one inhibitor of idle sleep, listed by the system under `reason`.
  virtual Assertion take(const std::string& reason) = 0;

  // Ends the inhibitor that take() returned as `assertionID`: 0, or a negative errno-style code
  // (the inhibitor counts as released either way).
  virtual int release(uint32_t assertionID) = 0;
};

}  // namespace KivoApp
