/*
 * Runs two mostly separate jobs on one tray icon: a menu that is rebuilt whole when it has to
 * change, and a walk moved on by a timer that each step sets again. Menu items call back into
 * onAction, onToggleLogin and onQuit; a login toggle goes through refreshMenu, which swaps the
 * menu and retires the old one. For the walk, walkIndex_, walkShownAt_ and walkShownAhead_ belong
 * together: the frame on show is worked out from all three and the clock, so code that changes one
 * has to set the others to match. Frames must be loaded before the walk starts.
 */
#include "KivoApp/shell/TrayController.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPixmap>
#include <QString>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "KivoApp/shell/CatHeadIcon.h"
#include "KivoApp/shell/MenuShortcutKeys.h"
#include "KivoApp/shell/TrayCatAnimator.h"

namespace KivoApp {
namespace {

constexpr std::string_view kTitleItem = "Kivo Cat";
constexpr std::string_view kSettingsItem = "设置 Settings";

// A menu text shown as it is written: "&" would otherwise mark a keyboard shortcut.
QString menuText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::string owned(std::string_view text) {
  return std::string(text);
}

}  // namespace

std::span<const TrayController::Category> TrayController::actionCategories() {
  static const std::vector<Category> categories{
      {"情绪表情 Emotion", {"joy", "anger", "sorrow", "cheer", "scared", "sobface"}},
      {"特殊节日 Special", {"childday", "gangnam", "christmas"}},
      {"表情包梗 Meme", {"stinkdance", "takeoff", "boxing"}},
      {"互动玩耍 Interact",
       {"happy1",    "happy2",  "happy3",    "bounce",   "wiggle",  "pawwave",
        "chasetail", "knead",   "batpaw",    "pounce",   "spin",    "plead",
        "heart",     "headpat", "playalone", "ballplay", "batball", "butterflyplay1",
        "walk",      "jump",    "jumpleft",  "jumpright"}},
      {"理毛伸展 Groom & Stretch",
       {"groom", "stretchyawn", "lazystretch", "lazystretch2", "tailstretch", "swayidle",
        "idleloop", "lickpit", "scratchear", "sniffscratch", "rollover"}},
      {"看光标 Look around",
       {"lookup", "lookdown", "lookleft", "lookright", "lookupleft", "lookupright", "lookdownleft",
        "lookdownright"}},
      {"姿势休息 Posture & Rest", {"swapsit", "swapstand", "lie", "sleep", "tuck", "wakeup"}},
      {"工作摸鱼 Work & Fish",
       {"work", "phone", "knit", "knitonce", "workdone", "fish", "fishstop", "slack1", "slack2",
        "slack3", "slack4", "slack5", "slack6", "slack7"}},
      {"系统状态 States", {"ctx-music", "ctx-video", "ctx-coding", "ctx-office", "ctx-stop"}},
      {"玩耍藏起 Play & Hide", {"play", "playstop", "hideleft", "hideright", "comeout"}},
      {"其它 Misc", {"screenshot", "screenrecord", "keepawake", "show", "hide"}},
  };
  return categories;
}

TrayController::TrayController(std::shared_ptr<PetController> controller, Services services)
    : controller_(std::move(controller)), services_(std::move(services)) {
  loadWalkAnimation();
  startWalkAnimation();
  refreshMenu();
  // A click on the icon opens the menu too, as the right button does.
  QObject::connect(&statusItem_, &QSystemTrayIcon::activated, &statusItem_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger && cachedMenu_) {
                       cachedMenu_->popup(QCursor::pos());
                     }
                   });
  statusItem_.show();
}

TrayController::~TrayController() {
  // The host and timer callbacks capture this, so they are stopped before any member goes. The
  // tray icon then drops its menu, since cachedMenu_ is declared after statusItem_ and is
  // destroyed before it.
  services_.host.watch(nullptr);
  iconTimer_.cancel();
  services_.host.stopWalk();
  statusItem_.setContextMenu(nullptr);
  for (const QPointer<QMenu>& menu : retiredMenus_) {
    delete menu.data();
  }
}

QMenu* TrayController::currentMenu() {
  if (!cachedMenu_) {
    cachedMenu_ = buildMenu();
  }
  return cachedMenu_.get();
}

void TrayController::refreshMenu() {
  // The new menu is built before the old one leaves cachedMenu_, and the tray icon is pointed at
  // it before the old one is retired, so the icon is not left with a menu on its way out.
  std::unique_ptr<QMenu> replaced = std::exchange(cachedMenu_, buildMenu());
  statusItem_.setContextMenu(cachedMenu_.get());
  if (replaced) {
    retire(std::move(replaced));
  }
}

void TrayController::retire(std::unique_ptr<QMenu> menu) {
  QMenu* old = menu.release();
  if (old->isVisible()) {
    QObject::connect(old, &QMenu::aboutToHide, old, &QObject::deleteLater);
    // Entries whose menu has since been deleted are dropped here, so the list doesn't grow with
    // each refresh made while a menu is open.
    std::erase_if(retiredMenus_, [](const QPointer<QMenu>& kept) { return kept.isNull(); });
    retiredMenus_.emplace_back(old);
    return;
  }
  // Later, not now: this may run inside the handler of one of the menu's own items.
  old->deleteLater();
}

