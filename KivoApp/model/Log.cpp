#include "KivoApp/model/Log.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace KivoApp {

namespace {

constexpr const char* kSystemLogIdent = "com.kivo.cat";
constexpr const char* kFileVariable = "KIVO_LOG_FILE";
constexpr const char* kDefaultFilePath = "/tmp/kivo.log";

// The default path lies in a world-writable folder: never follow a link planted there, never
// hand the file to others, and never block on a FIFO that waits for a reader.
constexpr int kFileFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
constexpr mode_t kFileMode = 0600;

// Long enough for any double in fixed notation: 309 integer digits for the largest, 324
// fraction digits for the smallest subnormal, plus sign and point.
constexpr std::size_t kStampCapacity = 340;

std::string_view levelWord(LogLevel level) {
  return level == LogLevel::info ? "INFO" : "ERROR";
}

// Writes every byte, retrying short writes and interruptions; stops silently at an error.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void appendToFile(const std::filesystem::path& path, std::string_view line) {
  const int fd = ::open(path.c_str(), kFileFlags, kFileMode);
  if (fd < 0) {
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
    writeAll(fd, line);
  }
  ::close(fd);  // an error on close loses nothing we could still save
}

void sendToSystemLog(LogLevel level, std::string_view message) {
  static const bool opened = [] {
    ::openlog(kSystemLogIdent, LOG_PID, LOG_USER);
    return true;
  }();
  (void)opened;
  const std::string text(message);
  // The message is data, never a format: "%s" keeps "%n" and friends inert.
  ::syslog(level == LogLevel::info ? LOG_INFO : LOG_ERR, "%s", text.c_str());
}

}  // namespace

struct Log::State {
  Options options;
  std::mutex fileMutex;  // serialises appends and guards resolvedPath
  std::optional<std::filesystem::path> resolvedPath;

  const std::filesystem::path& filePath() {
    if (!resolvedPath) {
      if (options.filePath) {
        resolvedPath = options.filePath;
      } else {
        const char* fromEnvironment = std::getenv(kFileVariable);
        resolvedPath = fromEnvironment != nullptr ? fromEnvironment : kDefaultFilePath;
      }
    }
    return *resolvedPath;
  }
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
  char stamp[kStampCapacity];
  const auto [end, ec] =
      std::to_chars(stamp, stamp + sizeof stamp, secondsSince1970, std::chars_format::fixed);
  std::string line(stamp, ec == std::errc{} ? end : stamp);
  if (std::isfinite(secondsSince1970) && line.find('.') == std::string::npos) {
    line += ".0";
  }
  line += " [";
  line += levelWord(level);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void Log::write(LogLevel level, std::string_view message) {
  if (state_->options.systemLog) {
    sendToSystemLog(level, message);
  }
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string line = formatLine(now, level, message);
  {
    std::lock_guard lock(state_->fileMutex);
    appendToFile(state_->filePath(), line);
  }
  if (state_->options.standardError) {
    writeAll(STDERR_FILENO, line);
  }
  if (state_->options.observer) {
    state_->options.observer(level, std::string(message));
  }
}

}  // namespace KivoApp
