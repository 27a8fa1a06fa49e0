#include "KivoApp/view/CatView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "KivoApp/model/ClipNames.h"
#include "KivoApp/view/ControlBarView.h"
#include "KivoApp/view/PetPanel.h"

namespace KivoApp {
namespace {

// Geometry, in points unless said otherwise.
constexpr double kSidePadding = 28;         // preferred width beyond the stage
constexpr double kBarSideMargin = 8;        // preferred width beyond the idle bar
constexpr double kHeadBelowCanvasTop = 35;  // sprite pixels from the canvas top to the head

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

CatView::CatView(Rect frame, Services services, PetPanel* panel)
    : QWidget(panel),
      services_(services),
      pointer_({.view = *this,
                .panel = panel,
                .bar = bar_,
                .hitMask = picture_.hitMask(),
                .meow = meow_},
               services.loop, services.desktop, services.sprites, services.random) {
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
  picture_.compose(changed ? event->rect().united(*changed) : QRect(), bar_.bar(), painting());
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(0, 0), picture_.image());
}

void CatView::draw(PassCanvas& canvas) {
  const auto pet = controller.lock();
  if (!pet) {
    return;
  }
  const PetSnapshot& snapshot = pet->snapshot();
  const CatPicture::Pass pass = picture_.beginPass(canvas, snapshot, extrasOf(*pet));
  if (pass.hitMaskChanged && pointer_.mayReachCat()) {
    wake();  // the pointer may be over the cat now, or no longer
  }
  picture_.finishPass(canvas, snapshot, pass);
  bar_.update();
}

CatPicture::Painting CatView::painting() {
  return [this](PassCanvas& canvas) { draw(canvas); };
}

CatPicture::Extras CatView::extrasOf(const PetController& pet) const {
  return {.spinnerPhase = spinnerPhase_,
          .wallHidden = pet.isWallHidden(),
          .meowText = meow_.shown(),
          .bar = bar_.bar()};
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

int64_t CatView::lastTickBy(Instant at) const {
  const int64_t first = ticks_.firstFrom(at);
  return ticks_.time(first) == at ? first : first - 1;
}

void CatView::scheduleTick(int64_t index, int64_t slackTicks) {
  tickForFarReading_ = false;
  if (animTimer_.scheduled() && scheduledTick_ == index && scheduledSlack_ == slackTicks) {
    return;
  }
  scheduledTick_ = index;
  scheduledSlack_ = slackTicks;
  animTimer_ = ticks_.schedule(
      services_.loop, index, [this](int64_t due) { tick(due); },
      static_cast<double>(slackTicks) / kTicksPerSecond);
}

void CatView::schedulePlanned(std::optional<int64_t> farReading) {
  const bool forReading = farReading && *farReading < plannedTick_;
  scheduleTick(forReading ? *farReading : plannedTick_, forReading ? 0 : plannedSlack_);
  tickForFarReading_ = forReading;
}

int64_t CatView::tickAfter(int64_t ticks) const {
  return firstTickFrom(services_.loop.now() + TickGrid::periodOf(ticks / kTicksPerSecond));
}

void CatView::farReadingMoved() {
  if (tickForFarReading_ && !inTick_ && animTimer_.scheduled()) {
    schedulePlanned(pointer_.farReadingTick());
  }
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
  const int64_t passed = clipOnItsWay ? ticks_.firstFrom(now) : lastTickBy(now);
  const int64_t next = std::max(passed, lastTick_ + 1);
  if (animTimer_.scheduled() && scheduledSlack_ == 0 && scheduledTick_ > lastTick_ &&
      scheduledTick_ <= next) {
    return;
  }
  scheduleTick(next);
}

void CatView::tick(int64_t index) {
  // A tick run late, with another wake-up, draws the picture of now, as the tick time passed.
  index = std::max(index, lastTickBy(services_.loop.now()));
  const std::shared_ptr<PetController> pet = controller.lock();
  const bool visible = !pet || pet->snapshot().visible;
  if (visible) {  // the picture of an invisible pet stands still
    spinnerPhase_ += kSpinnerStep * static_cast<double>(index - lastTick_);
  }
  lastTick_ = index;
  inTick_ = true;
  wokenInTick_ = false;
  pointer_.endLostPress();
  pointer_.follow(visible, lastTick_);
  if (visible) {
    meow_.tick();
    // The bar follows suppression ends, exit clips and activity changes while the pointer
    // stays, also in ticks that draw nothing.
    if (pointer_.hovering() || bar_.shown()) {
      bar_.update();
    }
  }
  // Drawing only what the picture changes keeps an idle pet cheap; drawing it now, not on a
  // later turn of the event loop, saves the loop a wake-up of its own for it. An invisible
  // pet's clip and spinner stand still, but a broadcast that woke it is drawn as well.
  CatAnimator::Output shown;
  const std::optional<PictureKey> key = pictureNow(shown);
  if (const std::optional<QRect> area = picture_.changedArea(key)) {
    picture_.present(*area, bar_.bar(), painting());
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
  const bool barOnScreen = bar_.onScreen();
  const bool spinner = key && key->spinnerPhase;
  // Drags, hover, the bar and the spinner change with every tick; so may a pointer on the move
  // near the cat.
  const bool pointerNears = pointer_.moved() && pointer_.mayReachCat();
  if (wokenInTick_ || pointer_.dragging() ||
      (visible &&
       (pointer_.hovering() || bar_.shown() || barOnScreen || spinner || pointerNears))) {
    scheduleTick(next);
    return;
  }
  if (!visible) {
    // Only a change of the snapshot can show the pet again.
    animTimer_.cancel();
    pointer_.stopWaiting();
    return;
  }
  int64_t due = lastTick_ + kLongestSleepTicks;
  // Far from the cat a moving pointer is read now and then; waiting for its motion instead
  // would wake the view for every motion event.
  std::optional<int64_t> farReading;
  if (pointer_.moved()) {
    farReading = pointer_.farReadingTick();
  } else if (!pointer_.waitForMove()) {
    // A move between the last reading and the wait has no event of its own.
    scheduleTick(next);
    return;
  }
  std::optional<int64_t> breath;
  if (key) {
    const CatPicture::Changes changes = picture_.nextChanges(*key, shown, ticks_, lastTick_);
    if (changes.frame) {
      due = std::min(due, *changes.frame);
    }
    breath = changes.breath;
    if (!key->meowText.empty()) {
      due = std::min(due, firstTickFrom(meow_.hideAt()));
    }
  }
  if (const std::optional<Instant> meow = meow_.autoDue()) {
    due = std::min(due, firstTickFrom(*meow));
  }
  // A breathing step alone may wait a little for another wake-up of the loop, never past a
  // change that is due on time.
  plannedTick_ = breath && *breath < due ? *breath : due;
  plannedSlack_ = std::min(kBreathSlackTicks, due - plannedTick_);
  schedulePlanned(farReading);
}

// ---- Pointer events.

void CatView::mousePressEvent(QMouseEvent* event) {
  pointer_.press(*event);
}

void CatView::mouseMoveEvent(QMouseEvent* event) {
  pointer_.move(*event);
}

void CatView::mouseReleaseEvent(QMouseEvent* event) {
  pointer_.release(*event);
}

}  // namespace KivoApp
