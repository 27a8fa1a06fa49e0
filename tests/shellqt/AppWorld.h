// The application delegate in a test world: virtual time, a generated sprite set with the
// farewell and intro clips a test asks for (and no walk frames: the tray shows the head), the fake
// desktop with one 1920 x 1080 screen, fake settings, alerts, workspace and audio, a login item
// over a temporary autostart folder and a control server on a free loopback port. Every log line is
// recorded in order.
//
//   AppWorld world({.clips = {{.name = "portalout", .seconds = 2}}});
//   world.launch();
//   world.delegate().requestQuit();
//   world.loop().advance(2.25);  // world.exitedAt() is 2.25
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/shell/AppDelegate.h"
#include "KivoApp/shell/core/LoginItem.h"
#include "tests/support/behavior/FakeIdleTimeSource.h"
#include "tests/support/behavior/FixedWallClock.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/behavior/SeededRandom.h"
#include "tests/support/model/ScopedEnvironment.h"
#include "tests/support/model/SpriteSetFixture.h"
#include "tests/support/model/TempFolder.h"
#include "tests/support/shell/FakeAlertPresenter.h"
#include "tests/support/shell/FakeAudioActivity.h"
#include "tests/support/shell/FakeFolderOpener.h"
#include "tests/support/shell/FakeTrayHost.h"
#include "tests/support/shell/FakeUserDefaults.h"
#include "tests/support/shell/FakeWindowListSource.h"
#include "tests/support/shell/FakeWorkspaceSource.h"
#include "tests/support/view/FakeDesktop.h"

namespace KivoTest {

class AppWorld {
 public:
  struct Options {
    // Clips besides "stand" and "sit" (one frame each unless given).
    std::vector<FixtureClip> clips{};
    // The behaviour file; with a context section context awareness runs.
    std::string behavior{};
    // An installed copy asks the first-run question and can register launch at login.
    bool installed = true;
    // The autostart folder cannot be created: registering fails.
    bool autostartBroken = false;
    // KIVO_PORT and KIVO_HOST while the world lives (absent: unset).
    std::optional<std::string> port = "0";
    std::optional<std::string> host = "127.0.0.1";
  };

  // Builds everything and the delegate (which loads the behaviour file); nothing has started.
  explicit AppWorld(const Options& options);
  ~AppWorld();

  KivoApp::AppDelegate& delegate() { return *delegate_; }
  ManualLoop& loop() { return loop_; }
  FakeDesktop& desktop() { return desktop_; }
  FakeUserDefaults& defaults() { return defaults_; }
  FakeAlertPresenter& alerts() { return alerts_; }
  KivoApp::LoginItem& loginItem() { return loginItem_; }

  // Posts the start-up, lets the loop run it and waits until the server has bound or failed.
  void launch();
  // Log lines so far, as "INFO <message>" or "ERROR <message>".
  std::vector<std::string> lines() const;
  // Called with each line as it is logged, on the logging thread (the server logs on its own).
  std::function<void(const std::string&)> onLine;
  bool logged(const std::string& line) const;
  // Virtual seconds from construction to the moment the application was told to end.
  std::optional<double> exitedAt() const { return exitedAt_; }
  int exits() const { return exits_; }

 private:
  void record(KivoApp::LogLevel level, const std::string& message);

  ScopedEnvironment port_;
  ScopedEnvironment host_;
  ManualLoop loop_;
  FixedWallClock clock_;
  SeededRandom random_;
  FakeIdleTimeSource idle_;
  TempFolder logFolder_;
  mutable std::mutex linesMutex_;
  std::vector<std::string> lines_;
  KivoApp::Log log_;
  SpriteSetFixture spriteSet_;
  KivoApp::SpriteLibrary sprites_;
  KivoApp::BehaviorConfigLoader loader_;
  KivoApp::KeepAwake keepAwake_;
  FakeDesktop desktop_;
  FakeUserDefaults defaults_;
  FakeAlertPresenter alerts_;
  FakeFolderOpener folders_;
  FakeTrayHost trayHost_;
  TempFolder home_;
  KivoApp::LoginItem loginItem_;
  FakeWorkspaceSource workspace_;
  FakeWindowListSource windows_;
  FakeAudioActivity audio_;
  std::optional<double> exitedAt_;
  int exits_ = 0;
  std::unique_ptr<KivoApp::AppDelegate> delegate_;
};

}  // namespace KivoTest
