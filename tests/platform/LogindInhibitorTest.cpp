/*
 * Checks that an idle inhibitor taken from logind is a descriptor whose number serves as the
 * assertion id, that releasing it or destroying the inhibitor closes it, and that failures come
 * back as negative codes. DBUS_SYSTEM_BUS_ADDRESS decides how a take ends: a path with no socket,
 * a private bus with a fake logind, or a private bus without the service. It is set before the
 * inhibitor is made. The KeepAwake cases drain the worker first and then run the main loop, before
 * they read the state.
 */
#include <cerrno>
#include <memory>
#include <string>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/behavior/ThreadedLoop.h"
#include "KivoApp/platform/LogindInhibitor.h"
#include "tests/platform/FakeLogindBus.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/ScopedEnvironment.h"
#include "tests/support/model/TempFolder.h"

namespace KivoApp {
namespace {

using KivoTest::LogRecorder;
using KivoTest::ScopedEnvironment;
using KivoTest::TempFolder;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

class WithoutSystemBus : public ::testing::Test {
 protected:
  TempFolder folder;
  // Members are built in order, so the folder exists when its path is read here. Nothing creates a
  // socket in it, so connecting fails even on a machine with a system bus.
  ScopedEnvironment bus{"DBUS_SYSTEM_BUS_ADDRESS",
                        "unix:path=" + (folder.path() / "no-bus-here").string()};
};

TEST_F(WithoutSystemBus, TakeFailsWithANegativeCode) {
  LogindInhibitor inhibitor;
  const auto taken = inhibitor.take(std::string(KeepAwake::kReason));
  EXPECT_LT(taken.code, 0);
  EXPECT_EQ(taken.assertionID, 0u);
}

TEST_F(WithoutSystemBus, KeepAwakeLogsTheFailureAndStaysReleased) {
  LogRecorder recorder;
  KivoTest::ManualLoop loop;
  ThreadedLoop worker;
  KeepAwake keepAwake(recorder.log(), loop, worker, std::make_unique<LogindInhibitor>());
  keepAwake.setActive(true, KeepAwake::kReason);
  keepAwake.setActive(false, KeepAwake::kReason);
  ASSERT_TRUE(worker.runSync([] {}));  // both switches have been answered
  // The worker's answers reach keepAwake when the manual loop runs them, so the worker has to be
  // drained first.
  loop.runPending();
  EXPECT_FALSE(keepAwake.active());
  EXPECT_EQ(keepAwake.assertionID(), 0u);
  // One message for two switches: switching off after a failed take logs nothing.
  EXPECT_THAT(
      recorder.messages(),
      ElementsAre(MatchesRegex("ERROR keep awake assertion failed \\(IOReturn=-[0-9]+\\)")));
}

TEST(LogindInhibitor, ReleaseOfAnIdItDoesNotHoldLeavesThatDescriptorOpen) {
  LogindInhibitor inhibitor;
  const int unrelated = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(unrelated, 0);
  // A real open descriptor, but not one that take() gave: closing by number alone would close a
  // file that other code owns.
  EXPECT_EQ(inhibitor.release(static_cast<uint32_t>(unrelated)), -EBADF);
  EXPECT_EQ(inhibitor.release(0), -EBADF);
  EXPECT_EQ(inhibitor.release(UINT32_MAX), -EBADF);
  EXPECT_NE(::fcntl(unrelated, F_GETFD), -1) << "the descriptor must still be open";
  ::close(unrelated);
}

class OnAPrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.available()) {
      GTEST_SKIP() << "dbus-daemon is not available";
    }
  }

  TempFolder folder;
  // The order matters: the bus needs the folder, and the variable needs the bus's address.
  // Destruction runs the other way, so the bus outlives the variable that names it.
  KivoTest::FakeLogindBus bus{folder.path()};
  ScopedEnvironment systemBus{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()};
};

