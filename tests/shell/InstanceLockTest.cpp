// One pet per user session: the lock named after $XDG_RUNTIME_DIR.
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KivoApp/shell/core/InstanceLock.h"
#include "tests/shell/RenderedImage.h"
#include "tests/support/model/ScopedEnvironment.h"
#include "tests/support/model/TempFolder.h"

namespace {

using KivoApp::InstanceLock;
using Status = InstanceLock::Status;

constexpr uid_t kNobody = 65534;

class InstanceLockTest : public testing::Test {
 protected:
  KivoTest::TempFolder runtime;
  KivoTest::ScopedEnvironment variable{"XDG_RUNTIME_DIR", runtime.path().string()};
};

// Another process that took the lock and keeps running until end(): either the locking program
// itself or, with `execAfterwards`, a program it then became (as a helper the pet starts).
struct LockingChild {
  pid_t pid = -1;
  int input = -1;  // the exec'd program's standard input, held open so it keeps running
};

LockingChild lockingChild(const std::filesystem::path& runtimeFolder, bool execAfterwards) {
  int ready[2];
  int input[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe(input) != 0) {
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const InstanceLock lock = InstanceLock::acquire(runtimeFolder);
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
  if (!ok) {
    // A child that found no lock to hold must not outlive the test (it shares its output).
    ::close(input[1]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return {};
  }
  return {pid, input[1]};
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
  std::optional<InstanceLock> first = InstanceLock::acquire();
  ASSERT_EQ(first->status(), Status::held) << first->problem();
  EXPECT_TRUE(std::filesystem::is_empty(runtime.path())) << "no file stands for the lock";

  EXPECT_EQ(InstanceLock::acquire().status(), Status::heldElsewhere);
  first.reset();
  EXPECT_EQ(InstanceLock::acquire().status(), Status::held);
}

TEST_F(InstanceLockTest, AKilledHolderLeavesNoStaleLock) {
  const LockingChild child = lockingChild(runtime.path(), false);
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(InstanceLock::acquire().status(), Status::heldElsewhere);
  end(child);
  EXPECT_EQ(InstanceLock::acquire().status(), Status::held);
}

TEST_F(InstanceLockTest, AProgramThePetStartsDoesNotKeepTheLock) {
  const LockingChild child = lockingChild(runtime.path(), true);
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(InstanceLock::acquire().status(), Status::held);
  EXPECT_TRUE(isRunning(child.pid)) << "the program must still run when the lock is taken";
  end(child);
}

// What sits in the runtime folder plays no part: a link, a pipe or a folder where an earlier
// version kept its lock file neither stops the first pet nor lets a second one start.
TEST_F(InstanceLockTest, NothingPlantedInTheRuntimeFolderLetsASecondPetStart) {
  KivoTest::TempFolder elsewhere;
  const auto target = elsewhere.write("victim", "keep");
  const auto planted = runtime.path() / "kivo.lock";
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a link", [&] { std::filesystem::create_symlink(target, planted); }},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); }},
      {"a folder", [&] { std::filesystem::create_directory(planted); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(planted);
    c.plant();
    const LockingChild first = lockingChild(runtime.path(), false);
    ASSERT_GT(first.pid, 0) << "the first pet holds the lock";
    EXPECT_EQ(InstanceLock::acquire().status(), Status::heldElsewhere);
    end(first);
  }
  EXPECT_EQ(KivoTest::fileBytes(target), "keep");
}

TEST_F(InstanceLockTest, TheSessionIsItsRuntimeFolderHoweverItIsNamed) {
  const InstanceLock first = InstanceLock::acquire();
  ASSERT_EQ(first.status(), Status::held) << first.problem();

  KivoTest::TempFolder links;
  std::filesystem::create_directory_symlink(runtime.path(), links.path() / "runtime");
  EXPECT_EQ(InstanceLock::acquire(links.path() / "runtime").status(), Status::heldElsewhere);
  EXPECT_EQ(InstanceLock::acquire(runtime.path() / "." / "").status(), Status::heldElsewhere);

  KivoTest::TempFolder otherSession;
  EXPECT_EQ(InstanceLock::acquire(otherSession.path()).status(), Status::held);
}

// Anyone may bind a name in the abstract namespace. One taken by another user is not a pet of
// this user: the pet runs unguarded with a reason to log rather than never start.
TEST_F(InstanceLockTest, ANameTakenByAnotherUserIsNoPetOfThisUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can run a holder as another user";
  }
  const auto name = InstanceLock::sessionName(runtime.path());
  ASSERT_TRUE(name) << name.error();
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t squatter = ::fork();
  if (squatter == 0) {
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    std::memcpy(address.sun_path + 1, name.value().data(), name.value().size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.value().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::setuid(kNobody) == 0 &&
                       ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       ::listen(fd, 1) == 0;
    const char answer = bound ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1 || !bound) {
      ::_exit(1);
    }
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 'n';
  const bool bound = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
  ::close(ready[0]);
  const InstanceLock lock = InstanceLock::acquire();
  ::kill(squatter, SIGKILL);
  ::waitpid(squatter, nullptr, 0);
  ASSERT_TRUE(bound);
  EXPECT_EQ(lock.status(), Status::unavailable);
  EXPECT_NE(lock.problem().find("held by user " + std::to_string(kNobody)), std::string::npos)
      << lock.problem();
}

TEST_F(InstanceLockTest, WithoutAnAbsoluteRuntimeFolderNoLockIsTaken) {
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/run")}) {
    variable.set(value);
    const InstanceLock lock = InstanceLock::acquire();
    EXPECT_EQ(lock.status(), Status::unavailable) << value.value_or("(unset)");
    EXPECT_FALSE(lock.problem().empty());
  }
  const InstanceLock missing = InstanceLock::acquire(runtime.path() / "missing");
  EXPECT_EQ(missing.status(), Status::unavailable);
  EXPECT_NE(missing.problem().find(runtime.path().string()), std::string::npos);
}

}  // namespace
