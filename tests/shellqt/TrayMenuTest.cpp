// The tray's menu: its layout from the registry, titles shown as written, the quit item, and a
// menu replaced while it is open.
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/shell/core/DefaultActions.h"
#include "tests/shellqt/TrayWorld.h"

namespace KivoTest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// In menu order, since the layout is compared item by item. "更多 More" is left out because it
// appears just when some action belongs to no category.
const std::vector<std::string> kCategoryTitles{"情绪表情 Emotion",
                                               "特殊节日 Special",
                                               "表情包梗 Meme",
                                               "互动玩耍 Interact",
                                               "理毛伸展 Groom & Stretch",
                                               "看光标 Look around",
                                               "姿势休息 Posture & Rest",
                                               "工作摸鱼 Work & Fish",
                                               "系统状态 States",
                                               "玩耍藏起 Play & Hide",
                                               "其它 Misc"};

// The whole expected top level, so an extra, missing or misplaced item fails the comparison. With
// no submenus the two separators stand next to each other: "Kivo Cat", "---", "---", "设置 Settings"
// and so on.
std::vector<std::string> layoutAround(const std::vector<std::string>& submenus) {
  std::vector<std::string> layout{"Kivo Cat", "---"};
  layout.insert(layout.end(), submenus.begin(), submenus.end());
  layout.insert(layout.end(),
                {"---", "设置 Settings", "开机自启动 Launch at login", "---", "Quit Kivo"});
  return layout;
}

// Null both when no item shows the title and when that item opens no submenu.
QMenu* submenu(const QMenu* menu, const std::string& title) {
  QAction* item = itemShowing(menu, title);
  return item ? item->menu() : nullptr;
}

// Every item of every submenu, with the submenus' items as QMenu lists them.
std::vector<QAction*> actionItems(const QMenu* menu) {
  // Goes one level deep and leaves out top-level items such as the login switch and the quit item,
  // which carry no action.
  std::vector<QAction*> items;
  for (QAction* entry : menu->actions()) {
    if (entry->menu()) {
      const auto inner = entry->menu()->actions();
      items.insert(items.end(), inner.begin(), inner.end());
    }
  }
  return items;
}

TEST(TrayMenu, DefaultTableFillsElevenCategoriesThenMore) {
  TrayWorld world;
  QMenu* menu = world.makeTray().currentMenu();

  std::vector<std::string> submenus = kCategoryTitles;
  submenus.push_back("更多 More");
  EXPECT_THAT(shownItems(menu), ElementsAreArray(layoutAround(submenus)));
  EXPECT_THAT(shownItems(submenu(menu, "情绪表情 Emotion")),
              ElementsAre("Joy (喜-开心惊喜)", "Anger (怒-生气发怒)", "Sorrow (哀-伤心难过)",
                          "Cheer (乐-欢乐大笑)", "Scared (惊吓-受惊吓)", "Sob (委屈捂脸大哭)"));
  EXPECT_THAT(shownItems(submenu(menu, "其它 Misc")),
              ElementsAre("Camera pose (举相机)", "Camcorder pose (举摄像机)",
                          "Toggle keep-awake (别让电脑关机)"));
  EXPECT_THAT(shownItems(submenu(menu, "更多 More")), ElementsAre("Eat (吃饭)", "Drink (喝水)"));
  // The name at the top and the settings entry are shown but cannot be chosen.
  EXPECT_FALSE(itemShowing(menu, "Kivo Cat")->isEnabled());
  EXPECT_FALSE(itemShowing(menu, "设置 Settings")->isEnabled());

  // Each default action once, under the title it was registered with.
  std::map<std::string, std::string> titleOfItem;
  for (const QAction* item : actionItems(menu)) {
    // The menu keeps the action's id in the item's data, which ties an item to its action whatever
    // its title says.
    const std::string id = item->data().toString().toStdString();
    // emplace reports false when the id is already there, which is how a second item for the same
    // action is noticed.
    EXPECT_TRUE(titleOfItem.emplace(id, shown(item)).second) << id << " is offered twice";
  }
  // Equal counts rule out items beyond the default table. A missing action is then caught below,
  // where looking up its id gives an empty title.
  ASSERT_EQ(titleOfItem.size(), KivoApp::kDefaultActionCount);
  for (const KivoApp::DefaultAction& action : KivoApp::defaultActions()) {
    EXPECT_EQ(titleOfItem[std::string(action.id)], action.title) << action.id;
  }
}

