/*
 * Starts a program with its output sent to a log, optionally gives it a pipe to report on, and
 * ends it again. The constructor spawns the child and keeps the read end of the pipe, from which
 * lines are then taken with a deadline. Every way of noticing the end goes through one step that
 * clears the process id and stores the wait status, so the later calls know there is nothing left
 * to signal or wait for.
 */
#include "tests/desktop/DesktopProcess.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/model/SpawnArguments.h"

extern char** environ;

namespace KivoTest {

namespace {

constexpr int kReadyDescriptor = 3;
// Pipe ends are moved above the descriptors the child's actions touch.
constexpr int kFirstFreeDescriptor = 10;
constexpr auto kReapPoll = std::chrono::milliseconds(5);

// An end left at 0, 1 or 2 would be replaced by the child's own redirections before it could be
// copied. The duplicate stays close-on-exec.
int movedAbove(int descriptor) {
  const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
  ::close(descriptor);
  return moved;
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& additions) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The "=" is part of the compared name, so an addition "PATHS=x" does not replace an inherited
    // "PATH=y".
    const auto name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& addition : additions) {
      replaced = replaced || addition.starts_with(name);
    }
    if (!replaced) {
      merged.emplace_back(text);
    }
  }
  merged.insert(merged.end(), additions.begin(), additions.end());
  return merged;
}

}  // namespace

DesktopProcess::DesktopProcess(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) {
    return;
  }
  int pipeEnds[2] = {-1, -1};
  if (options.readyPipe) {
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
      return;
    }
    pipeEnds[0] = movedAbove(pipeEnds[0]);
    pipeEnds[1] = movedAbove(pipeEnds[1]);
  }
  std::vector<std::string> arguments(argv);
  std::vector<std::string> environment = mergedEnvironment(options.environment);
  const std::string log = options.log.empty() ? "/dev/null" : options.log.string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Actions run in the order they were added: standard output must already point at the log when
  // it is copied to standard error.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (options.readyPipe) {
    // The copy made by dup2 is not close-on-exec, so the child keeps only this descriptor of the
    // pipe.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], kReadyDescriptor);
  }
  // Its own process group, so a terminal's Ctrl-C reaches the test, which ends its programs.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  const int spawned =
      ::posix_spawnp(&pid_, arguments[0].c_str(), &actions, &attributes,
                     spawnArguments(arguments).data(), spawnArguments(environment).data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held the write end too, reading would never reach end of file after the child
  // is gone.
  if (options.readyPipe) {
    ::close(pipeEnds[1]);
    ready_ = pipeEnds[0];
  }
  // The id is unspecified after a failed spawn; -1 makes the other methods treat it as not
  // running.
  if (spawned != 0) {
    pid_ = -1;
  }
}

DesktopProcess::~DesktopProcess() {
  // The child is ended before the read end closes, so a late write to the pipe still has a reader.
  stop();
  if (ready_ >= 0) {
    ::close(ready_);
  }
}

// Asking also reaps: once the child has ended, this call collects its status, and later calls
// answer from the cleared id.
bool DesktopProcess::running() {
  if (pid_ <= 0) {
    return false;
  }
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped(status);
    return false;
  }
  return true;
}

void DesktopProcess::reaped(int status) {
  // A reaped id can be given to another process, so it must not be signalled again.
  pid_ = -1;
  waitStatus_ = status;
}

std::optional<int> DesktopProcess::exitStatus() const {
  // A child ended by a signal has a wait status but no exit status, and gives nullopt like one
  // still running.
  if (waitStatus_ && WIFEXITED(*waitStatus_)) {
    return WEXITSTATUS(*waitStatus_);
  }
  return std::nullopt;
}

std::optional<std::string> DesktopProcess::readLine(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // Buffered text comes first: if one read brought "a\nb\n", the next call returns "b" without
    // touching the pipe, even with no time left.
    if (const auto newline = buffered_.find('\n'); newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (ready_ < 0 || left.count() <= 0) {
      return std::nullopt;
    }
    pollfd entry{.fd = ready_, .events = POLLIN, .revents = 0};
    const int polled = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled <= 0) {
      return std::nullopt;
    }
    char chunk[256];
    const ssize_t count = ::read(ready_, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // At end of file an unfinished last line stays in the buffer and is not returned.
    if (count <= 0) {
      return std::nullopt;
    }
    buffered_.append(chunk, static_cast<std::size_t>(count));
  }
}

bool DesktopProcess::waitForEnd(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (running()) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(kReapPoll);
  }
  return true;
}

void DesktopProcess::stop(std::chrono::milliseconds grace) {
  if (!running()) {
    return;
  }
  ::kill(pid_, SIGTERM);
  // The grace period lets the program react to SIGTERM; after it, SIGKILL cannot be ignored.
  if (!waitForEnd(grace)) {
    kill();
  }
}

void DesktopProcess::kill() {
  if (!running()) {
    return;
  }
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped(status);
}

}  // namespace KivoTest
