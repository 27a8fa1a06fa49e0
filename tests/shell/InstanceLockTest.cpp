// One pet per user: the lock on $XDG_RUNTIME_DIR/kivo.lock.
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KivoApp/shell/InstanceLock.h"
#include "tests/support/model/ScopedEnvironment.h"
#include "tests/support/model/TempFolder.h"

namespace {

using KivoApp::InstanceLock;
using Status = InstanceLock::Status;

class InstanceLockTest : public testing::Test {
 protected:
  KivoTest::TempFolder runtime;
  KivoTest::ScopedEnvironment variable{"XDG_RUNTIME_DIR", runtime.path().string()};
  std::filesystem::path lockFile = runtime.path() / "kivo.lock";
};

// Another process that took the lock and keeps running until end(): either the locking program
// itself or, with `execAfterwards`, a program it then became (as a helper the pet starts).
struct LockingChild {
  pid_t pid = -1;
  int input = -1;  // the exec'd program's standard input, held open so it keeps running
};

LockingChild lockingChild(const std::filesystem::path& lockFile, bool execAfterwards) {
  int ready[2];
  int input[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe(input) != 0) {
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const InstanceLock lock = InstanceLock::acquire(lockFile);
    const char held = lock.status() == Status::held ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) {
      ::_exit(1);
    }
    if (execAfterwards) {
      ::dup2(input[0], STDIN_FILENO);
      ::execlp("cat", "cat", static_cast<char*>(nullptr));
    }
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(input[0]);
  char held = 'n';
  bool ok = ::read(ready[0], &held, 1) == 1 && held == 'y';
  if (execAfterwards) {
    // The close-on-exec pipe reads as ended once the exec has replaced the locking program.
    ok = ok && ::read(ready[0], &held, 1) == 0;
  }
  ::close(ready[0]);
  return {ok ? pid : -1, input[1]};
}

bool isRunning(pid_t pid) {
  return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

void end(const LockingChild& child) {
  ::close(child.input);
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, nullptr, 0);
}

TEST_F(InstanceLockTest, ASecondHolderIsToldAndTheFirstReleasesOnDestruction) {
  ASSERT_EQ(InstanceLock::defaultPath(), lockFile);
  std::optional<InstanceLock> first = InstanceLock::acquire();
  ASSERT_EQ(first->status(), Status::held) << first->problem();
  struct stat status {};
  ASSERT_EQ(::lstat(lockFile.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  EXPECT_EQ(InstanceLock::acquire().status(), Status::heldElsewhere);
  first.reset();
  EXPECT_EQ(InstanceLock::acquire().status(), Status::held);
}

TEST_F(InstanceLockTest, AKilledHolderLeavesNoStaleLock) {
  const LockingChild child = lockingChild(lockFile, false);
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(InstanceLock::acquire(lockFile).status(), Status::heldElsewhere);
  end(child);
  EXPECT_EQ(InstanceLock::acquire(lockFile).status(), Status::held);
}

TEST_F(InstanceLockTest, AProgramThePetStartsDoesNotKeepTheLock) {
  const LockingChild child = lockingChild(lockFile, true);
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(InstanceLock::acquire(lockFile).status(), Status::held);
  EXPECT_TRUE(isRunning(child.pid)) << "the program must still run when the lock is taken";
  end(child);
}

TEST_F(InstanceLockTest, APlantedLinkOrFolderIsNeverLockedThrough) {
  KivoTest::TempFolder elsewhere;
  const auto target = elsewhere.write("victim", "keep");
  std::filesystem::create_symlink(target, lockFile);
  const InstanceLock throughLink = InstanceLock::acquire(lockFile);
  EXPECT_EQ(throughLink.status(), Status::unavailable);
  EXPECT_NE(throughLink.problem().find(lockFile.string()), std::string::npos);

  std::filesystem::remove(lockFile);
  std::filesystem::create_directory(lockFile);
  EXPECT_EQ(InstanceLock::acquire(lockFile).status(), Status::unavailable);
}

TEST_F(InstanceLockTest, WithoutAnAbsoluteRuntimeFolderNoLockIsTaken) {
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/run")}) {
    variable.set(value);
    EXPECT_FALSE(InstanceLock::defaultPath()) << value.value_or("(unset)");
    const InstanceLock lock = InstanceLock::acquire();
    EXPECT_EQ(lock.status(), Status::unavailable);
    EXPECT_FALSE(lock.problem().empty());
  }
}

}  // namespace
