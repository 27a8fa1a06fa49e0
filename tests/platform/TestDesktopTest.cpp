/*
 * Checks the test desktop itself: its display, runtime folder, session bus and window focus work
 * while it lives, $DISPLAY is given back afterwards, and its sound server can be killed and
 * started again.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/TestWindow.h"
#include "tests/desktop/WaitUntil.h"

namespace KivoTest {
namespace {

using std::chrono::seconds;

TEST(TestDesktop, ComesUpAndGivesItsEnvironmentBack) {
  const char* before = std::getenv("DISPLAY");
  // Copied, because a later change of the environment may invalidate the pointer from getenv().
  const std::string displayBefore = before != nullptr ? before : "(unset)";
  {
    TestDesktop desktop({.compositor = true, .sessionBus = true, .sound = true});
    ASSERT_TRUE(desktop.ready()) << desktop.failure();
    EXPECT_EQ(std::string(std::getenv("DISPLAY")), desktop.display());
    EXPECT_TRUE(std::filesystem::is_directory(std::getenv("XDG_RUNTIME_DIR")));
    EXPECT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);

    // Declared after the desktop, so the window goes away before the server it is on.
    TestWindow window({.gtkApplicationId = "org.example.Test", .pid = 4242});
    ASSERT_TRUE(window.id()) << "the test window did not map";
    EXPECT_EQ(desktop.activeWindow(), window.id());
  }
  const char* after = std::getenv("DISPLAY");
  EXPECT_EQ(after != nullptr ? after : "(unset)", displayBefore);
}

TEST(TestDesktop, SoundServerRestartsOnItsSocket) {
  TestDesktop desktop({.compositor = false, .sessionBus = false, .sound = true});
  ASSERT_TRUE(desktop.ready()) << desktop.failure();
  const auto first = desktop.soundServerPid();
  desktop.killSoundServer();
  EXPECT_FALSE(desktop.soundServerPid());
  ASSERT_TRUE(desktop.startSoundServer()) << "logs in " << desktop.logFolder();
  // A different pid shows that a new process serves the sound, not the killed one.
  EXPECT_NE(desktop.soundServerPid(), first);
}

}  // namespace
}  // namespace KivoTest
