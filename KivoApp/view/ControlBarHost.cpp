#include "KivoApp/view/ControlBarHost.h"

#include <QRectF>
#include <algorithm>
#include <memory>
#include <optional>

#include "KivoApp/behavior/DefaultCommand.h"
#include "KivoApp/view/CatView.h"
#include "KivoApp/view/ControlBarView.h"
#include "KivoApp/view/HitMask.h"
#include "KivoApp/view/PointerInput.h"
#include "KivoApp/view/ScreenSpace.h"

namespace KivoApp {
namespace {

// The bar beside the visible part of a cat hidden at a wall, and its margin inside the view.
constexpr double kBarBesideWallCat = 6;
constexpr double kBarInset = 2;

}  // namespace

ControlBarHost::ControlBarHost(CatView& view, MainLoop& loop, const PointerInput& pointer,
                               const HitMask& hitMask)
    : view_(view), loop_(loop), pointer_(pointer), hitMask_(hitMask) {}

bool ControlBarHost::onScreen() const {
  return bar_ && bar_->isVisible();
}

bool ControlBarHost::contains(Point point) const {
  return bar_ && shown_ && !bar_->isHidden() &&
         ViewSpace(view_.height()).fromWidget(QRectF(bar_->geometry())).contains(point);
}

ControlBarView& ControlBarHost::ensureBar() {
  if (!bar_) {
    // A child of the view: it and its callback go with the view.
    bar_ = new ControlBarView(loop_, &view_);
    bar_->onCommand = [this](const std::string& word) { handleCommand(word); };
    bar_->setOpacity(0);
  }
  return *bar_;
}

void ControlBarHost::position(ControlBarView& bar) {
  const double barWidth = bar.preferredWidth();
  const double barHeight = bar.preferredHeight();
  const std::shared_ptr<PetController> pet = view_.controller.lock();
  Rect reference = view_.stageRect();
  double x = reference.midX() - barWidth / 2;
  const Rect& content = hitMask_.contentRect();
  if (pet && pet->isWallHidden() && content.width > 0) {
    // Beside the part of the cat still visible at the wall, reaching into the screen.
    reference = content;
    x = pet->snapshot().mirrored ? reference.minX() - kBarBesideWallCat
                                 : reference.maxX() + kBarBesideWallCat - barWidth;
  }
  const double y = reference.minY() - CatView::controlBarGap - barHeight;
  const Rect frame{
      .x = std::max(std::min(view_.width() - barWidth - kBarInset, std::max(x, kBarInset)),
                    kBarInset),
      .y = std::max(y, kBarInset),
      .width = barWidth,
      .height = barHeight};
  bar.setGeometry(ViewSpace(view_.height()).toWidget(frame).toRect());
  bar.layout();
}

void ControlBarHost::update() {
  const std::shared_ptr<PetController> pet = view_.controller.lock();
  if (!pet) {
    return;
  }
  const bool allowed = !(loop_.now() < suppressUntil_) && !pet->isExiting();
  if (pointer_.hovering() && allowed) {
    // Created on the first hover: a pet never hovered keeps no bar and its buttons.
    ControlBarView& bar = ensureBar();
    if (bar.configuredState() != pet->activityState()) {
      bar.configure(pet->activityState());
      position(bar);
    }
    bar.setKeepAwakeActive(pet->keepAwakeActive());
    if (shown_) {
      return;
    }
    shown_ = true;
    position(bar);
    bar.setOpacity(0);
    bar.show();
    fade(1);
    view_.wake();
  } else if (shown_) {
    shown_ = false;
    fade(0);
    view_.wake();
  }
}

void ControlBarHost::fade(double target) {
  ControlBarView& bar = ensureBar();
  if (target > 0) {
    bar.fade(target, kFade);
    return;
  }
  bar.fade(target, kFade, [this] {
    if (!shown_ && bar_) {
      bar_->hide();
    }
  });
}

void ControlBarHost::handleCommand(const std::string& command) {
  const std::shared_ptr<PetController> pet = view_.controller.lock();
  if (!pet) {
    return;
  }
  const std::optional<CommandCall> call = ControlBarView::commandOf(command);
  if (call) {
    runCommand(*pet, *call);
  }
  if (call && call->command == DefaultCommand::toggleKeepAwake) {
    // The bar stays up, its keep-awake button following the flag.
    if (bar_) {
      bar_->setKeepAwakeActive(pet->keepAwakeActive());
    }
    view_.update();
    return;
  }
  suppressUntil_ = loop_.now() + MainLoop::delayFor(kSuppression);
  update();
  view_.update();
  view_.wake();
}

}  // namespace KivoApp
