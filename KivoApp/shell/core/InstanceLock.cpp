#include "KivoApp/shell/core/InstanceLock.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace KivoApp {
namespace {

// The holder never accepts: a start that finds the name taken only connects to learn who holds
// it, and once this queue is full it learns nothing and counts the holder as a pet.
constexpr int kPendingConnections = 1;

std::string systemMessage(int code) {
  return std::system_category().message(code);
}

// An address in the abstract namespace: a leading NUL, then the name, no terminator.
struct AbstractAddress {
  sockaddr_un address{};
  socklen_t length = 0;

  explicit AbstractAddress(std::string_view name) {
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// The user the holder of `address` runs as; absent when it cannot be asked.
std::optional<uid_t> holderUser(const AbstractAddress& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return std::nullopt;
  }
  std::optional<uid_t> user;
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::connect(fd, address.get(), address.length) == 0 &&
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
    user = credentials.uid;
  }
  ::close(fd);
  return user;
}

}  // namespace

Result<std::string> InstanceLock::sessionName(const std::filesystem::path& runtimeFolder) {
  struct stat folder {};
  if (::stat(runtimeFolder.c_str(), &folder) != 0) {
    return Failure{"cannot lock " + runtimeFolder.string() + ": " + systemMessage(errno)};
  }
  if (!S_ISDIR(folder.st_mode)) {
    return Failure{"cannot lock " + runtimeFolder.string() + ": " + systemMessage(ENOTDIR)};
  }
  return "kivo-" + std::to_string(::getuid()) + "-" + std::to_string(folder.st_dev) + "-" +
         std::to_string(folder.st_ino);
}

InstanceLock InstanceLock::acquire(const std::filesystem::path& runtimeFolder) {
  const auto name = sessionName(runtimeFolder);
  if (!name) {
    return InstanceLock(Status::unavailable, -1, name.error());
  }
  const auto unavailable = [&](const std::string& why) {
    return InstanceLock(
        Status::unavailable, -1,
        "cannot lock " + runtimeFolder.string() + " (" + name.value() + "): " + why);
  };
  // Close-on-exec, so a program the pet starts (a file manager) never keeps the name.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return unavailable(systemMessage(errno));
  }
  const AbstractAddress address(name.value());
  if (::bind(fd, address.get(), address.length) == 0 && ::listen(fd, kPendingConnections) == 0) {
    return InstanceLock(Status::held, fd, "");
  }
  const int code = errno;
  ::close(fd);
  if (code != EADDRINUSE) {
    return unavailable(systemMessage(code));
  }
  if (const auto user = holderUser(address); user && *user != ::getuid()) {
    return unavailable("the name is held by user " + std::to_string(*user));
  }
  return InstanceLock(Status::heldElsewhere, -1, "");
}

InstanceLock InstanceLock::acquire() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') {
    return InstanceLock(Status::unavailable, -1,
                        "cannot lock: XDG_RUNTIME_DIR is not set to an absolute folder");
  }
  return acquire(std::filesystem::path(runtime));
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
