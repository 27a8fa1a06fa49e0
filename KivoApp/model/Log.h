// The program's only logging facility: every line goes to the system log (syslog), is appended
// to the log file and is copied to standard error. One process-wide instance; tests build their
// own with an isolated file and an observer.
//
//   Log::shared().info("kivo starting up");
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace KivoApp {

enum class LogLevel { info, error };

class Log {
 public:
  struct Options {
    // Absent: the environment variable KIVO_LOG_FILE (any value, the empty text included, is
    // used as it stands), read once at the first append, else "/tmp/kivo.log".
    std::optional<std::filesystem::path> filePath;
    bool standardError = true;
    bool systemLog = true;  // syslog, ident "com.kivo.cat", the bare message only
    // Sees every bare message after it was written; called on the logging thread.
    std::function<void(LogLevel, const std::string&)> observer;
  };

  Log();
  explicit Log(Options options);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // The process-wide instance, built on first use (safe under concurrent first use).
  static Log& shared();

  // Write one line; safe from any thread, never fails towards the caller. The caller waits
  // until the file append has finished; the copy to standard error follows it.
  // The file is opened afresh for every line and created with mode 0600 when missing. The line
  // is lost for the file, without a report, when the path cannot be opened, is a symbolic link,
  // is not a regular file or belongs to another user; the other outputs still get it.
  void info(std::string_view message);
  void error(std::string_view message);

  // The formatted line: seconds since 1970 in shortest round-trip fixed notation with a decimal
  // point (a whole number ends in ".0", never an exponent), " [", "INFO" or "ERROR", "] ", the
  // message unchanged and a line feed. A non-finite stamp is written as "nan" or "inf".
  static std::string formatLine(double secondsSince1970, LogLevel level, std::string_view message);

 private:
  void write(LogLevel level, std::string_view message);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace KivoApp
