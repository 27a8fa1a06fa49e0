#include "KivoApp/view/CatView.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <iterator>

#include "KivoApp/model/ClipNames.h"
#include "KivoApp/view/ControlBarView.h"
#include "KivoApp/view/PetPanel.h"
#include "KivoApp/view/ScreenSpace.h"

namespace KivoApp {
namespace {

using ActivityState = BehaviorEngine::ActivityState;

// Geometry, in points unless said otherwise.
constexpr double kSidePadding = 28;         // preferred width beyond the stage
constexpr double kBarSideMargin = 8;        // preferred width beyond the idle bar
constexpr double kHeadBelowCanvasTop = 35;  // sprite pixels from the canvas top to the head

// A click burst closes this long after the double-click interval has passed since its last
// release.
constexpr double kClickBurstSlack = 0.04;
// The context menu's top edge above the stage.
constexpr double kMenuAboveStage = 6;
// The bar beside the visible part of a cat hidden at a wall, and its margin inside the view.
constexpr double kBarBesideWallCat = 6;
constexpr double kBarInset = 2;

CatView::Instant secondsAfter(CatView::Instant at, double seconds) {
  return at + MainLoop::delayFor(seconds);
}

PetPanel* panelOf(QWidget& view) {
  return dynamic_cast<PetPanel*>(view.window());
}

Size stageOf(SpriteLibrary& sprites) {
  const SpriteLibrary::PointSize stage = sprites.stageSize();
  if (!(stage.width > 0) || !(stage.height > 0)) {
    return CatView::kFallbackStage;
  }
  return {stage.width, stage.height};
}

// Pixel size of the first frame of the standing cat, none without one.
std::optional<SpriteLibrary::PixelSize> standingFrame(SpriteLibrary& sprites) {
  const auto frame = sprites.image(ClipNames::standSit, 0);
  if (!frame) {
    return std::nullopt;
  }
  return SpriteLibrary::pixelSize(*frame);
}

}  // namespace

CatView::CatView(Rect frame, Services services, QWidget* parent)
    : QWidget(parent), services_(services) {
  setAttribute(Qt::WA_TranslucentBackground);
  setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
              static_cast<int>(frame.height));
  startTimers();
}

CatView::~CatView() = default;

// ---- Geometry.

double CatView::controlBarReserve() {
  static const double reserve = ControlBarView::height(ControlBarView::ActivityState::none) +
                                controlBarGap + controlBarBottom;
  return reserve;
}

double CatView::idleHeadOffset(SpriteLibrary& sprites) {
  const auto frame = standingFrame(sprites);
  const double height = frame ? frame->height : SpriteLibrary::refCanvasH;
  return SpriteLibrary::globalScale() * (height - kHeadBelowCanvasTop);
}

Size CatView::preferredSize(SpriteLibrary& sprites) {
  const Size stage = stageOf(sprites);
  const double bar = ControlBarView::width(ControlBarView::ActivityState::none);
  return {std::max(stage.width + kSidePadding, bar + kBarSideMargin),
          std::max(stage.height, idleHeadOffset(sprites) + bubbleHeadGap + bubbleReserve) +
              controlBarReserve() + bubbleTopMargin};
}

Rect CatView::stageRect() const {
  const Size stage = stageOf(services_.sprites);
  return {(width() - stage.width) / 2, controlBarReserve(), stage.width, stage.height};
}

double CatView::catVisibleLeftX() const {
  const Rect stage = stageRect();
  const auto frame = standingFrame(services_.sprites);
  if (!frame) {
    return stage.minX();
  }
  return stage.minX() + (stage.width - frame->width * SpriteLibrary::globalScale()) / 2;
}

Rect CatView::catContentRectInWindow() const {
  const Rect& content = picture_.hitMask().contentRect();
  return content.width > 0 ? content : stageRect();
}

// ---- The display pass.

void CatView::paintEvent(QPaintEvent* event) {
  // The kept picture is current but for what changed since the last pass: an exposure of a
  // current picture (a bounding shape that grew shows new parts) copies it without drawing.
  const std::optional<QRect> changed = changedArea();
  picture_.compose(changed ? event->rect().united(*changed) : QRect(), controlBar_, painting());
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(0, 0), picture_.image());
}

void CatView::draw(QPainter& painter) {
  const auto pet = controller.lock();
  if (!pet) {
    return;
  }
  const PetSnapshot& snapshot = pet->snapshot();
  const CatPicture::Pass pass = picture_.beginPass(painter, snapshot, extrasOf(*pet));
  if (pass.hitMaskChanged && pointerMayReachCat()) {
    wake();  // the pointer may be over the cat now, or no longer
  }
  picture_.finishPass(painter, snapshot, pass);
  updateControlBar();
}

