// The root of the running pet: creates the controller, builds the object graph in its fixed
// start-up order, starts the control server, asks once whether the pet should start at login,
// and answers every quit request by playing the farewell clip before the application ends.
//
//   AppDelegate delegate(services);  // logs the behaviour file's load
//   delegate.scheduleLaunch();       // the start-up runs on the loop's next turn
//   QuitRequests quits([&] { delegate.requestQuit(); });
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "KivoApp/behavior/IdleTimeSource.h"
#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/RandomSource.h"
#include "KivoApp/behavior/Subscription.h"
#include "KivoApp/behavior/WallClock.h"
#include "KivoApp/control/KivoServer.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/shell/MouseTracker.h"
#include "KivoApp/shell/TrayController.h"
#include "KivoApp/shell/core/AlertPresenter.h"
#include "KivoApp/shell/core/ContextActivityCoordinator.h"
#include "KivoApp/shell/core/ContextDetector.h"
#include "KivoApp/shell/core/FolderOpener.h"
#include "KivoApp/shell/core/LoginItem.h"
#include "KivoApp/shell/core/UserDefaults.h"
#include "KivoApp/view/Desktop.h"
#include "KivoApp/view/PetPanel.h"

namespace KivoApp {

// Main thread only; every task it schedules runs on `loop`. The delegate owns the controller,
// the panel, the tray, the cursor poll, the server and context awareness until it is destroyed
// (the server's threads are joined then); destroy it before the QApplication.
class AppDelegate {
 public:
  // What the delegate and the objects it builds run on; each must outlive the delegate.
  struct Services {
    MainLoop& loop;
    Log& log;
    SpriteLibrary& sprites;
    // Where the sprite set is found (the tray reads its walk frames there).
    BundleLocation spritesLocation;
    BehaviorConfigLoader& loader;
    RandomSource& random;
    WallClock& wallClock;
    KeepAwake& keepAwake;
    IdleTimeSource& idleTime;
    Desktop& desktop;
    UserDefaults& defaults;
    AlertPresenter& alerts;
    FolderOpener& folders;
    TrayHost& trayHost;
    LoginItem& loginItem;
    WorkspaceSource& workspace;
    WindowListSource& windows;
    AudioActivity& audio;
    // Ends the application's event loop; called once, after the termination steps.
    std::function<void()> exitApplication;
  };

  // The answer to a quit request: end now, or once the farewell has played.
  enum class TerminateReply { now, later };

  static constexpr std::string_view kProfileId = "cat";
  static constexpr std::string_view kStartingLine = "kivo starting up";
  static constexpr std::string_view kReadyLine = "kivo ready";
  static constexpr std::string_view kQuitLine = "quit requested -> play portal farewell first";
  static constexpr std::string_view kShuttingDownLine = "kivo shutting down";

  // The first-run launch-at-login question, asked this long after start-up.
  static constexpr double kPromptDelay = 3.2;
  static constexpr std::string_view kPromptMessage = "让本可爱开机就陪着你?";
  static constexpr std::string_view kPromptInformative =
      "开启后, 每次开机 Kivo 小猫会自动出现在桌面。\n"
      "你随时可以在托盘小猫的菜单里关闭(设置 -> 开机自启动)。";
  static constexpr std::string_view kPromptAccept = "好呀, 开机启动";
  static constexpr std::string_view kPromptDecline = "暂不需要";
  static constexpr std::string_view kAcceptedPrefix =
      "first-run launch-at-login accepted, applied=";
  static constexpr std::string_view kDeclinedLine = "first-run launch-at-login declined";

  // Quit: the farewell clip's length, at least kShortestFarewell and at most kLongestFarewell
  // (a length that is not a number counts as the longest), plus kQuitGrace.
  static constexpr double kShortestFarewell = 0.3;
  static constexpr double kLongestFarewell = 10;
  static constexpr double kQuitGrace = 0.25;
  static double quitDelay(double farewellSeconds);

  // Creates the controller for kProfileId, which loads (and logs) the behaviour file.
  explicit AppDelegate(Services services);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Posts the start-up to the loop, so it runs once the event loop turns.
  void scheduleLaunch();
  // The start-up, strictly in order: log kStartingLine, register the default actions, create
  // and place the panel, show it, the tray, the right-click menu, the cursor poll, the intro
  // clip, the autonomous loop, context awareness, the cursor poll's change listener, the control
  // server, the tray's menu again, the launch-at-login question, log kReadyLine. No step fails.
  void applicationDidFinishLaunching();

  // The one quit path (tray, right-click menu, signals, the session manager): the first
  // request plays the farewell and ends the application after quitDelay(); a later one ends it
  // at once.
  void requestQuit();
  // The first request logs kQuitLine, plays the farewell and schedules the end: later; any
  // later request: now.
  TerminateReply applicationShouldTerminate();
  // Logs kShuttingDownLine and stops the server (in the background), the cursor poll and
  // context awareness.
  void applicationWillTerminate();

  // Stops the control server and waits for its threads, within the server's own deadline.
  // For a process that ends without returning from its event loop (the display went away).
  void stopServerNow();

  // What start-up built; empty before it (and for context awareness without a context section).
  const std::shared_ptr<PetController>& controller() const { return controller_; }
  PetPanel* panel() const { return panel_.get(); }
  TrayController* tray() const { return tray_.get(); }
  const MouseTracker* mouse() const { return mouse_.get(); }
  const KivoServer* server() const { return server_.get(); }
  const ContextActivityCoordinator* contextCoordinator() const { return contextCoordinator_.get(); }

 private:
  void startServer();
  void maybePromptLaunchAtLogin();
  void askLaunchAtLogin();
  // Runs the termination steps and ends the application; once.
  void terminate();

  Services services_;
  std::shared_ptr<PetController> controller_;
  std::unique_ptr<PetPanel> panel_;
  std::unique_ptr<TrayController> tray_;
  std::unique_ptr<MouseTracker> mouse_;
  // Refreshes the cursor poll after every broadcast, once start-up has added it.
  Subscription cursorRefresh_;
  std::unique_ptr<KivoServer> server_;
  std::shared_ptr<ContextActivityCoordinator> contextCoordinator_;
  bool farewellPlaying_ = false;
  bool terminated_ = false;
  Timer promptTimer_;
  Timer quitTimer_;
  // Held weakly by the closures handed to other objects: they do nothing once it is gone.
  std::shared_ptr<AppDelegate*> self_;
};

}  // namespace KivoApp
