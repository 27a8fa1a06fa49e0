#include "KivoApp/model/Log.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace KivoApp {

struct Log::State {
  Options options;
  std::mutex fileMutex;
  std::optional<std::filesystem::path> resolvedPath;
};

Log::Log() : Log(Options{}) {}
Log::Log(Options options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
}
Log::~Log() = default;

Log& Log::shared() {
  static Log instance;
  return instance;
}

void Log::info(std::string_view message) {
  write(LogLevel::info, message);
}
void Log::error(std::string_view message) {
  write(LogLevel::error, message);
}

std::string Log::formatLine(double secondsSince1970, LogLevel level, std::string_view message) {
  char stamp[64];
  auto [end, ec] =
      std::to_chars(stamp, stamp + sizeof stamp, secondsSince1970, std::chars_format::fixed);
  std::string line(stamp, ec == std::errc{} ? end : stamp);
  if (line.find('.') == std::string::npos) {
    line += ".0";
  }
  line += level == LogLevel::info ? " [INFO] " : " [ERROR] ";
  line += message;
  line += '\n';
  return line;
}

void Log::write(LogLevel level, std::string_view message) {
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string line = formatLine(now, level, message);
  {
    std::lock_guard lock(state_->fileMutex);
    if (!state_->resolvedPath) {
      const char* fromEnvironment = std::getenv("KIVO_LOG_FILE");
      state_->resolvedPath = state_->options.filePath.value_or(
          fromEnvironment != nullptr ? fromEnvironment : "/tmp/kivo.log");
    }
    if (FILE* file = std::fopen(state_->resolvedPath->c_str(), "a")) {
      std::fwrite(line.data(), 1, line.size(), file);
      std::fclose(file);
    }
  }
  if (state_->options.standardError) {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  if (state_->options.observer) {
    state_->options.observer(level, std::string(message));
  }
}

}  // namespace KivoApp
