// One pet per user: an advisory lock on $XDG_RUNTIME_DIR/kivo.lock, held for the life of the
// application. The system drops it with the process, so a crashed pet leaves no stale lock. The
// application takes it after the render modes are dispatched, so they run beside a pet.
//
//   InstanceLock lock = InstanceLock::acquire();
//   if (lock.status() == InstanceLock::Status::heldElsewhere) { std::cerr << ...; return 0; }
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace KivoApp {

class InstanceLock {
 public:
  enum class Status {
    held,           // this object holds the lock
    heldElsewhere,  // another process holds it: a pet already runs for this user
    unavailable,    // no lock could be taken (see problem()); the pet may run unguarded
  };

  static constexpr std::string_view kFileName = "kivo.lock";
  // The line a second start writes on standard error before it ends with status 0.
  static constexpr std::string_view kAlreadyRunningLine = "kivo is already running for this user";

  // $XDG_RUNTIME_DIR/kivo.lock; absent when the variable is unset, empty or not absolute.
  static std::optional<std::filesystem::path> defaultPath();

  // Opens (creating it 0600, never through a symbolic link) and locks the file without waiting.
  static InstanceLock acquire(const std::filesystem::path& lockFile);
  // acquire() of defaultPath(); unavailable without one.
  static InstanceLock acquire();

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Releases the lock when held.
  ~InstanceLock();

  Status status() const { return status_; }
  // Why the lock is unavailable; empty otherwise.
  const std::string& problem() const { return problem_; }

 private:
  InstanceLock(Status status, int fd, std::string problem);

  Status status_;
  int fd_;
  std::string problem_;
};

}  // namespace KivoApp
