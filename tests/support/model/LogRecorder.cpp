/*
 * The log's observer adds a level prefix to each message and keeps it in messages_, under the
 * mutex that the other methods take too.
 */
#include "tests/support/model/LogRecorder.h"

namespace KivoTest {

// log_ is declared last, so what its options use exists before it and outlives it.
LogRecorder::LogRecorder()
    : log_(KivoApp::Log::Options{
          .filePath = folder_.path() / "kivo.log",
          .standardError = false,
          .systemLog = false,
          .observer =
              [this](KivoApp::LogLevel level, const std::string& message) {
                std::lock_guard lock(mutex_);
                messages_.push_back((level == KivoApp::LogLevel::info ? "INFO " : "ERROR ") +
                                    message);
              },
      }) {}

std::vector<std::string> LogRecorder::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void LogRecorder::clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

}  // namespace KivoTest