CatPicture::Painting CatView::painting() {
  return [this](QPainter& painter) { draw(painter); };
}

CatPicture::Extras CatView::extrasOf(const PetController& pet) const {
  return {.spinnerPhase = spinnerPhase_,
          .wallHidden = pet.isWallHidden(),
          .meowText = meow_.shown(),
          .bar = controlBar_};
}

std::optional<CatView::PictureKey> CatView::pictureNow(CatAnimator::Output& shown) {
  const auto pet = controller.lock();
  if (!pet) {
    return std::nullopt;
  }
  const PetSnapshot& snapshot = pet->snapshot();
  return picture_.keyAt(snapshot, picture_.passTime(snapshot), devicePixelRatioF(), extrasOf(*pet),
                        shown);
}

std::optional<QRect> CatView::changedArea() {
  CatAnimator::Output shown;
  return picture_.changedArea(pictureNow(shown));
}

// ---- The frame tick.

void CatView::startTimers() {
  ticks_.start(services_.loop.now());
  scheduleTick(1);
}

int64_t CatView::firstTickFrom(Instant at) const {
  return std::max(ticks_.firstFrom(at), lastTick_ + 1);
}

void CatView::scheduleTick(int64_t index) {
  if (animTimer_.scheduled() && scheduledTick_ == index) {
    return;
  }
  scheduledTick_ = index;
  animTimer_ = ticks_.schedule(services_.loop, index, [this](int64_t due) { tick(due); });
}

void CatView::wake() {
  const std::shared_ptr<PetController> pet = controller.lock();
  const bool clipOnItsWay = pet && picture_.decodeNextClip(pet->snapshot());
  if (inTick_) {
    wokenInTick_ = true;
    return;
  }
  // A tick time that passed undrawn is drawn now, late, unless a new clip's first frame is on
  // its way from the worker: that waits for the next tick time rather than decode it here.
  const Instant now = services_.loop.now();
  const int64_t first = ticks_.firstFrom(now);
  const int64_t passed = ticks_.time(first) == now || clipOnItsWay ? first : first - 1;
  const int64_t next = std::max(passed, lastTick_ + 1);
  if (animTimer_.scheduled() && scheduledTick_ > lastTick_ && scheduledTick_ <= next) {
    return;
  }
  scheduleTick(next);
}

void CatView::tick(int64_t index) {
  const std::shared_ptr<PetController> pet = controller.lock();
  const bool visible = !pet || pet->snapshot().visible;
  if (visible) {  // the picture of an invisible pet stands still
    spinnerPhase_ += kSpinnerStep * static_cast<double>(index - lastTick_);
  }
  lastTick_ = index;
  inTick_ = true;
  wokenInTick_ = false;
  // A release that never arrived (a broken pointer grab) ends the press as a drag would.
  if (isDraggingCat_ && !services_.desktop.anyButtonDown()) {
    didDrag_ = true;
    mouseUp(ScreenSpace(services_.desktop.screens()).fromQt(services_.desktop.pointerPosition()));
  }
  updatePassthroughAndHover(visible);
  if (visible) {
    meow_.tick();
    // The bar follows suppression ends, exit clips and activity changes while the pointer
    // stays, also in ticks that draw nothing.
    if (hovering_ || barShown_) {
      updateControlBar();
    }
  }
  // Drawing only what the picture changes keeps an idle pet cheap; drawing it now, not on a
  // later turn of the event loop, saves the loop a wake-up of its own for it. An invisible
  // pet's clip and spinner stand still, but a broadcast that woke it is drawn as well.
  CatAnimator::Output shown;
  const std::optional<PictureKey> key = pictureNow(shown);
  if (const std::optional<QRect> area = picture_.changedArea(key)) {
    picture_.present(*area, controlBar_, painting());
  }
  if (key && visible) {
    picture_.decodeFramesAhead(shown, ticks_, lastTick_);
  }
  inTick_ = false;
  scheduleAfterTick(visible, key, shown);
}

