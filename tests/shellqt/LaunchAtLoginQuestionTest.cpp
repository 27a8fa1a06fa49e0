// The first-run question: asked 3.2 s after start-up, only from an installed copy that has not
// asked before; the key is set before it shows; the answer enables launch at login or not.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/shellqt/AppWorld.h"

namespace KivoTest {
namespace {

using KivoApp::AppDelegate;
using KivoApp::UserDefaults;

// Positions in the alert's list of buttons, which the test below checks against their labels.
constexpr std::size_t kAccept = 0;
constexpr std::size_t kDecline = 1;

struct QuestionCase {
  std::string name;
  bool installed;
  bool askedBefore;
  std::optional<std::size_t> answer;  // absent: the question must not be asked
  // The lines logged from the answer onwards, in order and complete; start-up lines are not among
  // them.
  std::vector<std::string> expectedLines;
  bool expectedEnabled;
};

// GoogleTest finds this by the argument's type and shows the case's name instead of the raw bytes
// of the struct.
void PrintTo(const QuestionCase& c, std::ostream* out) {
  *out << c.name;
}

class LaunchAtLoginQuestion : public testing::TestWithParam<QuestionCase> {};

// Cases with an answer check the alert, answer it and follow the effects on the menu, the log and
// the login item. Cases without one only check that nothing is asked and nothing changes.
TEST_P(LaunchAtLoginQuestion, AskedOnceFromAnInstalledCopy) {
  const QuestionCase& c = GetParam();
  AppWorld world({.installed = c.installed});
  if (c.askedBefore) {
    world.defaults().setBool(UserDefaults::kLaunchAtLoginAskedKey, true);
  }
  world.launch();
  // Stops a microsecond short of the delay to show that the question does not come early; the
  // second step reaches it.
  world.loop().advance(AppDelegate::kPromptDelay - 1e-6);
  EXPECT_FALSE(world.alerts().showing());
  world.loop().advance(1e-6);

  if (!c.answer) {
    // Waits another minute, so a question that merely came late would be caught too.
    world.loop().advance(60);
    EXPECT_TRUE(world.alerts().shown.empty());
    EXPECT_EQ(world.defaults().boolForKey(UserDefaults::kLaunchAtLoginAskedKey), c.askedBefore)
        << "a run that does not ask leaves the key alone";
    EXPECT_FALSE(world.loginItem().isEnabled());
    return;
  }
  // Ends the test if nothing was shown, since the next line takes the first element.
  ASSERT_EQ(world.alerts().shown.size(), 1U);
  const KivoApp::Alert& alert = world.alerts().shown.front();
  EXPECT_EQ(alert.message, "让本可爱开机就陪着你?");
  EXPECT_EQ(alert.informativeText,
            "开启后, 每次开机 Kivo 小猫会自动出现在桌面。\n"
            "你随时可以在托盘小猫的菜单里关闭(设置 -> 开机自启动)。");
  EXPECT_EQ(alert.cancelButton, kDecline) << "Escape and the close button decline";
  EXPECT_THAT(alert.buttons, testing::ElementsAre("好呀, 开机启动", "暂不需要"));
  EXPECT_TRUE(world.defaults().boolForKey(UserDefaults::kLaunchAtLoginAskedKey))
      << "the question counts as asked before it is answered";

  // Marks where the answer's own lines will begin.
  const std::size_t before = world.lines().size();
  // A QPointer becomes null when its object is destroyed, which lets the test see the old menu go.
  const QPointer<QMenu> menuBefore = world.delegate().tray()->currentMenu();
  world.alerts().answer(c.answer);
  // The menu is built again (its switch shows the answer's outcome), also for the cat.
  QMenu* menu = world.delegate().tray()->currentMenu();
  // Compared before the deferred deletion is delivered. The old menu still exists then, so a new
  // menu cannot have been given the same address.
  EXPECT_NE(menu, menuBefore.data());
  // An object handed to deleteLater() is destroyed when its deferred-delete event is delivered;
  // this delivers such events at once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(menuBefore.isNull()) << "the old menu goes";
  EXPECT_EQ(world.delegate().panel()->catView().contextMenuProvider(), menu);
  // Stays false when no item has the label, so the accepted case also fails if the switch is
  // missing from the menu.
  bool switchOn = false;
  for (const QAction* item : menu->actions()) {
    if (item->text() == "开机自启动 Launch at login") {
      switchOn = item->isChecked();
    }
  }
  EXPECT_EQ(switchOn, c.expectedEnabled);
  const std::vector<std::string> all = world.lines();
  // Compares everything after the mark, so an extra or a swapped line fails as well as a missing
  // one.
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            c.expectedLines);
  EXPECT_EQ(world.loginItem().isEnabled(), c.expectedEnabled);
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores. The last two cases each fail one condition for asking: the key is already set, or
// the copy is not installed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchAtLoginQuestion,
    testing::Values(
        QuestionCase{
            "Accepted",
            true,
            false,
            kAccept,
            {"INFO login item enabled", "INFO first-run launch-at-login accepted, applied=true"},
            true},
        QuestionCase{
            "Declined", true, false, kDecline, {"INFO first-run launch-at-login declined"}, false},
        QuestionCase{"AskedBefore", true, true, std::nullopt, {}, false},
        QuestionCase{"DevelopmentRun", false, false, std::nullopt, {}, false}),
    [](const testing::TestParamInfo<QuestionCase>& info) { return info.param.name; });

// The failing registration's lines, whose middle is the system's own message.
TEST(LaunchAtLoginQuestionOutcome, AnAcceptedQuestionThatCannotRegisterSaysSo) {
  // The autostart folder's parent is a regular file here, so accepting leads to a failed
  // registration.
  AppWorld world({.autostartBroken = true});
  world.launch();
  world.loop().advance(AppDelegate::kPromptDelay);
  ASSERT_TRUE(world.alerts().showing());
  world.alerts().answer(kAccept);
  const std::vector<std::string> lines = world.lines();
  // Guards the access to the last but one line below.
  ASSERT_GE(lines.size(), 2U);
  EXPECT_THAT(lines[lines.size() - 2], testing::StartsWith("ERROR login item toggle failed: "));
  EXPECT_EQ(lines.back(), "INFO first-run launch-at-login accepted, applied=false");
  EXPECT_EQ(world.alerts().shown.size(), 1U) << "no alert of its own";
}

// The key is set one second after start-up, while the question is still pending. Reading the key
// only at start-up would not be enough; it has to count when the delay runs out.
TEST(LaunchAtLoginQuestionOutcome, TheSwitchUsedBeforeTheQuestionSuppressesIt) {
  AppWorld world({});
  world.launch();
  world.loop().advance(1);
  // What the tray's switch does.
  world.defaults().setBool(UserDefaults::kLaunchAtLoginAskedKey, true);
  // Reaches 11 s, well past the 3.2 s at which the question would have come.
  world.loop().advance(10);
  EXPECT_TRUE(world.alerts().shown.empty());
}

}  // namespace
}  // namespace KivoTest
