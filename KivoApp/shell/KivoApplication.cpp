#include "KivoApp/shell/KivoApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "KivoApp/behavior/KeepAwake.h"
#include "KivoApp/behavior/SystemRandom.h"
#include "KivoApp/behavior/SystemWallClock.h"
#include "KivoApp/behavior/ThreadedLoop.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/platform/InputActivity.h"
#include "KivoApp/platform/LogindInhibitor.h"
#include "KivoApp/platform/PulseAudioActivity.h"
#include "KivoApp/platform/X11WindowServer.h"
#include "KivoApp/platform/X11Workspace.h"
#include "KivoApp/shell/AppDelegate.h"
#include "KivoApp/shell/DisplayProbe.h"
#include "KivoApp/shell/FontConfigWarmUp.h"
#include "KivoApp/shell/QtAlertPresenter.h"
#include "KivoApp/shell/QtFolderOpener.h"
#include "KivoApp/shell/QtReadableWatch.h"
#include "KivoApp/shell/QtTrayHost.h"
#include "KivoApp/shell/QtUserDefaults.h"
#include "KivoApp/shell/QuitRequests.h"
#include "KivoApp/shell/core/InstalledCopy.h"
#include "KivoApp/shell/core/LoginItem.h"
#include "KivoApp/view/QtMainLoop.h"
#include "KivoApp/view/QtPlatform.h"
#include "KivoApp/view/X11Desktop.h"

namespace KivoApp::KivoApplication {
namespace {

// Run by exit() when the process ends without returning from the event loop (Qt ends it when
// the X connection breaks): stops the threads that would otherwise outlive the log.
std::function<void()> stopThreadsAtExit;

void onExit() {
  if (stopThreadsAtExit) {
    std::exchange(stopThreadsAtExit, nullptr)();
  }
}

double primaryDevicePixelRatio() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

// The pet's objects, in the order they are built; the process ends with them when the event loop
// returns.
[[noreturn]] void runPet(Log& log, FontConfigWarmUp& fonts) {
  QtMainLoop loop;
  // Input wakes the sleeping pet through the idle counter's alarm, which its ticks need not ask.
  InputActivity input(log);
  input.watchConnectionWith(watchReadable);
  // Keep-awake's logind calls can block: they run on a worker, stopped before the main loop.
  ThreadedLoop logindWorker;
  KeepAwake keepAwake(log, loop, logindWorker, std::make_unique<LogindInhibitor>());
  SystemRandom random;
  SystemWallClock wallClock;
  X11Desktop desktop(loop, X11WindowServer::open());
  QtUserDefaults defaults(QtUserDefaults::defaultFile());
  QtAlertPresenter alerts;
  QtFolderOpener folders;
  QtTrayHost trayHost(&desktop);
  LoginItem loginItem(InstalledCopy::ofRunningExecutable(), LoginItem::autostartFolderOfUser(),
                      log);
  X11Workspace workspace(log, primaryDevicePixelRatio());
  std::optional<PulseAudioActivity> audio(std::in_place, log);

  AppDelegate delegate(
      AppDelegate::Services{.loop = loop,
                            .log = log,
                            .sprites = SpriteLibrary::shared(),
                            .spritesLocation = BundleLocation::ofRunningExecutable(),
                            .loader = BehaviorConfigLoader::shared(),
                            .random = random,
                            .wallClock = wallClock,
                            .keepAwake = keepAwake,
                            .idleTime = input,
                            .desktop = desktop,
                            .defaults = defaults,
                            .alerts = alerts,
                            .folders = folders,
                            .trayHost = trayHost,
                            .loginItem = loginItem,
                            .workspace = workspace,
                            .windows = workspace,
                            .audio = *audio,
                            .exitApplication = [] { QCoreApplication::exit(0); }});
  QuitRequests quits([&delegate] { delegate.requestQuit(); });
  stopThreadsAtExit = [&] {
    delegate.stopServerNow();
    audio.reset();
    logindWorker.stop();
  };
  delegate.scheduleLaunch();
  fonts.finish();
  const int status = QApplication::exec();
  // Termination has begun the control server's stop, which goes on in the background: the
  // process ends here without waiting for it, nor for the sound and logind threads, whose
  // joins can take seconds (grpc++ gives an open stream a grace before it cancels it). Nothing
  // is lost: the log is written line by line, the settings on each change, and the system
  // closes the lock, the inhibitor and the connections.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int run(int argc, char** argv) {
  if (QtPlatform::choose()) {
    if (Status reached = DisplayProbe::check(); !reached) {
      std::cerr << reached.error() << std::endl;
      return kNoDisplay;
    }
  }
  // Built before the exit handler is registered, so the log is destroyed after it runs.
  Log& log = Log::shared();
  std::atexit(onExit);
  FontConfigWarmUp fonts;
  QApplication application(argc, argv);
  QtPlatform::restoreEnvironment();
  QApplication::setApplicationName(QStringLiteral("kivo"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kivo"));
  // No main window: the pet ends only through its quit path.
  QApplication::setQuitOnLastWindowClosed(false);
  runPet(log, fonts);
}

}  // namespace KivoApp::KivoApplication
