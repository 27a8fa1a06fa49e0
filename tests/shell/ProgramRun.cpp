/*
 * Runs a program to its end and returns its exit status with everything it wrote to standard
 * output and standard error. runProgram starts it with one pipe for each stream, drain reads both
 * until they end, and only then is the process waited for. Waiting first could hang, since a
 * program blocked on a full pipe does not exit.
 */
#include "tests/shell/ProgramRun.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/model/SpawnArguments.h"

// Passed to the child unchanged, so variables a test has set apply there too.
extern char** environ;

namespace KivoTest {
namespace {

// Reads both pipes until the program has closed them, so neither can fill up and stall it.
void drain(int outFd, int errFd, ProgramRun& run) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report only a hang-up and no readable data, so any event leads to a
      // read, which then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char chunk[4096];
      const ssize_t count = ::read(fds[i].fd, chunk, sizeof chunk);
      if (count > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        // poll skips negative descriptors, so the finished pipe drops out while the other is still
        // read. An interrupted read does not get here and is tried again.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv) {
  ProgramRun run;
  int out[2];
  int err[2];
  // An empty argument list has no program to start and gives back an untouched result.
  if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
    return run;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  std::vector<char*> arguments = spawnArguments(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates lose the close-on-exec flag and survive into the program, while the original
  // pipe ends close themselves there.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned == 0) {
    // This ends only because the parent's write ends are closed by now; with one still open, its
    // pipe would never read as finished.
    drain(out[0], err[0], run);
    int status = 0;
    // A program ended by a signal has no exit status, so the result keeps its initial one.
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  return run;
}

}  // namespace KivoTest