std::unique_ptr<QMenu> TrayController::buildMenu() {
  auto menu = std::make_unique<QMenu>();
  menu->addAction(menuText(kTitleItem))->setEnabled(false);
  menu->addSeparator();
  addActionCategories(*menu);
  menu->addSeparator();
  menu->addAction(menuText(kSettingsItem))->setEnabled(false);
  QAction* login = menu->addAction(menuText(kLoginTitle));
  login->setCheckable(true);
  // The check mark is read from the login item at build time; a change made elsewhere shows only
  // after a rebuild. setChecked does not emit triggered, so setting the mark can't toggle the
  // login item.
  login->setChecked(services_.loginItem.isEnabled());
  QObject::connect(login, &QAction::triggered, &statusItem_, [this] { onToggleLogin(); });
  menu->addSeparator();
  QAction* quit = menu->addAction(menuText(kQuitTitle));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QObject::connect(quit, &QAction::triggered, &statusItem_, [this] { onQuit(); });
  MenuShortcutKeys::install(*menu);
  return menu;
}

void TrayController::addActionCategories(QMenu& menu) {
  // This local vector has to outlive byId, items and rest, which hold pointers and views into its
  // elements.
  const std::vector<ActionRegistry::Action> registered = controller_->actions.all();
  // The last registration of an id wins, as in the registry.
  std::unordered_map<std::string_view, const ActionRegistry::Action*> byId;
  for (const auto& action : registered) {
    byId[action.id] = &action;
  }
  std::set<std::string_view> placed;
  for (const Category& category : actionCategories()) {
    std::vector<const ActionRegistry::Action*> items;
    for (const std::string_view id : category.ids) {
      if (auto found = byId.find(id); found != byId.end()) {
        items.push_back(found->second);
        placed.insert(id);
      }
    }
    addSubmenu(menu, category.title, items);
  }
  std::vector<const ActionRegistry::Action*> rest;
  for (const auto& action : registered) {
    if (!placed.contains(action.id)) {
      rest.push_back(&action);
    }
  }
  addSubmenu(menu, kMoreTitle, rest);
}

void TrayController::addSubmenu(QMenu& menu, std::string_view title,
                                const std::vector<const ActionRegistry::Action*>& items) {
  if (items.empty()) {
    return;
  }
  QMenu* submenu = menu.addMenu(menuText(title));  // owned by `menu`
  for (const ActionRegistry::Action* action : items) {
    addActionItem(*submenu, *action);
  }
}

void TrayController::addActionItem(QMenu& menu, const ActionRegistry::Action& action) {
  QAction* item = menu.addAction(menuText(action.title));
  item->setData(QString::fromStdString(action.id));
  // The id is copied into the handler because the action belongs to a vector that is gone once the
  // menu is built.
  QObject::connect(item, &QAction::triggered, &statusItem_,
                   [this, id = action.id] { onAction(id); });
}

void TrayController::onAction(const std::string& id) {
  // The id refers to the string inside the clicked item's handler. An action that refreshes the
  // menu doesn't invalidate it here, as retire leaves the deletion to the event loop.
  controller_->actions.trigger(id);
}

void TrayController::onQuit() {
  if (services_.requestQuit) {
    services_.requestQuit();
  }
}

void TrayController::onToggleLogin() {
  LoginItem& loginItem = services_.loginItem;
  // Read before the switch, since it decides both the direction and whether an alert can follow:
  // switching off raises none, switching on raises one only when the entry still reads off.
  const bool wasEnabled = loginItem.isEnabled();
  // The outcome is logged there; the entry read back below decides whether to alert.
  static_cast<void>(loginItem.setEnabled(!wasEnabled));
  services_.defaults.setBool(UserDefaults::kLaunchAtLoginAskedKey, true);
  // Qt has already flipped the clicked item's mark; the rebuilt menu shows the state read back
  // from the login item.
  refreshMenu();
  if (wasEnabled || loginItem.isEnabled()) {
    return;
  }
  showFailureAlert();
}

void TrayController::showFailureAlert() {
  const Alert alert{
      .message = owned(kLoginFailedMessage),
      .informativeText = owned(services_.loginItem.isInstalledCopy() ? kLoginFailedInstalled
                                                                     : kLoginFailedDevelopment),
      .buttons = {owned(kOpenFolderButton), owned(kDismissButton)},
      .cancelButton = 1,  // Escape and the close button dismiss the notice
  };
  // The answer may come after the tray is gone: it holds only the services.
  services_.alerts.present(alert, [&loginItem = services_.loginItem, &folders = services_.folders,
                                   &log = services_.log](std::optional<std::size_t> button) {
    // An absent answer also compares unequal to 0, so only the folder button goes on.
    if (button != 0) {
      return;
    }
    auto folder = loginItem.folderToOpen();
    if (!folder) {
      log.info(owned(kOpenFolderFailedPrefix) + folder.error());
      return;
    }
    if (!folders.open(folder.value())) {
      log.info(owned(kOpenFolderFailedPrefix) + folder.value().string());
    }
  });
}

