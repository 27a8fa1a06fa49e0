/*
 * Runs a program with its standard output on a pipe, holds the constructor until the first full
 * line arrives, and stops the program in the destructor. That line serves as the sign that the
 * child is ready.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace KivoTest {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int output[2];
  if (argv.empty() || ::pipe2(output, O_CLOEXEC) != 0) {
    return;
  }
  std::vector<char*> arguments;
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 stays open across exec, while the close-on-exec originals do not reach
  // the program.
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned =
      ::posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  output_ = output[0];
  if (spawned != 0) {
    pid_ = -1;
    return;
  }
  std::string line;
  char c = 0;
  // Reads single bytes so that nothing after the newline is consumed.
  while (::read(output_, &c, 1) == 1) {
    if (c == '\n') {
      firstLine_ = line;
      return;
    }
    line += c;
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
