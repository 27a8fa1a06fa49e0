/*
 * Runs a program with its standard output on a pipe and cuts what it writes into lines. The
 * constructor blocks until the first line or the end of the output; later lines come from
 * nextLine(), which empties buffered_ before it reads again.
 */
#include "tests/support/model/ChildProcess.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/model/SpawnArguments.h"

extern char** environ;

namespace KivoTest {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int output[2];
  // O_CLOEXEC keeps both pipe ends out of the program; the copy made on its standard output does
  // not carry the flag and stays open.
  if (argv.empty() || ::pipe2(output, O_CLOEXEC) != 0) {
    return;
  }
  std::vector<char*> arguments = spawnArguments(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned =
      ::posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  output_ = output[0];
  if (spawned != 0) {
    // The destructor must not signal anything after a failed start: kill() with -1 would reach
    // every process it may signal.
    pid_ = -1;
    return;
  }
  firstLine_ = nextLine();
}

std::optional<std::string> ChildProcess::nextLine() {
  for (;;) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    char chunk[4096];
    const ssize_t count = output_ >= 0 ? ::read(output_, chunk, sizeof chunk) : -1;
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // Text after the last newline is not returned as a line.
    if (count <= 0) {
      return std::nullopt;
    }
    buffered_.append(chunk, static_cast<std::size_t>(count));
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) {
    ::close(output_);
  }
}

}  // namespace KivoTest
