#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "KivoApp/platform/KeepAwake.h"
#include "KivoApp/platform/LogindInhibitor.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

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
  KeepAwake keepAwake(recorder.log(), std::make_unique<LogindInhibitor>());
  keepAwake.setActive(true, KeepAwake::kReason);
  keepAwake.setActive(false, KeepAwake::kReason);
  EXPECT_FALSE(keepAwake.active());
  EXPECT_EQ(keepAwake.assertionID(), 0u);
  EXPECT_THAT(
      recorder.messages(),
      ElementsAre(MatchesRegex("ERROR keep awake assertion failed \\(IOReturn=-[0-9]+\\)")));
}

TEST(LogindInhibitor, ReleaseOfAnIdItDoesNotHoldLeavesThatDescriptorOpen) {
  LogindInhibitor inhibitor;
  const int unrelated = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(unrelated, 0);
  EXPECT_EQ(inhibitor.release(static_cast<uint32_t>(unrelated)), -EBADF);
  EXPECT_EQ(inhibitor.release(0), -EBADF);
  EXPECT_EQ(inhibitor.release(UINT32_MAX), -EBADF);
  EXPECT_NE(::fcntl(unrelated, F_GETFD), -1) << "the descriptor must still be open";
  ::close(unrelated);
}

}  // namespace
}  // namespace KivoApp
