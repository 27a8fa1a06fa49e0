/*
 * Takes an exclusive flock() on a file and ties it to the object's descriptor: acquire() opens,
 * checks and locks, moves hand the descriptor on, and closing it releases the lock. The file
 * itself stays on disk, since only the lock on it counts.
 */
#include "KivoApp/shell/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KivoApp {
namespace {

constexpr mode_t kLockMode = 0600;

}  // namespace

std::optional<std::filesystem::path> InstanceLock::defaultPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0' || *runtime != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(runtime) / kFileName;
}

InstanceLock InstanceLock::acquire(const std::filesystem::path& lockFile) {
  const auto unavailable = [&lockFile](const std::string& why) {
    return InstanceLock(Status::unavailable, -1, "cannot lock " + lockFile.string() + ": " + why);
  };
  // Non-blocking, so a FIFO planted at the path cannot stall the start; close-on-exec, so a
  // program the pet starts (a file manager) never keeps the lock after the pet ends.
  const int fd =
      ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockMode);
  if (fd < 0) {
    return unavailable(std::system_category().message(errno));
  }
  // Checked on the open descriptor, not the path, so the file examined is the very one that gets
  // locked.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return unavailable("not a regular file");
  }
  // The lock belongs to this opening of the file, so a second acquire() in the same process also
  // gets heldElsewhere.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close() may overwrite errno.
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) {
      return InstanceLock(Status::heldElsewhere, -1, "");
    }
    return unavailable(std::system_category().message(code));
  }
  return InstanceLock(Status::held, fd, "");
}

InstanceLock InstanceLock::acquire() {
  if (auto path = defaultPath()) {
    return acquire(*path);
  }
  return InstanceLock(Status::unavailable, -1,
                      "cannot lock: XDG_RUNTIME_DIR is not set to an absolute folder");
}

InstanceLock::InstanceLock(Status status, int fd, std::string problem)
    : status_(status), fd_(fd), problem_(std::move(problem)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : status_(other.status_),
      fd_(std::exchange(other.fd_, -1)),
      problem_(std::move(other.problem_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    status_ = other.status_;
    // Leaving -1 behind keeps the source's destructor from closing the descriptor, which would
    // drop the lock.
    fd_ = std::exchange(other.fd_, -1);
    problem_ = std::move(other.problem_);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

}  // namespace KivoApp
