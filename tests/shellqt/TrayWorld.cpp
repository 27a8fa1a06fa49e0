/*
 * Builds a tray controller over fakes, virtual-time loops and a temporary folder, and gives tests
 * the means to read its menu. The constructor fills the action registry and creates the login
 * item; makeTray() then hands these and the fakes to the controller. Actions, login state and walk
 * frames that the first menu or icon should reflect have to be arranged between the two. The free
 * functions compare menu items by the text a user sees and carry out postponed deletions, since
 * the tests run no event loop.
 */
#include "tests/shellqt/TrayWorld.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "KivoApp/model/PngImage.h"
#include "KivoApp/shell/core/DefaultActions.h"
#include "tests/support/behavior/EngineWorld.h"

namespace KivoTest {
namespace {

const KivoApp::InstalledCopy kInstalledCopy{.executable = "/opt/kivo/bin/kivo",
                                            .prefix = "/opt/kivo"};

}  // namespace

// The autostart path is built from the temporary folder, which must therefore be declared before
// it in the class. The folder itself is not created here, so tests can see whether the code under
// test makes it.
TrayWorld::TrayWorld(const Options& options)
    : world_({}, EngineWorld::behavior()), autostart_(folder_.path() / "config" / "autostart") {
  if (options.defaultActions) {
    KivoApp::registerDefaultActions(world_.petPointer());
  }
  loginItem_.emplace(options.installed ? std::optional(kInstalledCopy) : std::nullopt, autostart_,
                     log_.log());
}

TrayWorld::~TrayWorld() {
  // The tray goes first, while the services handed to it and the counter its quit callback raises
  // still exist.
  tray_.reset();
}

// The reference holds until the world ends or makeTray() is called again, which replaces the tray.
KivoApp::TrayController& TrayWorld::makeTray() {
  tray_ = std::make_unique<KivoApp::TrayController>(world_.petPointer(),
                                                    KivoApp::TrayController::Services{
                                                        .loop = trayLoop_,
                                                        .log = log_.log(),
                                                        .loginItem = *loginItem_,
                                                        .defaults = defaults_,
                                                        .alerts = alerts_,
                                                        .folders = folders_,
                                                        .host = host_,
                                                        .requestQuit = [this] { ++quitRequests_; },
                                                        .sprites = spritesLocation(),
                                                    });
  return *tray_;
}

KivoApp::BundleLocation TrayWorld::spritesLocation() const {
  return {.bundleFolder = folder_.path() / "bin",
          .resourcesFolder = folder_.path() / "share" / "kivo"};
}

std::filesystem::path TrayWorld::walkFolder() const {
  return spritesLocation().bundleFolder / "kivo_KivoApp.bundle" / "sprites" / "walk";
}

void TrayWorld::writeWalkFrame(int number, int width, int height, uint8_t shade) const {
  KivoApp::RgbaImage image = KivoApp::RgbaImage::transparent(width, height);
  // Steps from pixel to pixel; the first byte of each is red and the fourth is alpha.
  for (std::size_t i = 0; i < image.pixels.size(); i += KivoApp::RgbaImage::kChannels) {
    image.pixels[i] = shade;
    image.pixels[i + 3] = 255;
  }
  writeWalkFrame(number, image);
}

void TrayWorld::writeWalkFrame(int number, const KivoApp::RgbaImage& image) const {
  const auto png = KivoApp::PngImage::encode(image);
  // A failed assertion leaves just this function: the test is marked as failed but its caller runs
  // on.
  ASSERT_TRUE(png.ok()) << png.error();
  std::filesystem::create_directories(walkFolder());
  char name[32];
  // Pads to three digits, so 40 gives frame_040.png.
  std::snprintf(name, sizeof name, "frame_%03d.png", number);
  // Binary mode keeps the PNG bytes unchanged, and the temporary stream closes here, so a tray
  // made next reads a complete file.
  std::ofstream(walkFolder() / name, std::ios::binary) << png.value();
}

KivoApp::LoginItem TrayWorld::installedItem() {
  return KivoApp::LoginItem(kInstalledCopy, autostart_, log_.log());
}

std::string shown(const QAction* action) {
  return action->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
}

std::vector<std::string> shownItems(const QMenu* menu) {
  std::vector<std::string> texts;
  for (const QAction* action : menu->actions()) {
    texts.push_back(action->isSeparator() ? "---" : shown(action));
  }
  return texts;
}

// Gives the first match when several items show the same text.
QAction* itemShowing(const QMenu* menu, const std::string& text) {
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && shown(action) == text) {
      return action;
    }
  }
  return nullptr;
}

void runDeferredDeletes() {
  // Null stands for every receiver. The event type is named because deleteLater() requests are
  // otherwise left waiting when no event loop runs.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace KivoTest