TEST(TrayMenu, TitlesWithAnAmpersandShowItAndMarkNoShortcut) {
  TrayWorld world;
  QMenu* menu = world.makeTray().currentMenu();

  QMenu* groom = submenu(menu, "理毛伸展 Groom & Stretch");
  ASSERT_NE(groom, nullptr);
  EXPECT_NE(itemShowing(groom, "Stretch & yawn (伸展打哈欠)"), nullptr);
  EXPECT_NE(itemShowing(groom, "Sniff & scratch (嗅闻抓地板)"), nullptr);
  // Held in a named list because actions() returns a new list at each call, and begin() and end()
  // must come from the same one.
  const QList<QAction*> top = menu->actions();
  std::vector<QAction*> everything(top.begin(), top.end());
  const std::vector<QAction*> inner = actionItems(menu);
  everything.insert(everything.end(), inner.begin(), inner.end());
  for (const QAction* item : everything) {
    // The lookups above would also accept a lone "&" in the text, since shown() leaves it as it
    // is. Qt takes a lone "&" as the mark of a shortcut key and "&&" as a plain ampersand, so this
    // check tells the two apart.
    EXPECT_TRUE(QKeySequence::mnemonic(item->text()).isEmpty())
        << shown(item) << " would take a keyboard shortcut from its text";
  }
}

TEST(TrayMenu, WithoutActionsOnlyTheFixedItemsShow) {
  // Categories without a registered action must leave no empty submenu behind.
  TrayWorld world({.defaultActions = false});
  EXPECT_THAT(shownItems(world.makeTray().currentMenu()), ElementsAreArray(layoutAround({})));
}

