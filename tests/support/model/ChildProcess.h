// A helper program a test starts (a private dbus-daemon, an Xvfb server) and that is ended when
// the object goes away. The program reports readiness with a first line on standard output and
// may go on writing lines.
//
//   ChildProcess xvfb({"Xvfb", "-displayfd", "1"});
//   if (auto display = xvfb.firstLine()) setenv("DISPLAY", (":" + *display).c_str(), 1);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace KivoTest {

class ChildProcess {
 public:
  // Starts argv[0] (looked up on PATH) with its standard error discarded, and waits for its
  // first line of standard output. Without the program, or when it ends before writing a line,
  // firstLine() is absent.
  explicit ChildProcess(const std::vector<std::string>& argv);
  // Sends SIGTERM and waits for the program to end.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  const std::optional<std::string>& firstLine() const { return firstLine_; }
  pid_t pid() const { return pid_; }

  // Blocks until the program writes its next line; absent once it has ended.
  std::optional<std::string> nextLine();

 private:
  pid_t pid_ = -1;
  int output_ = -1;  // kept open so the program never writes into a closed pipe
  std::optional<std::string> firstLine_;
  std::string buffered_;  // read past the last line handed out
};

}  // namespace KivoTest
