// The platform choice reads and writes the environment Qt reads at start: a choice the user
// made in the environment is kept, the rest is filled in, and given back once Qt has read it.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "KivoApp/view/QtPlatform.h"
#include "tests/support/model/ScopedEnvironment.h"

namespace {

using KivoTest::ScopedEnvironment;

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

struct PlatformCase {
  const char* name;
  std::optional<std::string> platform;
  std::optional<std::string> noShm;
  std::optional<std::string> noGlib;
  std::string platformAfter;
  std::string noShmAfter;
  std::string noGlibAfter;
  bool xcb;
};

class QtPlatformTest : public testing::TestWithParam<PlatformCase> {};

TEST_P(QtPlatformTest, FillsInWhatTheEnvironmentLeavesOpenUntilTheApplicationIsMade) {
  const PlatformCase& c = GetParam();
  const ScopedEnvironment platform("QT_QPA_PLATFORM", c.platform);
  const ScopedEnvironment noShm("QT_XCB_NO_MITSHM", c.noShm);
  const ScopedEnvironment noGlib("QT_NO_GLIB", c.noGlib);
  EXPECT_EQ(KivoApp::QtPlatform::choose(), c.xcb);
  EXPECT_EQ(variable("QT_QPA_PLATFORM"), c.platformAfter);
  EXPECT_EQ(variable("QT_XCB_NO_MITSHM"), c.noShmAfter);
  EXPECT_EQ(variable("QT_NO_GLIB"), c.noGlibAfter);
  // What programs the pet starts inherit: the environment as it was given.
  KivoApp::QtPlatform::restoreEnvironment();
  EXPECT_EQ(variable("QT_QPA_PLATFORM"), c.platform);
  EXPECT_EQ(variable("QT_XCB_NO_MITSHM"), c.noShm);
  EXPECT_EQ(variable("QT_NO_GLIB"), c.noGlib);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, QtPlatformTest,
    testing::Values(
        PlatformCase{"Unset", std::nullopt, std::nullopt, std::nullopt, "xcb", "1", "1", true},
        PlatformCase{"Empty", "", std::nullopt, std::nullopt, "xcb", "1", "1", true},
        PlatformCase{"XcbNamed", "xcb", std::nullopt, std::nullopt, "xcb", "1", "1", true},
        PlatformCase{"OtherPlatformKept", "offscreen", std::nullopt, std::nullopt, "offscreen", "1",
                     "1", false},
        PlatformCase{"SharedMemoryChoiceKept", std::nullopt, "0", std::nullopt, "xcb", "0", "1",
                     true},
        PlatformCase{"EmptySharedMemoryChoiceKept", std::nullopt, "", std::nullopt, "xcb", "", "1",
                     true},
        PlatformCase{"GlibChoiceKept", std::nullopt, std::nullopt, "", "xcb", "1", "", true}),
    [](const testing::TestParamInfo<PlatformCase>& info) { return std::string(info.param.name); });

}  // namespace
