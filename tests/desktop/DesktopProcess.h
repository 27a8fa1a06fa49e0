// One program of the test desktop (Xvfb, openbox, a bus, a sound server, a test window),
// started with its output in a log file and ended by its pid. A program that reports readiness
// on a file descriptor gets the write end of a pipe as descriptor 3.
//
//   DesktopProcess xvfb({"Xvfb", "-displayfd", "3"}, {.log = logs / "xvfb.log", .readyPipe =
//   true}); auto display = xvfb.readLine(std::chrono::seconds(10));
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace KivoTest {

class DesktopProcess {
 public:
  struct Options {
    std::filesystem::path log;               // standard output and error; /dev/null when empty
    bool readyPipe = false;                  // descriptor 3 of the program writes to readLine()
    std::vector<std::string> environment{};  // "NAME=value" entries added to this process's
  };

  // Starts argv[0] (looked up on PATH). running() is false when it cannot be started.
  DesktopProcess(const std::vector<std::string>& argv, const Options& options);
  // Ends the program as stop() does.
  ~DesktopProcess();
  DesktopProcess(const DesktopProcess&) = delete;
  DesktopProcess& operator=(const DesktopProcess&) = delete;

  pid_t pid() const { return pid_; }

  // True until the program has ended (reaps it when it has).
  bool running();
  // How the program ended (waitpid's status: WIFEXITED, WCOREDUMP...) once running() has seen
  // it end; absent before.
  std::optional<int> waitStatus() const { return waitStatus_; }
  // The exit status once the program has ended by itself (exit or return from main); absent
  // while it runs and after a signal ended it.
  std::optional<int> exitStatus() const;

  // The next line the program writes to descriptor 3, waiting at most `deadline`; absent when
  // the deadline passes, the program closes it or there is no ready pipe.
  std::optional<std::string> readLine(std::chrono::milliseconds deadline);

  // SIGTERM, then SIGKILL when the program has not ended within `grace`; waits for its end.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

  // SIGKILL and wait: the program gets no chance to tidy up.
  void kill();

 private:
  bool waitForEnd(std::chrono::milliseconds deadline);

  void reaped(int status);

  pid_t pid_ = -1;
  int ready_ = -1;
  std::string buffered_;
  std::optional<int> waitStatus_;
};

}  // namespace KivoTest