TEST_F(OnAPrivateBus, TakeHoldsLogindsDescriptorUntilReleased) {
  LogindInhibitor inhibitor;
  const auto taken = inhibitor.take("testing keep awake");
  ASSERT_EQ(taken.code, 0);
  EXPECT_GE(taken.assertionID, 3u);
  EXPECT_THAT(bus.calls(), ElementsAre("idle|Kivo|testing keep awake|block"));
  EXPECT_TRUE(bus.handedOut(0, static_cast<int>(taken.assertionID)));

  EXPECT_EQ(inhibitor.release(taken.assertionID), 0);
  EXPECT_TRUE(bus.waitUntilReleased(0));
  // The first release gave up the id, so a second one must not close a descriptor that has since
  // been given the same number.
  EXPECT_EQ(inhibitor.release(taken.assertionID), -EBADF);
}

TEST_F(OnAPrivateBus, DestroyingTheInhibitorEndsWhatItHolds) {
  {
    LogindInhibitor inhibitor;
    const auto one = inhibitor.take("one");
    const auto two = inhibitor.take("two");
    EXPECT_TRUE(bus.handedOut(0, static_cast<int>(one.assertionID)));
    EXPECT_TRUE(bus.handedOut(1, static_cast<int>(two.assertionID)));
  }
  EXPECT_TRUE(bus.waitUntilReleased(0));
  EXPECT_TRUE(bus.waitUntilReleased(1));
}

TEST_F(OnAPrivateBus, RefusalGivesTheErrnoOfTheDBusError) {
  bus.refuseWith("org.freedesktop.DBus.Error.AccessDenied");
  LogindInhibitor inhibitor;
  const auto taken = inhibitor.take("refused");
  EXPECT_EQ(taken.code, -EACCES);
  EXPECT_EQ(taken.assertionID, 0u);
}

TEST_F(OnAPrivateBus, KeepAwakeHoldsTheInhibitorWhileOn) {
  LogRecorder recorder;
  KivoTest::ManualLoop loop;
  ThreadedLoop worker;
  KeepAwake keepAwake(recorder.log(), loop, worker, std::make_unique<LogindInhibitor>());
  keepAwake.setActive(true, KeepAwake::kReason);
  // The empty task runs after the take queued before it, so the take is done when this returns.
  ASSERT_TRUE(worker.runSync([] {}));
  loop.runPending();
  ASSERT_TRUE(keepAwake.active());
  const uint32_t id = keepAwake.assertionID();
  EXPECT_TRUE(bus.handedOut(0, static_cast<int>(id)));
  EXPECT_THAT(bus.calls(), ElementsAre("idle|Kivo|Kivo keep awake (prevent idle sleep)|block"));

  keepAwake.setActive(false, KeepAwake::kReason);
  // Waited for before the main loop runs: the descriptor is closed without the loop's help.
  EXPECT_TRUE(bus.waitUntilReleased(0));
  ASSERT_TRUE(worker.runSync([] {}));
  loop.runPending();
  EXPECT_FALSE(keepAwake.active());
  EXPECT_THAT(recorder.messages(),
              ElementsAre("INFO keep awake enabled (assertion id=" + std::to_string(id) + ")",
                          "INFO keep awake disabled (release IOReturn=0)"));
}

TEST(LogindInhibitorWithoutLogind, BusWithoutTheServiceGivesANegativeCode) {
  TempFolder folder;
  // Unlike with a missing socket, connecting works here and the call itself fails, as nobody owns
  // logind's name on this bus.
  KivoTest::FakeLogindBus bus(folder.path(), KivoTest::FakeLogindBus::Service::none);
  if (!bus.available()) {
    GTEST_SKIP() << "dbus-daemon is not available";
  }
  ScopedEnvironment systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
  LogindInhibitor inhibitor;
  EXPECT_LT(inhibitor.take("nobody answers").code, 0);
}

}  // namespace
}  // namespace KivoApp
