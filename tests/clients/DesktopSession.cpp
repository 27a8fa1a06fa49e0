// kivo-desktop-session [--no-compositor] -- PROGRAM [ARGUMENTS...]: runs one program on a test
// desktop of its own (Xvfb, openbox, xcompmgr unless --no-compositor, a session bus, PulseAudio
// with a null sink) and exits with the program's status. The program inherits DISPLAY,
// XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS and PULSE_SERVER and the standard streams; the
// desktop's own logs stay in desktop-logs/ under the working folder. Exits 1 when the desktop
// does not come up, 2 on a usage error, 128 + N when the program ends by signal N.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/desktop/TestDesktop.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kDesktopFailed = 1;
constexpr int kSignalBase = 128;

int runProgram(char** argv) {
  const pid_t child = fork();
  if (child < 0) {
    std::perror("kivo-desktop-session: fork");
    return kDesktopFailed;
  }
  if (child == 0) {
    execvp(argv[0], argv);
    std::perror("kivo-desktop-session: exec");
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("kivo-desktop-session: waitpid");
      return kDesktopFailed;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalBase + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  bool compositor = true;
  int index = 1;
  for (; index < argc && std::string_view(argv[index]) != "--"; ++index) {
    if (std::string_view(argv[index]) == "--no-compositor") {
      compositor = false;
    } else {
      index = argc;
    }
  }
  if (index + 1 >= argc) {
    std::cerr << "usage: kivo-desktop-session [--no-compositor] -- PROGRAM [ARGUMENTS...]\n";
    return kUsageError;
  }
  const KivoTest::TestDesktop desktop(
      {.compositor = compositor, .sessionBus = true, .sound = true});
  if (!desktop.ready()) {
    std::cerr << "kivo-desktop-session: " << desktop.failure() << "\n";
    return kDesktopFailed;
  }
  return runProgram(argv + index + 1);
}