void CatView::scheduleAfterTick(bool visible, const std::optional<PictureKey>& key,
                                const CatAnimator::Output& shown) {
  const int64_t next = lastTick_ + 1;
  const bool barOnScreen = controlBar_ && controlBar_->isVisible();
  const bool spinner = key && key->spinnerPhase;
  // Drags, hover, the bar and the spinner change with every tick; so may a pointer on the move
  // near the cat.
  const bool pointerNears = pointerMoved_ && pointerMayReachCat();
  if (wokenInTick_ || isDraggingCat_ ||
      (visible && (hovering_ || barShown_ || barOnScreen || spinner || pointerNears))) {
    scheduleTick(next);
    return;
  }
  if (!visible) {
    // Only a change of the snapshot can show the pet again.
    animTimer_.cancel();
    pointerWait_.cancel();
    return;
  }
  int64_t due = lastTick_ + kLongestSleepTicks;
  if (pointerMoved_) {
    // Far from the cat a moving pointer is read now and then; waiting for its motion instead
    // would wake the view for every motion event.
    due = farPointerReading_;
  } else if (pointerSeen_ && !pointerWait_.scheduled()) {
    pointerWait_ = services_.desktop.whenPointerMoves([this] { wake(); });
    // A move between the last reading and the wait has no event of its own.
    if (services_.desktop.pointerPosition() != *pointerSeen_) {
      scheduleTick(next);
      return;
    }
  }
  if (key) {
    if (const std::optional<int64_t> change = picture_.nextChange(*key, shown, ticks_, lastTick_)) {
      due = std::min(due, *change);
    }
    if (!key->meowText.empty()) {
      due = std::min(due, firstTickFrom(meow_.hideAt()));
    }
  }
  if (const std::optional<Instant> meow = meow_.autoDue()) {
    due = std::min(due, firstTickFrom(*meow));
  }
  scheduleTick(due);
}

bool CatView::pointerMayReachCat() const {
  const PetPanel* panel = dynamic_cast<const PetPanel*>(window());
  if (!panel || !pointerSeen_ || hovering_) {
    return true;
  }
  const QRectF reach =
      QRectF(QPointF(services_.desktop.windowOrigin(*panel)) + QPointF(pos()), QSizeF(size()))
          .adjusted(-hoverSlack, -hoverSlack, hoverSlack, hoverSlack);
  return reach.contains(*pointerSeen_);
}

void CatView::updatePassthroughAndHover(bool visible) {
  PetPanel* panel = panelOf(*this);
  if (!panel || !visible) {
    pointerMoved_ = false;
  }
  if (!panel) {
    return;
  }
  if (!visible) {
    panel->setIgnoresMouseEvents(true);
    hoverHideTimer_.cancel();
    if (hovering_) {
      hovering_ = false;
      updateControlBar();
    }
    return;
  }
  // A pointer that has not moved since the last tick (its wait is still open) is not asked, nor
  // one on the move far from the cat before its next reading is due.
  const bool readingDue = !pointerWait_.scheduled() && lastTick_ >= farPointerReading_;
  const bool read = readingDue || !pointerSeen_;
  if (read) {
    const QPointF global = services_.desktop.recentPointerPosition();
    pointerMoved_ = pointerSeen_ != global;
    pointerSeen_ = global;
  }
  const QPointF inWindow =
      *pointerSeen_ - QPointF(services_.desktop.windowOrigin(*panel)) - QPointF(pos());
  const ViewSpace viewSpace(height());
  const Point pointer = viewSpace.fromWidget(inWindow);
  if (picture_.hitMask().hit(pointer, hoverSlack) || onControlBar(pointer)) {
    panel->setIgnoresMouseEvents(false);
    setHovering(true);
  } else {
    panel->setIgnoresMouseEvents(!isDraggingCat_);
    setHovering(false);
  }
  if (read && pointerMoved_ && !pointerMayReachCat()) {
    farPointerReading_ = lastTick_ + kFarPointerTicks;
  }
}

void CatView::setHovering(bool on) {
  if (on) {
    hoverHideTimer_.cancel();
    if (!hovering_) {
      hovering_ = true;
      updateControlBar();
      update();
      wake();
    }
    return;
  }
  if (!hovering_ || hoverHideTimer_.scheduled()) {
    return;
  }
  hoverHideTimer_ = services_.loop.after(kHoverEndDelay, [this] {
    hoverHideTimer_ = Timer();
    hovering_ = false;
    updateControlBar();
    update();
    wake();
  });
}

bool CatView::onControlBar(Point point) const {
  return controlBar_ && barShown_ && !controlBar_->isHidden() &&
         ViewSpace(height()).fromWidget(QRectF(controlBar_->geometry())).contains(point);
}

