// One pet per user session: a Unix socket bound to a name in the kernel's abstract namespace,
// held for the life of the application. The name is made of the user id and the identity
// (device and inode) of the folder $XDG_RUNTIME_DIR names, so the pets of one session exclude
// each other, while pets given runtime folders of their own (as tests give them) do not. No
// file stands for the lock, so nothing planted in the runtime folder can take its place, and
// the kernel drops the name with the process: a crashed pet leaves no stale lock. The
// application takes it after the render modes are dispatched, so they run beside a pet.
//
//   InstanceLock lock = InstanceLock::acquire();
//   if (lock.status() == InstanceLock::Status::heldElsewhere) { std::cerr << ...; return 0; }
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "KivoApp/model/Result.h"

namespace KivoApp {

class InstanceLock {
 public:
  enum class Status {
    held,           // this object holds the lock
    heldElsewhere,  // another process of this user holds it: a pet already runs in the session
    unavailable,    // no lock could be taken (see problem()); the pet may run unguarded
  };

  // The line a second start writes on standard error before it ends with status 0.
  static constexpr std::string_view kAlreadyRunningLine = "kivo is already running for this user";

  // The abstract socket name of the session whose runtime folder is `runtimeFolder` (any path
  // to it, links followed): "kivo-<uid>-<device>-<inode>". A Failure when the path does not
  // name a folder.
  static Result<std::string> sessionName(const std::filesystem::path& runtimeFolder);

  // Binds the session's name without waiting. When the name is taken, the holder counts as a
  // pet of this user unless it is shown to run as another user (who could only have taken the
  // name to keep the pet from starting): that is unavailable.
  static InstanceLock acquire(const std::filesystem::path& runtimeFolder);
  // acquire() of $XDG_RUNTIME_DIR; unavailable when it is unset, empty or not absolute.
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
