// A Log for tests that writes to a file in its own temporary folder, stays off standard error
// and syslog, and records every message so tests can assert exact lines.
//
//   LogRecorder recorder;
//   BehaviorConfigLoader loader(location, recorder.log());
//   EXPECT_THAT(recorder.messages(), ElementsAre("INFO behavior config loaded: ..."));
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "KivoApp/model/Log.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {

class LogRecorder {
 public:
  LogRecorder();

  KivoApp::Log& log() { return log_; }

  // Every message so far, as "INFO <message>" or "ERROR <message>", in order.
  std::vector<std::string> messages() const;
  void clear();

 private:
  TempFolder folder_;
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  KivoApp::Log log_;
};

}  // namespace KivoTest
