// A tray controller in a test world: a controller on virtual time (with or without the default
// actions), the tray's own virtual-time loop, a recording log, a login item on a temporary
// autostart folder, fake settings, alerts and file manager, and a bundle folder the test fills
// with walk frames before it makes the tray.
//
//   TrayWorld world;
//   world.writeWalkFrame(40, 389, 270);
//   KivoApp::TrayController& tray = world.makeTray();
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/shell/TrayController.h"
#include "KivoApp/shell/core/LoginItem.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/TempFolder.h"
#include "tests/support/shell/FakeAlertPresenter.h"
#include "tests/support/shell/FakeFolderOpener.h"
#include "tests/support/shell/FakeTrayHost.h"
#include "tests/support/shell/FakeUserDefaults.h"

namespace KivoTest {

class TrayWorld {
 public:
  struct Options {
    bool defaultActions = true;  // the default table in the registry; else it starts empty
    bool installed = true;       // the login item belongs to an installed copy
  };

  TrayWorld() : TrayWorld(Options{}) {}
  explicit TrayWorld(const Options& options);
  ~TrayWorld();

  // The tray over everything above; made once.
  KivoApp::TrayController& makeTray();
  KivoApp::TrayController& tray() { return *tray_; }

  // The first sprite-folder candidate of the tray's bundle location, and its walk folder.
  std::filesystem::path walkFolder() const;
  // Writes walk frame `number` (frame_0NN.png) of width x height pixels, opaque in `shade`
  // of red (0 to 255), into walkFolder().
  void writeWalkFrame(int number, int width, int height, uint8_t shade = 200) const;
  // Writes `image` as walk frame `number`.
  void writeWalkFrame(int number, const KivoApp::RgbaImage& image) const;

  KivoApp::PetController& pet() { return world_.pet(); }
  ManualLoop& trayLoop() { return trayLoop_; }
  std::vector<std::string> lines() const { return log_.messages(); }
  const std::filesystem::path& autostart() const { return autostart_; }
  KivoApp::LoginItem& loginItem() { return *loginItem_; }
  // A login item of an installed copy over the same folder, for arranging its state.
  KivoApp::LoginItem installedItem();
  FakeUserDefaults& defaults() { return defaults_; }
  FakeAlertPresenter& alerts() { return alerts_; }
  FakeFolderOpener& folders() { return folders_; }
  FakeTrayHost& host() { return host_; }
  int quitRequests() const { return quitRequests_; }
  KivoApp::BundleLocation spritesLocation() const;

 private:
  ControllerWorld world_;
  ManualLoop trayLoop_;
  LogRecorder log_;
  TempFolder folder_;
  std::filesystem::path autostart_;
  std::optional<KivoApp::LoginItem> loginItem_;
  FakeUserDefaults defaults_;
  FakeAlertPresenter alerts_;
  FakeFolderOpener folders_;
  FakeTrayHost host_;
  int quitRequests_ = 0;
  std::unique_ptr<KivoApp::TrayController> tray_;
};

// The text a menu item shows: its title with "&&" as the "&" it stands for.
std::string shown(const QAction* action);
// The shown texts of a menu's items in order, a separator as "---".
std::vector<std::string> shownItems(const QMenu* menu);
// The item of `menu` (not of its submenus) that shows `text`; null when there is none.
QAction* itemShowing(const QMenu* menu, const std::string& text);
// Runs the deleteLater() requests posted so far.
void runDeferredDeletes();

}  // namespace KivoTest