QWidget* CatView::hitTest(Point point) {
  if (onControlBar(point)) {
    QWidget* under = childAt(ViewSpace(height()).toWidget(point).toPoint());
    if (under && under != this && under != controlBar_) {
      return under;
    }
  }
  return picture_.hitMask().hit(point, clickSlack) ? this : nullptr;
}

void CatView::mousePressEvent(QMouseEvent* event) {
  const Point local = ViewSpace(height()).fromWidget(event->position());
  const QWidget* hit = hitTest(local);
  // The menu is the whole pet's: a right click on the bar (a button passes it on) opens it too.
  if (event->button() == Qt::RightButton && (hit == this || onControlBar(local))) {
    rightMouseDown();
    return;
  }
  if (hit != this) {
    event->ignore();  // nothing of the pet there
    return;
  }
  if (event->button() == Qt::LeftButton) {
    mouseDown(screenPointOf(*event));
  } else {
    event->ignore();
  }
}

void CatView::mouseMoveEvent(QMouseEvent* event) {
  if (isDraggingCat_ && (event->buttons() & Qt::LeftButton)) {
    mouseDragged(screenPointOf(*event));
  }
}

void CatView::mouseReleaseEvent(QMouseEvent* event) {
  if (isDraggingCat_ && event->button() == Qt::LeftButton) {
    mouseUp(screenPointOf(*event));
  }
}

Point CatView::screenPointOf(const QMouseEvent& event) const {
  // Where the event happened, not where the pointer is by the time it is handled: a quick flick
  // has moved on by then, and the drag would start from its end.
  return ScreenSpace(services_.desktop.screens()).fromQt(event.globalPosition());
}

void CatView::mouseDown(Point screenPoint) {
  // The view's own click counter: a press continues the count within the desktop's
  // double-click interval and distance of the previous press.
  const Instant now = services_.loop.now();
  const QPointF at(screenPoint.x, screenPoint.y);
  const bool continues =
      lastPressAt_ &&
      now - *lastPressAt_ <= MainLoop::delayFor(services_.desktop.doubleClickInterval()) &&
      (at - lastPressPosition_).manhattanLength() <= services_.desktop.doubleClickDistance();
  pressClickCount_ = continues ? pressClickCount_ + 1 : 1;
  lastPressAt_ = now;
  lastPressPosition_ = at;

  didDrag_ = false;
  isDraggingCat_ = true;
  wake();  // a drag is followed tick by tick
  dragMouseStart_ = screenPoint;
  if (PetPanel* panel = panelOf(*this)) {
    dragWindowStart_ = panel->origin();
  }
  const std::shared_ptr<PetController> pet = controller.lock();
  if (pet && !pet->isWallHidden()) {
    pet->beginDragging();
  }
}

void CatView::mouseDragged(Point screenPoint) {
  PetPanel* panel = panelOf(*this);
  if (!panel) {
    return;
  }
  didDrag_ = true;
  const std::shared_ptr<PetController> pet = controller.lock();
  const bool wallHidden = pet && pet->isWallHidden();
  const double y = dragWindowStart_.y + (screenPoint.y - dragMouseStart_.y);
  const double x =
      wallHidden ? dragWindowStart_.x : dragWindowStart_.x + (screenPoint.x - dragMouseStart_.x);
  panel->setOrigin({x, y});
  panel->reportCenter();
}

void CatView::mouseUp(Point /*screenPoint*/) {
  isDraggingCat_ = false;
  wake();
  PetPanel* panel = panelOf(*this);
  const std::shared_ptr<PetController> pet = controller.lock();
  if (pet && pet->isWallHidden()) {
    if (panel) {
      panel->reportCenter();
    }
    return;
  }
  if (pet) {
    pet->endDragging();
  }
  if (didDrag_) {
    if (panel) {
      panel->checkEdgeOcclusionAfterDrag();
      panel->reportCenter();
    }
    return;
  }
  pendingClickCount_ = std::max(pendingClickCount_, pressClickCount_);
  clickTimer_ =
      services_.loop.after(services_.desktop.doubleClickInterval() + kClickBurstSlack, [this] {
        const int count = pendingClickCount_;
        pendingClickCount_ = 0;
        dispatchClicks(count);
      });
  if (panel) {
    panel->reportCenter();
  }
}

void CatView::rightMouseDown() {
  if (!contextMenuProvider) {
    return;
  }
  QMenu* menu = contextMenuProvider();
  if (!menu) {
    return;
  }
  // The menu's top-left corner: a menu kMenuWidth wide ends menuGapToCat left of the standing
  // cat, just above the stage.
  const Point corner{catVisibleLeftX() - menuGapToCat - kMenuWidth,
                     stageRect().maxY() + kMenuAboveStage};
  menu->popup(mapToGlobal(ViewSpace(height()).toWidget(corner)).toPoint());
}