// An id registered twice: named by a category it shows once with the later title; named by no
// category each registration shows under "更多 More". Every item runs the later handler.
TEST(TrayMenu, AnIdRegisteredTwiceRunsTheLaterHandler) {
  struct Case {
    std::string id;
    std::string submenu;
    std::vector<std::string> expectedItems;
  };
  // A category names "groom", so its two registrations give one item. None names "extra", so both
  // titles stay, in the order they were registered.
  const std::vector<Case> cases{
      {"groom", "理毛伸展 Groom & Stretch", {"Groom again"}},
      {"extra", "更多 More", {"Groom", "Groom again"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TrayWorld world({.defaultActions = false});
    std::vector<std::string> ran;
    world.pet().actions.registerAction(c.id, "Groom", [&ran] { ran.push_back("first"); });
    // Registered before the tray is made, so its first menu already has both.
    world.pet().actions.registerAction(c.id, "Groom again", [&ran] { ran.push_back("later"); });
    QMenu* menu = world.makeTray().currentMenu();

    EXPECT_THAT(shownItems(menu), ElementsAreArray(layoutAround({c.submenu})));
    QMenu* holder = submenu(menu, c.submenu);
    ASSERT_NE(holder, nullptr);
    EXPECT_THAT(shownItems(holder), ElementsAreArray(c.expectedItems));
    for (QAction* item : holder->actions()) {
      item->trigger();
    }
    // One "later" for each item triggered: one run for "groom", two for "extra". A single "first"
    // would mean an item kept the handler it was registered with.
    EXPECT_EQ(ran, std::vector<std::string>(c.expectedItems.size(), "later"));
  }
}

TEST(TrayMenu, QuitItemAsksTheApplicationToQuitWithControlQ) {
  TrayWorld world;
  QAction* quit = itemShowing(world.makeTray().currentMenu(), "Quit Kivo");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->trigger();
  // The world's quit callback just counts, so the test program itself goes on.
  EXPECT_EQ(world.quitRequests(), 1);
}

// The open popup gets the keys, as X11 gives them to it; Qt's shortcuts never see them there.
TEST(TrayMenu, ControlQPressedInTheOpenMenuOrASubmenuClosesItAndQuits) {
  for (const bool inSubmenu : {false, true}) {
    SCOPED_TRACE(inSubmenu ? "submenu" : "menu");
    // A new world for each pass, so the quit count starts at zero again.
    TrayWorld world;
    QMenu* menu = world.makeTray().currentMenu();
    menu->popup(QPoint(40, 40));
    QMenu* open = menu;
    if (inSubmenu) {
      open = submenu(menu, kCategoryTitles.front());
      ASSERT_NE(open, nullptr);
      // Opened directly at its own place, with the parent menu still showing, as when a user has
      // moved into it.
      open->popup(QPoint(300, 40));
    }
    // Another letter with Control goes first, to show that the modifier alone does not quit.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendEvent(open, &other);
    EXPECT_EQ(world.quitRequests(), 0);
    QKeyEvent quitKey(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    // sendEvent delivers before it returns, so the results can be checked at once without running
    // an event loop.
    QCoreApplication::sendEvent(open, &quitKey);
    EXPECT_EQ(world.quitRequests(), 1);
    // In the submenu pass the key reaches the submenu alone, yet its parent has to close too.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(open->isVisible());
  }
}

TEST(TrayMenu, AMenuReplacedWhileItShowsGoesOnlyAfterItCloses) {
  TrayWorld world;
  KivoApp::TrayController& tray = world.makeTray();
  // A QPointer turns null when its object is deleted, so the test can ask about the old menu
  // without touching freed memory.
  QPointer<QMenu> open = tray.currentMenu();
  open->popup(QPoint(40, 40));
  ASSERT_TRUE(open->isVisible());

  tray.refreshMenu();
  EXPECT_NE(tray.currentMenu(), open.data());
  // The host must get the new menu at once, or the next click on the icon would open the old one.
  EXPECT_EQ(tray.statusItem().contextMenu(), tray.currentMenu());
  // Runs any deletion already requested: a menu deleted later without regard to its being open
  // would go here.
  runDeferredDeletes();
  ASSERT_FALSE(open.isNull()) << "deleted while it still shows";

  open->hide();
  // Closing may just post the deletion, so it is carried out here before the check.
  runDeferredDeletes();
  EXPECT_TRUE(open.isNull()) << "kept after it closed";
}

TEST(TrayMenu, TheLoginSwitchRebuildsTheMenuWithoutDeletingItsOwnItem) {
  TrayWorld world;
  KivoApp::TrayController& tray = world.makeTray();
  QPointer<QMenu> old = tray.currentMenu();
  QPointer<QAction> login = itemShowing(old, "开机自启动 Launch at login");
  ASSERT_FALSE(login.isNull());

  // The item's handler rebuilds the menu that owns the item. Deleting that menu on the spot would
  // destroy the item while its signal is still being delivered.
  login->trigger();
  ASSERT_FALSE(login.isNull()) << "the item went inside its own handler";
  EXPECT_NE(tray.currentMenu(), old.data());
  // The default world is an installed copy, so switching on succeeds and the new menu shows the
  // tick.
  EXPECT_TRUE(itemShowing(tray.currentMenu(), "开机自启动 Launch at login")->isChecked());
  runDeferredDeletes();
  // The old menu was not open, so it goes with the first round of deferred deletes.
  EXPECT_TRUE(old.isNull());
}

}  // namespace
}  // namespace KivoTest
