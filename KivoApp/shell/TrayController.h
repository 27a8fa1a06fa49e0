// The pet's handle in the desktop's tray: a walking cat icon (or a drawn cat head) and the menu
// of every registered action in fixed categories, the launch-at-login switch and the quit item.
// The same menu is the cat's right-click menu. The application creates one at start-up.
//
//   TrayController tray(controller, {.loop = loop, .log = log, ...});
//   catView.contextMenuProvider = [&tray] { return tray.currentMenu(); };
#pragma once

#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteFolder.h"
#include "KivoApp/shell/TrayCatAnimator.h"
#include "KivoApp/shell/TrayIconEngine.h"
#include "KivoApp/shell/TrayWalkIconEngine.h"
#include "KivoApp/shell/core/AlertPresenter.h"
#include "KivoApp/shell/core/FolderOpener.h"
#include "KivoApp/shell/core/LoginItem.h"
#include "KivoApp/shell/core/TrayHost.h"
#include "KivoApp/shell/core/UserDefaults.h"

namespace KivoApp {

// Main thread only, with a QApplication alive. Lives as long as the application; the icon
// timer runs until it goes, while a tray host shows the icon (nobody sees a walk without one).
class TrayController {
 public:
  // Each reference must outlive the tray controller.
  struct Services {
    MainLoop& loop;
    Log& log;
    LoginItem& loginItem;
    UserDefaults& defaults;
    AlertPresenter& alerts;
    FolderOpener& folders;              // shows the autostart folder from the failure alert
    TrayHost& host;                     // whether a tray shows the icon, and when that changes
    std::function<void()> requestQuit;  // the application's one quit path
    BundleLocation sprites;             // where the sprite set, and its "walk" folder, is found
  };

  // One submenu of the menu: its title and the action ids it offers, in order.
  struct Category {
    std::string_view title;
    std::vector<std::string_view> ids;
  };

  // The icon's own size is for a bar this thick, 4 points less, at least 16; the tray shows it
  // drawn afresh at the size of the slot its host gives it.
  static constexpr double kNominalBarThickness = 22;
  static constexpr double kIconPointHeight = std::max(kNominalBarThickness - 4, 16.0);
  // Points of the drawn head when there are no walk frames.
  static constexpr double kHeadPointSize = 18;
  // Time between two walk frames.
  static constexpr std::chrono::milliseconds kWalkFrameInterval{100};
  // Walk frames handed at once to a host that has the display server time them: three seconds'
  // worth, one wake-up of the pet for them.
  static constexpr std::size_t kWalkFramesAhead = 30;

  static constexpr std::string_view kLoadedLinePrefix = "tray walk animation loaded: frames=";
  static constexpr std::string_view kOpenFolderFailedPrefix = "open autostart folder failed: ";
  static constexpr std::string_view kMoreTitle = "更多 More";
  static constexpr std::string_view kQuitTitle = "Quit Kivo";
  static constexpr std::string_view kLoginTitle = "开机自启动 Launch at login";

  // The alert after switching launch at login on failed.
  static constexpr std::string_view kLoginFailedMessage = "未能开启开机自启动";
  static constexpr std::string_view kLoginFailedInstalled =
      "系统可能需要你手动确认。请在桌面环境的「自动启动」设置中允许 Kivo 开机启动。";
  static constexpr std::string_view kLoginFailedDevelopment =
      "当前为开发运行(非安装版), 无法注册登录项。请安装后从已安装的 Kivo 启动再开启。";
  static constexpr std::string_view kOpenFolderButton = "打开自启动文件夹";
  static constexpr std::string_view kDismissButton = "知道了";

  // The submenus in menu order; ids without a registered action are left out of them.
  static std::span<const Category> actionCategories();

  // Loads the icon (logging the frame count), starts the icon timer when there are two frames
  // or more, builds the menu and shows the tray icon (it appears once a tray host runs). The
  // walk pauses on its frame while no tray host shows it and goes on 0.1 s after one does.
  TrayController(std::shared_ptr<PetController> controller, Services services);
  ~TrayController();
  TrayController(const TrayController&) = delete;
  TrayController& operator=(const TrayController&) = delete;

  // The menu of the tray icon and the cat; built when there is none. Owned by the tray; a
  // later refreshMenu() replaces it (the old one goes once it has closed).
  QMenu* currentMenu();
  // Builds the menu anew from the registry's actions and the login item's state, and makes it
  // the tray's and the cat's menu. A replaced menu that is open is deleted after it closes, and
  // never inside the handler of its own item.
  void refreshMenu();
  // A new menu from the registry and the login item as they are now; not kept.
  std::unique_ptr<QMenu> buildMenu();

  // The menu's commands.
  void onAction(const std::string& id);
  void onToggleLogin();
  void onQuit();

  // The image the tray icon shows now (a walk frame at the bar's size, or the head); null when
  // there is none.
  QImage iconImage() const;
  const QSystemTrayIcon& statusItem() const { return statusItem_; }

 private:
  void loadWalkAnimation();
  void startWalkAnimation();
  void trayHostChanged();
  void scheduleNextWalkFrame(MainLoop::Clock::duration after);
  void showNextWalkFrame();
  // Frames the host has shown since walkIndex_ of those it shows after it.
  int64_t walkStepsShown() const;
  // The walk frame on show: walkIndex_, or one of the frames the host shows after it.
  std::size_t frameOnShow() const;
  void addActionCategories(QMenu& menu);
  // Leaves out a submenu without items.
  void addSubmenu(QMenu& menu, std::string_view title,
                  const std::vector<const ActionRegistry::Action*>& items);
  void addActionItem(QMenu& menu, const ActionRegistry::Action& action);
  void retire(std::unique_ptr<QMenu> menu);
  void showFailureAlert();

  std::shared_ptr<PetController> controller_;
  Services services_;
  std::vector<std::unique_ptr<TrayIconEngine>> walkFrames_;  // the walk's frames
  QIcon walkIcon_;  // the walk as one icon: it draws the frame on show
  QImage headImage_;
  std::size_t walkIndex_ = 0;                // the frame shown at walkShownAt_
  MainLoop::Clock::time_point walkShownAt_;  // when the host showed walkIndex_
  std::size_t walkShownAhead_ = 1;  // frames the host shows from then on, one each interval
  // After the walk its icon draws, so that it goes first.
  QSystemTrayIcon statusItem_;
  Timer iconTimer_;
  std::unique_ptr<QMenu> cachedMenu_;
  std::vector<QPointer<QMenu>> retiredMenus_;  // replaced while open, deleted once closed
};

}  // namespace KivoApp