void CatView::dispatchClicks(int count) {
  const std::shared_ptr<PetController> pet = controller.lock();
  if (!pet || pet->isWallHidden()) {
    return;
  }
  meow_.pop();
  if (pet->isExiting()) {
    return;
  }
  switch (pet->posture()) {
    case Posture::sleeping:
      pet->wakeUp();
      return;
    case Posture::working:
      return;
    case Posture::standing:
    case Posture::sitting:
      break;
  }
  if (pet->activityState() == ActivityState::play) {
    pet->reactToClick();
  } else if (count == 2) {
    if (pet->posture() == Posture::standing) {
      pet->lieRest();
    } else {
      pet->swapToStand();
    }
  } else if (const std::vector<std::string>& clips = services_.sprites.randomClick();
             !clips.empty()) {
    pet->playAnimation(clips[services_.random.index(clips.size())], false, false);
  }
}

ControlBarView& CatView::ensureControlBar() {
  if (!controlBar_) {
    // A child of the view: it and its callback go with the view.
    controlBar_ = new ControlBarView(services_.loop, this);
    controlBar_->onCommand = [this](const std::string& word) { handleControlCommand(word); };
    controlBar_->setOpacity(0);
  }
  return *controlBar_;
}

void CatView::positionControlBar(ControlBarView& bar) {
  const double barWidth = bar.preferredWidth();
  const double barHeight = bar.preferredHeight();
  const std::shared_ptr<PetController> pet = controller.lock();
  Rect reference = stageRect();
  double x = reference.midX() - barWidth / 2;
  const Rect& content = picture_.hitMask().contentRect();
  if (pet && pet->isWallHidden() && content.width > 0) {
    // Beside the part of the cat still visible at the wall, reaching into the screen.
    reference = content;
    x = pet->snapshot().mirrored ? reference.minX() - kBarBesideWallCat
                                 : reference.maxX() + kBarBesideWallCat - barWidth;
  }
  const double y = reference.minY() - controlBarGap - barHeight;
  const Rect frame{
      .x = std::max(std::min(width() - barWidth - kBarInset, std::max(x, kBarInset)), kBarInset),
      .y = std::max(y, kBarInset),
      .width = barWidth,
      .height = barHeight};
  bar.setGeometry(ViewSpace(height()).toWidget(frame).toRect());
  bar.layout();
}

void CatView::updateControlBar() {
  const std::shared_ptr<PetController> pet = controller.lock();
  if (!pet) {
    return;
  }
  const bool allowed = !(services_.loop.now() < barSuppressUntil_) && !pet->isExiting();
  if (hovering_ && allowed) {
    // Created on the first hover: a pet never hovered keeps no bar and its buttons.
    ControlBarView& bar = ensureControlBar();
    if (bar.configuredState() != pet->activityState()) {
      bar.configure(pet->activityState());
      positionControlBar(bar);
    }
    bar.setKeepAwakeActive(pet->keepAwakeActive());
    if (barShown_) {
      return;
    }
    barShown_ = true;
    positionControlBar(bar);
    bar.setOpacity(0);
    bar.show();
    fadeControlBar(1);
    wake();
  } else if (barShown_) {
    barShown_ = false;
    fadeControlBar(0);
    wake();
  }
}

void CatView::fadeControlBar(double target) {
  ControlBarView& bar = ensureControlBar();
  if (target > 0) {
    bar.fade(target, kBarFade);
    return;
  }
  bar.fade(target, kBarFade, [this] {
    if (!barShown_ && controlBar_) {
      controlBar_->hide();
    }
  });
}

void CatView::handleControlCommand(const std::string& command) {
  const std::shared_ptr<PetController> pet = controller.lock();
  if (!pet) {
    return;
  }
  const std::optional<CommandCall> call = ControlBarView::commandOf(command);
  if (call) {
    runCommand(*pet, *call);
  }
  if (call && call->command == DefaultCommand::toggleKeepAwake) {
    // The bar stays up, its keep-awake button following the flag.
    if (controlBar_) {
      controlBar_->setKeepAwakeActive(pet->keepAwakeActive());
    }
    update();
    return;
  }
  barSuppressUntil_ = secondsAfter(services_.loop.now(), kBarSuppression);
  updateControlBar();
  update();
  wake();
}

}  // namespace KivoApp