void TrayController::loadWalkAnimation() {
  for (auto& frame : TrayCatAnimator::frames(TrayCatAnimator::walkDir(services_.sprites))) {
    walkFrames_.push_back(std::make_unique<TrayIconEngine>(std::move(frame)));
  }
  services_.log.info(owned(kLoadedLinePrefix) + std::to_string(walkFrames_.size()));
  if (!walkFrames_.empty()) {
    walkIcon_ = QIcon(new TrayWalkIconEngine(
        [this]() -> TrayIconEngine& { return *walkFrames_[frameOnShow()]; }));
    statusItem_.setIcon(walkIcon_);
    return;
  }
  if (auto head = CatHeadIcon::image(false, kHeadPointSize)) {
    headImage_ = *head;
    statusItem_.setIcon(QIcon(QPixmap::fromImage(headImage_)));
  }
}

void TrayController::startWalkAnimation() {
  if (walkFrames_.size() < 2) {
    return;
  }
  // Each frame costs the tray host a repaint of the icon (or a new icon over D-Bus), and the
  // pet a wake-up: without a host no one would see it.
  services_.host.watch([this] { trayHostChanged(); });
  trayHostChanged();
}

void TrayController::trayHostChanged() {
  // The frames the host was still to show go with the change: the walk goes on from the one on
  // show, on its interval; a paused walk goes on one interval after a host comes.
  const MainLoop::Clock::time_point now = services_.loop.now();
  // The timer's state and the steps are read before the lines below overwrite what they come from.
  // With walkIndex_ at 5 of 13 frames, 30 frames handed over and 730 ms gone, steps is 7: the
  // index becomes 12, walkShownAt_ moves on by 700 ms and, with a host there, the next frame is
  // due in 70 ms.
  const bool walking = iconTimer_.scheduled();
  const int64_t steps = walkStepsShown();
  walkIndex_ = (walkIndex_ + static_cast<std::size_t>(steps)) % walkFrames_.size();
  walkShownAt_ = walking ? walkShownAt_ + kWalkFrameInterval * steps : now;
  walkShownAhead_ = 1;
  services_.host.stopWalk();
  iconTimer_.cancel();
  if (services_.host.available()) {
    // A timer running late would give a negative wait, which becomes zero: 130 ms after the last
    // frame, the next is due at once.
    scheduleNextWalkFrame(
        std::max(MainLoop::Clock::duration::zero(), walkShownAt_ + kWalkFrameInterval - now));
  }
}

void TrayController::scheduleNextWalkFrame(MainLoop::Clock::duration after) {
  iconTimer_ = services_.loop.after(std::chrono::duration<double>(after).count(),
                                    [this] { showNextWalkFrame(); });
}

void TrayController::showNextWalkFrame() {
  // Counted from frameOnShow, not walkIndex_, as the host may have moved on. Once 30 frames from
  // index 5 have run, the steps stop at 29, so index 8 of 13 is on show and 9 comes next. All
  // three fields are set before the host or setIcon is called, so a draw made meanwhile finds the
  // new frame.
  walkIndex_ = (frameOnShow() + 1) % walkFrames_.size();
  walkShownAt_ = services_.loop.now();
  walkShownAhead_ = 1;
  // Put on the icon's window by the host where it can, the frames ahead too where the display
  // server times them: setting the icon has Qt repaint its whole tray widget for each frame.
  const std::size_t shown = services_.host.showWalkFrames(walkIndex_, walkFrames_.size(),
                                                          kWalkFramesAhead, kWalkFrameInterval);
  if (shown == 0) {
    statusItem_.setIcon(walkIcon_);
  }
  // At least 1, so the setIcon fallback waits one interval of 100 ms, while a full batch of 30
  // waits 3 s.
  walkShownAhead_ = std::max<std::size_t>(shown, 1);
  scheduleNextWalkFrame(kWalkFrameInterval * static_cast<int64_t>(walkShownAhead_));
}

int64_t TrayController::walkStepsShown() const {
  if (walkShownAhead_ <= 1) {
    return 0;
  }
  // Dividing the durations gives whole intervals: 730 ms is 7. The upper bound keeps a late timer
  // on the last frame handed over, step 29 for a batch of 30, rather than counting on to one the
  // host was not given.
  return std::clamp<int64_t>((services_.loop.now() - walkShownAt_) / kWalkFrameInterval, 0,
                             static_cast<int64_t>(walkShownAhead_) - 1);
}

std::size_t TrayController::frameOnShow() const {
  return (walkIndex_ + static_cast<std::size_t>(walkStepsShown())) % walkFrames_.size();
}

QImage TrayController::iconImage() const {
  if (walkFrames_.empty()) {
    return headImage_;
  }
  // kIconPointHeight comes to 18 points, so the image is 25 x 18 pixels at ratio 1 and 50 x 36 at
  // ratio 2.
  const double ratio = qGuiApp->devicePixelRatio();
  return walkFrames_[frameOnShow()]
      ->frameAt(TrayCatAnimator::iconPixels(kIconPointHeight, ratio), ratio)
      .toImage();
}

}  // namespace KivoApp
