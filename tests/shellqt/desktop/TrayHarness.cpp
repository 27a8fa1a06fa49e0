// kivo-tray-harness --sprites DIR: the tray of the application over a test pet (the default
// actions registered, the given sprite set) on the X display, for the tray's desktop tests.
// Prints, one line each: "tray icon at X Y W H" whenever the icon's place on the screen changes
// (once a tray host has embedded it); "menu item TEXT at X Y W H" for every item of a menu, a
// submenu too, once it shows on the screen; "tray shows the icon" and "tray hides the icon"
// when the tray host's answer whether the icon is seen changes; "animation NAME" when the pet
// starts showing another clip; "alert MESSAGE" for an alert; "quit requested" (then exits 0) for
// the quit item. Ends with status 0 on SIGTERM. The login item is a development run's, over
// $XDG_CONFIG_HOME.
#include <QApplication>
#include <QMenu>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <signal.h>

#include "KivoApp/platform/X11WindowServer.h"
#include "KivoApp/shell/QtFolderOpener.h"
#include "KivoApp/shell/QtTrayHost.h"
#include "KivoApp/shell/TrayController.h"
#include "KivoApp/shell/core/AlertPresenter.h"
#include "KivoApp/shell/core/LoginItem.h"
#include "KivoApp/shell/core/UserDefaults.h"
#include "KivoApp/view/QtMainLoop.h"
#include "KivoApp/view/X11Desktop.h"
#include "tests/harness/HarnessPet.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kPollMilliseconds = 100;

void say(const std::string& line) {
  std::cout << line << std::endl;
}

class MemoryDefaults final : public KivoApp::UserDefaults {
 public:
  bool boolForKey(std::string_view key) const override {
    const auto found = values_.find(key);
    return found != values_.end() && found->second;
  }
  void setBool(std::string_view key, bool value) override { values_[std::string(key)] = value; }

 private:
  std::map<std::string, bool, std::less<>> values_;
};

// Prints the alert and leaves it unanswered.
class PrintedAlerts final : public KivoApp::AlertPresenter {
 public:
  void present(const KivoApp::Alert& alert, Answer) override { say("alert " + alert.message); }
};

std::string placeOf(const QRect& rect) {
  return std::to_string(rect.x()) + " " + std::to_string(rect.y()) + " " +
         std::to_string(rect.width()) + " " + std::to_string(rect.height());
}

// "menu item TEXT at X Y W H" for each item of an open menu, in screen pixels.
void listItems(const QMenu& menu) {
  for (QAction* action : menu.actions()) {
    if (!action->isSeparator()) {
      const QRect local = menu.actionGeometry(action);
      say("menu item " + action->text().replace("&&", "&").toStdString() + " at " +
          placeOf(QRect(menu.mapToGlobal(local.topLeft()), local.size())));
    }
  }
}

// The application's tray host, saying when its answer changes.
class ReportedTrayHost final : public KivoApp::TrayHost {
 public:
  explicit ReportedTrayHost(KivoApp::Desktop& desktop) : host_(&desktop) {}

  bool available() override {
    const bool now = host_.available();
    if (now != said_) {
      said_ = now;
      say(now ? "tray shows the icon" : "tray hides the icon");
    }
    return now;
  }
  void watch(std::function<void()> changed) override { host_.watch(std::move(changed)); }
  std::size_t showWalkFrames(std::size_t frame, std::size_t cycle, std::size_t ahead,
                             std::chrono::milliseconds interval) override {
    const std::size_t shown = host_.showWalkFrames(frame, cycle, ahead, interval);
    if (shown > 1) {
      say("walk frames shown in turn " + std::to_string(shown));
    }
    return shown;
  }
  void stopWalk() override { host_.stopWalk(); }

 private:
  KivoApp::QtTrayHost host_;
  bool said_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--sprites") {
    std::cerr << "usage: kivo-tray-harness --sprites DIR\n";
    return kUsageError;
  }
  const std::filesystem::path sprites = argv[2];
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  KivoApp::QtMainLoop loop;
  KivoApp::Log& log = KivoApp::Log::shared();
  KivoTest::HarnessPet pet(sprites, KivoTest::HarnessPet::SystemServices::quiet, log, loop);
  const KivoApp::Subscription animations = pet.controller()->addChangeListener(
      [shown = std::string()](const KivoApp::PetSnapshot& snapshot) mutable {
        if (snapshot.activeAnimation != shown) {
          shown = snapshot.activeAnimation;
          say("animation " + shown);
        }
      });

  KivoApp::LoginItem loginItem(std::nullopt, KivoApp::LoginItem::autostartFolderOfUser(), log);
  MemoryDefaults defaults;
  PrintedAlerts alerts;
  KivoApp::QtFolderOpener folders;
  // As the application composes it, so that walk frames are put on the icon's window as there.
  KivoApp::X11Desktop desktop(loop, KivoApp::X11WindowServer::open());
  ReportedTrayHost host(desktop);
  std::optional<KivoApp::TrayController> tray;
  tray.emplace(pet.controller(), KivoApp::TrayController::Services{
                                     .loop = loop,
                                     .log = log,
                                     .loginItem = loginItem,
                                     .defaults = defaults,
                                     .alerts = alerts,
                                     .folders = folders,
                                     .host = host,
                                     .requestQuit =
                                         [] {
                                           say("quit requested");
                                           QCoreApplication::quit();
                                         },
                                     .sprites = pet.location(),
                                 });

  QTimer placeWatch;
  QRect place;
  std::set<QMenu*> listed;  // open menus whose items were printed
  QObject::connect(&placeWatch, &QTimer::timeout, [&] {
    const QRect now = tray->statusItem().geometry();
    if (now != place && now.isValid()) {
      place = now;
      say("tray icon at " + placeOf(now));
    }
    std::set<QMenu*> open;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(window);
      if (menu && menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed()) {
        open.insert(menu);
        if (!listed.contains(menu)) {
          listItems(*menu);
        }
      }
    }
    listed = std::move(open);
  });
  placeWatch.start(kPollMilliseconds);

  std::thread stopper([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    loop.post([] { QCoreApplication::quit(); });
  });
  QApplication::exec();
  // Quitting from the menu leaves the signal thread waiting: wake it.
  ::kill(::getpid(), SIGTERM);
  stopper.join();
  tray.reset();
  return 0;
}
