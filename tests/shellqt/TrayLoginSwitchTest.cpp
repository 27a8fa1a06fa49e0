// The menu's launch-at-login switch: what it changes, what the rebuilt menu shows, and the
// alert when switching on fails, with what its first button does.
#include <QAction>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/shell/core/UserDefaults.h"
#include "tests/shellqt/TrayWorld.h"

namespace KivoTest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

enum class Before {
  off,
  on,
  unwritable,  // off, and the entry cannot be written: a folder stands at its path
};

// One click on the switch: the copy and the entry it starts from, then what the menu, the login
// item and the alert must be afterwards. The name becomes the test's suffix, so it has to be
// unique and made of letters, digits or underscores.
struct SwitchCase {
  std::string name;
  bool installed;
  Before before;
  bool checkedAfter;
  std::optional<std::string> alertText;  // absent: no alert
};

// Looks the switch up in the current menu at each call, because a click rebuilds the menu and an
// item fetched earlier belongs to the replaced one. The result is dereferenced unchecked, so a
// missing switch crashes the test.
QAction* loginSwitch(KivoApp::TrayController& tray) {
  return itemShowing(tray.currentMenu(), "开机自启动 Launch at login");
}

class TrayLoginSwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(TrayLoginSwitchTest, SwitchesAndAlertsOnlyWhenSwitchingOnFails) {
  const SwitchCase& c = GetParam();
  TrayWorld world({.installed = c.installed});
  if (c.before == Before::on) {
    // Arranged through an installed copy's item, since the world's own item may be a development
    // copy, which cannot switch itself on.
    ASSERT_TRUE(world.installedItem().setEnabled(true));
  } else if (c.before == Before::unwritable) {
    // Also creates the autostart folder, as the parent of the entry's path.
    std::filesystem::create_directories(world.loginItem().entryPath());
  }
  KivoApp::TrayController& tray = world.makeTray();
  // Proves the arrangement before the click: a folder at the entry's path must read as off, an
  // entry written by the installed copy as on.
  ASSERT_EQ(loginSwitch(tray)->isChecked(), c.before == Before::on);

  loginSwitch(tray)->trigger();

  // Expected in every case, so a failed switch and a development copy also count as having been
  // asked.
  EXPECT_TRUE(world.defaults().boolForKey(KivoApp::UserDefaults::kLaunchAtLoginAskedKey));
  EXPECT_EQ(loginSwitch(tray)->isChecked(), c.checkedAfter);
  // The menu and the login item are checked apart, so a tick that disagrees with the entry is
  // caught.
  EXPECT_EQ(world.loginItem().isEnabled(), c.checkedAfter);
  if (!c.alertText) {
    EXPECT_THAT(world.alerts().shown, IsEmpty());
    return;
  }
  ASSERT_EQ(world.alerts().shown.size(), 1u);
  const KivoApp::Alert& alert = world.alerts().shown.front();
  EXPECT_EQ(alert.message, "未能开启开机自启动");
  EXPECT_EQ(alert.informativeText, *c.alertText);
  EXPECT_THAT(alert.buttons, ElementsAre("打开自启动文件夹", "知道了"));
  EXPECT_EQ(alert.cancelButton, 1u) << "Escape and the close button dismiss the notice";
  world.alerts().answer(0);
  EXPECT_THAT(world.folders().opened, ElementsAre(world.autostart()));
  // In DevelopmentOffAlerts nothing has made this folder before, so the button's handler has to
  // create it.
  EXPECT_TRUE(std::filesystem::is_directory(world.autostart()));
}

const char* const kInstalledText =
    "系统可能需要你手动确认。请在桌面环境的「自动启动」设置中允许 Kivo 开机启动。";
const char* const kDevelopmentText =
    "当前为开发运行(非安装版), 无法注册登录项。请安装后从已安装的 Kivo 启动再开启。";

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayLoginSwitchTest,
    testing::Values(
        SwitchCase{"InstalledOffTurnsOn", true, Before::off, true, std::nullopt},
        SwitchCase{"InstalledOnTurnsOff", true, Before::on, false, std::nullopt},
        SwitchCase{"InstalledFailingAlerts", true, Before::unwritable, false, kInstalledText},
        SwitchCase{"DevelopmentOffAlerts", false, Before::off, false, kDevelopmentText},
        SwitchCase{"DevelopmentOnStaysOnSilently", false, Before::on, true, std::nullopt},
        SwitchCase{"DevelopmentFailingAlerts", false, Before::unwritable, false, kDevelopmentText}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

TEST(TrayLoginAlert, OnlyTheFirstButtonOpensTheFolderAndAFailureIsLogged) {
  struct Case {
    std::optional<std::size_t> answer;
    bool fileManagerAccepts;
    bool opened;
    bool logged;
  };
  // The last row has the file manager refuse: the request still counts as opened, and one failure
  // line is logged. The second row dismisses the alert without choosing a button.
  for (const Case& c : std::vector<Case>{
           {1, true, false, false}, {std::nullopt, true, false, false}, {0, false, true, true}}) {
    SCOPED_TRACE(c.answer ? static_cast<int>(*c.answer) : -1);
    // A development copy fails to switch on without further arranging, which brings up the alert
    // each row answers.
    TrayWorld world({.installed = false});
    world.folders().accepts = c.fileManagerAccepts;
    loginSwitch(world.makeTray())->trigger();
    world.alerts().answer(c.answer);
    EXPECT_EQ(world.folders().opened.size(), c.opened ? 1u : 0u);
    const std::string failure = "INFO open autostart folder failed: " + world.autostart().string();
    const std::vector<std::string> lines = world.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), failure), c.logged ? 1 : 0);
  }
}

TEST(TrayLoginAlert, AnAutostartFolderThatCannotBeMadeIsLoggedNotOpened) {
  TrayWorld world({.installed = false});
  // A file where the config folder should be: neither the entry nor the folder can be made.
  std::filesystem::create_directories(world.autostart().parent_path().parent_path());
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // click. The line above made just its parent, leaving the config path itself free for the file.
  std::ofstream(world.autostart().parent_path()) << "not a folder";
  loginSwitch(world.makeTray())->trigger();
  world.alerts().answer(0);
  EXPECT_THAT(world.folders().opened, IsEmpty());
  EXPECT_THAT(world.lines(), Contains(testing::StartsWith("INFO open autostart folder failed: ")));
}

}  // namespace
}  // namespace KivoTest
