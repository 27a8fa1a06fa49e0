// Idle-sleep inhibitors from systemd-logind: Manager.Inhibit("idle", "Kivo", reason, "block")
// on the system bus, held as the file descriptor logind returns; closing it ends the inhibitor.
//
//   KeepAwake keepAwake(Log::shared(), mainLoop, worker, std::make_unique<LogindInhibitor>());
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "KivoApp/behavior/PowerInhibitor.h"

namespace KivoApp {

// One thread at a time (keep-awake calls it on its worker, never on the main thread); take()
// blocks for at most kCallTimeoutMicroseconds.
class LogindInhibitor final : public PowerInhibitor {
 public:
  static constexpr uint64_t kCallTimeoutMicroseconds = 5'000'000;

  LogindInhibitor() = default;
  // Ends every inhibitor still held.
  ~LogindInhibitor() override;
  LogindInhibitor(const LogindInhibitor&) = delete;
  LogindInhibitor& operator=(const LogindInhibitor&) = delete;

  // The assertion id is the number of the held descriptor. No system bus, no logind or a
  // refusal give the negative errno-style code sd-bus reports.
  Assertion take(const std::string& reason) override;

  // Closes the descriptor of an assertion this object holds; -EBADF for any other id, whose
  // descriptor (if any) is left alone.
  int release(uint32_t assertionID) override;

 private:
  std::set<int> held_;
};

}  // namespace KivoApp
