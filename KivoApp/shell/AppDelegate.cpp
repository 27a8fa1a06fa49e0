#include "KivoApp/shell/AppDelegate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "KivoApp/control/KivoService.h"
#include "KivoApp/shell/core/ControlEndpoint.h"
#include "KivoApp/shell/core/DefaultActions.h"

namespace KivoApp {

double AppDelegate::quitDelay(double farewellSeconds) {
  const double farewell = farewellSeconds <= kLongestFarewell ? farewellSeconds : kLongestFarewell;
  return std::max(farewell, kShortestFarewell) + kQuitGrace;
}

AppDelegate::AppDelegate(Services services)
    : services_(std::move(services)),
      controller_(PetController::create(std::string(kProfileId),
                                        PetController::Services{.loop = services_.loop,
                                                                .sprites = services_.sprites,
                                                                .loader = services_.loader,
                                                                .random = services_.random,
                                                                .wallClock = services_.wallClock,
                                                                .log = services_.log,
                                                                .keepAwake = services_.keepAwake,
                                                                .idleTime = services_.idleTime})),
      self_(std::make_shared<AppDelegate*>(this)) {}

AppDelegate::~AppDelegate() {
  promptTimer_.cancel();
  quitTimer_.cancel();
  self_.reset();
  // The server's threads call into the controller: join them first. Context awareness and
  // the cursor poll go before the panel, the panel before the controller it links to.
  stopServerNow();
  contextCoordinator_.reset();
  cursorRefresh_.reset();
  mouse_.reset();
  // The cat view asks the tray for its menu: the panel goes first.
  panel_.reset();
  tray_.reset();
  controller_.reset();
}

void AppDelegate::scheduleLaunch() {
  services_.loop.post([weak = std::weak_ptr<AppDelegate*>(self_)] {
    if (auto self = weak.lock()) {
      (*self)->applicationDidFinishLaunching();
    }
  });
}

void AppDelegate::applicationDidFinishLaunching() {
  services_.log.info(kStartingLine);
  registerDefaultActions(controller_);

  panel_ = std::make_unique<PetPanel>(controller_, PetPanel::Services{.loop = services_.loop,
                                                                      .desktop = services_.desktop,
                                                                      .sprites = services_.sprites,
                                                                      .random = services_.random});
  // 24 points inside the primary screen's visible lower right corner, reported to the
  // controller; left where it is without a screen.
  panel_->recenter();
  panel_->show();

  tray_ = std::make_unique<TrayController>(
      controller_, TrayController::Services{.loop = services_.loop,
                                            .log = services_.log,
                                            .loginItem = services_.loginItem,
                                            .defaults = services_.defaults,
                                            .alerts = services_.alerts,
                                            .folders = services_.folders,
                                            .host = services_.trayHost,
                                            .requestQuit =
                                                [weak = std::weak_ptr<AppDelegate*>(self_)] {
                                                  if (auto self = weak.lock()) {
                                                    (*self)->requestQuit();
                                                  }
                                                },
                                            .sprites = services_.spritesLocation});
  // The cat's right-click menu is the tray's menu, whichever one it is at the time.
  panel_->catView().contextMenuProvider = [weak = std::weak_ptr<AppDelegate*>(self_)]() -> QMenu* {
    const auto self = weak.lock();
    return self ? (*self)->tray_->currentMenu() : nullptr;
  };

  mouse_ = std::make_unique<MouseTracker>(
      services_.loop, services_.desktop,
      [weak = std::weak_ptr<AppDelegate*>(self_)](PetController::Point cursor) {
        if (auto self = weak.lock()) {
          (*self)->controller_->updateMouse(cursor);
        }
      });
  mouse_->start();

  controller_->playIntro();
  controller_->startAutonomy();

  contextCoordinator_ = ContextActivityCoordinator::create(
      controller_,
      ContextActivityCoordinator::Services{
          .loop = services_.loop, .random = services_.random, .log = services_.log},
      ContextDetector::Sources{.workspace = services_.workspace,
                               .windows = services_.windows,
                               .audio = services_.audio,
                               .idleTime = services_.idleTime});
  if (contextCoordinator_) {
    contextCoordinator_->start();
  }

  // Every broadcast still reaches the panel first. The listener adds nothing the pet shows: the
  // cursor poll, which sleeps while the cursor is still, takes the next poll time to hand the
  // cursor to the changed pet.
  cursorRefresh_ = controller_->addChangeListener(
      [weak = std::weak_ptr<AppDelegate*>(self_)](const PetSnapshot&) {
        const std::shared_ptr<AppDelegate*> self = weak.lock();
        if (self && (*self)->mouse_) {
          (*self)->mouse_->refresh();
        }
      });

  startServer();
  tray_->refreshMenu();
  maybePromptLaunchAtLogin();
  services_.log.info(kReadyLine);
}

void AppDelegate::startServer() {
  const ControlEndpoint endpoint = ControlEndpoint::fromEnvironment();
  auto service = std::make_shared<KivoService>(controller_, services_.loop, services_.log);
  server_ =
      std::make_unique<KivoServer>(std::move(service), endpoint.host, endpoint.port, services_.log);
  // Returns at once: binding and serving happen on the server's own thread.
  server_->start();
}

void AppDelegate::stopServerNow() {
  if (server_) {
    server_->stop();
    server_.reset();
  }
}

void AppDelegate::maybePromptLaunchAtLogin() {
  if (!services_.loginItem.isInstalledCopy() ||
      services_.defaults.boolForKey(UserDefaults::kLaunchAtLoginAskedKey)) {
    return;
  }
  promptTimer_ = services_.loop.after(kPromptDelay, [this] { askLaunchAtLogin(); });
}

void AppDelegate::askLaunchAtLogin() {
  // The tray's switch used in the meantime counts as an answer.
  if (services_.defaults.boolForKey(UserDefaults::kLaunchAtLoginAskedKey)) {
    return;
  }
  services_.defaults.setBool(UserDefaults::kLaunchAtLoginAskedKey, true);
  // Escape and the window's close button decline: the question is put away unanswered.
  const Alert question{.message = std::string(kPromptMessage),
                       .informativeText = std::string(kPromptInformative),
                       .buttons = {std::string(kPromptAccept), std::string(kPromptDecline)},
                       .cancelButton = 1};
  services_.alerts.present(
      question, [weak = std::weak_ptr<AppDelegate*>(self_)](std::optional<std::size_t> button) {
        const auto self = weak.lock();
        if (!self) {
          return;
        }
        AppDelegate& delegate = **self;
        if (button == 0) {
          const bool applied = delegate.services_.loginItem.setEnabled(true).ok();
          delegate.services_.log.info(std::string(kAcceptedPrefix) + (applied ? "true" : "false"));
        } else {
          delegate.services_.log.info(kDeclinedLine);
        }
        // The switch shows the state after the answer.
        delegate.tray_->refreshMenu();
      });
}

void AppDelegate::requestQuit() {
  if (applicationShouldTerminate() == TerminateReply::now) {
    terminate();
  }
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
  if (farewellPlaying_) {
    return TerminateReply::now;
  }
  farewellPlaying_ = true;
  services_.log.info(kQuitLine);
  const double delay = quitDelay(controller_->playFarewell());
  quitTimer_ = services_.loop.after(delay, [this] { terminate(); });
  return TerminateReply::later;
}

void AppDelegate::terminate() {
  if (terminated_) {
    return;
  }
  terminated_ = true;
  quitTimer_.cancel();
  applicationWillTerminate();
  if (services_.exitApplication) {
    services_.exitApplication();
  }
}

void AppDelegate::applicationWillTerminate() {
  services_.log.info(kShuttingDownLine);
  if (server_) {
    server_->stop();
  }
  if (mouse_) {
    mouse_->stop();
  }
  if (contextCoordinator_) {
    contextCoordinator_->stop();
  }
}

}  // namespace KivoApp
