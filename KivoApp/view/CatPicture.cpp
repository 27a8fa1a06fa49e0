#include "KivoApp/view/CatPicture.h"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "KivoApp/view/CatView.h"
#include "KivoApp/view/ControlBarView.h"
#include "KivoApp/view/FrameCopy.h"
#include "KivoApp/view/ScreenSpace.h"

namespace KivoApp {
namespace {

// Breathing: relative stretch and rate (radians per second) of quiet idle clips.
constexpr double kBreathDepth = 0.012;
constexpr double kBreathRate = 1.6;
// The largest progress x 100 a whole 64-bit percentage holds.
constexpr double kPercentLimit = 9223372036854775808.0;  // 2^63

// The device pixels of `rect` (points), whose edges lie on whole device pixels.
QRect devicePixels(const QRectF& rect, double scale) {
  const QPoint topLeft(static_cast<int>(std::lround(rect.left() * scale)),
                       static_cast<int>(std::lround(rect.top() * scale)));
  const QPoint end(static_cast<int>(std::lround(rect.right() * scale)),
                   static_cast<int>(std::lround(rect.bottom() * scale)));
  return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
}

// Where `frame` drawn at `area` (widget coordinates, `scale` device pixels a point) may have
// pixels that are not transparent; empty for a frame without any.
QRectF inkArea(const SpriteFrame& frame, const QRectF& area, bool mirror, double scale) {
  if (frame.box.width <= 0 || frame.box.height <= 0 || frame.width <= 0 || frame.height <= 0) {
    return {};
  }
  const double perColumn = area.width() / frame.width;
  const double perRow = area.height() / frame.height;
  const double left = mirror ? frame.width - frame.boxLeft - frame.box.width : frame.boxLeft;
  const QRectF ink(area.left() + left * perColumn, area.top() + frame.boxTop * perRow,
                   frame.box.width * perColumn, frame.box.height * perRow);
  // Smooth scaling spreads ink by up to a sprite pixel's width (it blends neighbours), and the
  // stretch of breathing moves a row by up to a device pixel.
  const double across = perColumn + 1 / scale;
  const double down = perRow + 1 / scale;
  return ink.adjusted(-across, -down, across, down) & area;
}

// The device size a frame drawn at `area` is scaled to: breathing stretches that copy by whole
// rows, which needs no filtering.
QSize scaledSizeOf(const QRectF& area, double scale, int breathStep) {
  return {static_cast<int>(std::lround(area.width() * scale)),
          static_cast<int>(std::lround(area.height() * scale)) - breathStep};
}

std::optional<int64_t> percentOf(double progress) {
  const double percent = std::round(progress * 100);
  if (!(progress >= 0) || !(percent < kPercentLimit)) {
    return std::nullopt;
  }
  return static_cast<int64_t>(percent);
}

// Device rows a breathing frame is stretched by at `now`; 0 without a frame.
int breathRows(const std::optional<SpriteLibrary::StoredFrame>& frame, double now, double scale) {
  if (!frame) {
    return 0;
  }
  const double height = frame->size.height * SpriteLibrary::globalScale();
  return static_cast<int>(std::lround(height * kBreathDepth * std::sin(kBreathRate * now) * scale));
}

// The clock time of tick `tick`, as the animator reads it.
double secondsOf(const TickGrid& ticks, int64_t tick) {
  return std::chrono::duration<double>(ticks.time(tick).time_since_epoch()).count();
}

}  // namespace

CatPicture::CatPicture(CatView& view, MainLoop& loop, Desktop& desktop, SpriteLibrary& sprites)
    : view_(view),
      loop_(loop),
      desktop_(desktop),
      sprites_(sprites),
      animator_(sprites, loop.nowSeconds()),
      decorations_(view, sprites) {}

void CatPicture::present(const QRect& changed, ControlBarView* bar, const Painting& pass) {
  // Qt paints the bar, a child widget, and a view whose window the desktop cannot draw on.
  QWidget& panel = *view_.window();
  if ((bar && bar->isVisible()) || view_.mapTo(&panel, QPoint(0, 0)) != QPoint(0, 0) ||
      !desktop_.presents(panel)) {
    view_.repaint(changed);
    return;
  }
  if (!desktop_.present(panel, composed_.image(), compose(changed, bar, pass))) {
    view_.update(changed);  // the picture is current: Qt's paint shows it
  }
}

bool CatPicture::shapedWindow() const {
  return !desktop_.compositorPresent();
}

QRect CatPicture::compose(const QRect& changed, ControlBarView* bar, const Painting& pass) {
  const double scale = view_.devicePixelRatioF();
  const bool shaped = shapedWindow();
  if (shaped != composedShaped_) {
    composedShaped_ = shaped;
    composed_.invalidate();  // its pixels were made for the other case
  }
  if (!shaped && boundingShape_) {
    // A compositor that started later shows translucency itself: back to the plain window.
    boundingShape_.reset();
    desktop_.setBoundingShape(*view_.window(), std::nullopt);
  }
  // Without a compositor the bar is composed whole: it is shown only while hovered, and fades
  // over all of it. With one, Qt paints it over the view.
  const bool barComposed = shaped && bar && bar->isVisible();
  const QRect changedPixels =
      barComposed ? QRect(QPoint(0, 0), view_.size() * scale)
                  : QRectF(QPointF(changed.topLeft()) * scale, QSizeF(changed.size()) * scale)
                        .toAlignedRect();
  const QRect redraw = composed_.begin(view_.size() * scale, scale, changedPixels);
  {
    PassCanvas canvas(composed_.image(), redraw);
    pass(canvas);
    if (barComposed) {
      // Its own rounded panel only: the widget's background would fill the corners.
      bar->render(&canvas.painter(), bar->pos(), QRegion(), QWidget::DrawChildren);
    }
  }
  if (shaped) {
    const QRegion& shape = composed_.finish(redraw);
    if (boundingShape_ != shape) {
      boundingShape_ = shape;
      desktop_.setBoundingShape(*view_.window(), shape);
    }
  }
  return redraw;
}

int CatPicture::breathStep(const std::string& action, int64_t index, double now, double scale) {
  if (!sprites_.isQuietIdle(action)) {
    return 0;
  }
  return breathRows(sprites_.storedFrame(action, index), now, scale);
}

CatPicture::Key CatPicture::keyAt(const PetSnapshot& snapshot, double now, double scale,
                                  const Extras& extras, CatAnimator::Output& shown) {
  frameDecoder_.keepMade();  // before the frame is looked up, lest it be decoded here again
  animator_.update(snapshot.state, snapshot.facing, snapshot.activeAnimation, snapshot.mirrored,
                   now);
  shown = animator_.output(now);
  Key key;
  key.frame = sprites_.image(shown.action, shown.index);
  key.mirror = shown.mirror;
  key.breathStep = breathStep(shown.action, shown.index, now, scale);
  key.sleepLetters = snapshot.state == PetState::sleeping && snapshot.activeAnimation.empty();
  if (snapshot.state == PetState::busy && snapshot.task) {
    key.spinnerPhase = extras.spinnerPhase;
    key.percent = percentOf(snapshot.task->progress);
  }
  if (!extras.wallHidden && !extras.meowText.empty()) {
    key.meowText = extras.meowText;
  } else if (snapshot.bubbleText.empty()) {
    decorations_.releaseSpeechBubble();
  } else {
    key.speechBubble = decorations_.speechBubbleFor(snapshot.bubbleText);
  }
  key.bar = extras.bar && extras.bar->isVisible();
  key.barOpacity = extras.bar ? extras.bar->opacity() : 0;
  key.size = view_.size();
  key.scale = scale;
  key.shaped = shapedWindow();
  return key;
}

double CatPicture::passTime(const PetSnapshot& snapshot) const {
  return snapshot.visible || !lastVisiblePass_ ? loop_.nowSeconds() : *lastVisiblePass_;
}

std::optional<QRect> CatPicture::changedArea(const std::optional<Key>& key) {
  if (!key) {
    return lastKey_ ? std::optional(view_.rect()) : std::nullopt;
  }
  if (lastKey_ && *lastKey_ == *key) {
    return std::nullopt;
  }
  if (!lastKey_ || !lastKey_->frame || !key->frame) {
    return view_.rect();
  }
  // Equal but for the frame: only the old and the new frame areas change.
  Key sameFrame = *key;
  sameFrame.frame = lastKey_->frame;
  sameFrame.mirror = lastKey_->mirror;
  sameFrame.breathStep = lastKey_->breathStep;
  if (sameFrame != *lastKey_) {
    return view_.rect();
  }
  const QRectF area = frameArea(SpriteLibrary::pixelSize(*key->frame), view_.stageRect(),
                                key->breathStep, key->scale);
  if (const std::optional<QRect> change = frameChange(*key, area)) {
    return change->isEmpty() ? std::nullopt : change;
  }
  // Moved, stretched or mirrored: only where either frame has ink, as the frame's margins are
  // transparent in both pictures.
  const QRect inked = inkArea(*lastKey_->frame, lastFrameArea_, lastKey_->mirror, key->scale)
                          .united(inkArea(*key->frame, area, key->mirror, key->scale))
                          .toAlignedRect() &
                      view_.rect();
  return inked.isEmpty() ? std::nullopt : std::optional(inked);
}

std::optional<QRect> CatPicture::frameChange(const Key& key, const QRectF& area) {
  if (area != lastFrameArea_ || key.mirror != lastKey_->mirror ||
      key.breathStep != lastKey_->breathStep) {
    return std::nullopt;
  }
  const double scale = key.scale;
  const QSize scaledSize = scaledSizeOf(area, scale, key.breathStep);
  const QImage from = scaledFrames_.scaled(lastKey_->frame, scaledSize, key.mirror);
  const QImage to = scaledFrames_.scaled(key.frame, scaledSize, key.mirror);
  const QRect box = frameDifferences_.between(from, to);
  if (box.isEmpty()) {
    return QRect();
  }
  // Breathing stretches the rows; a device pixel more on every side covers the rounding.
  const double stretch = area.height() * scale / scaledSize.height();
  const double top = std::floor(box.top() * stretch) - 1;
  const double bottom = std::ceil((box.bottom() + 1) * stretch) + 1;
  const QRectF pixels(box.left() - 1, top, box.width() + 2, bottom - top);
  return QRectF(area.topLeft() + pixels.topLeft() / scale, pixels.size() / scale).toAlignedRect() &
         view_.rect();
}

CatPicture::Changes CatPicture::nextChanges(const Key& key, const CatAnimator::Output& shown,
                                            const TickGrid& ticks, int64_t lastTick) {
  // The clip stays while the snapshot does (a new one wakes the view), so only its frame and
  // the breathing step move with time; they are looked at on the ticks to come.
  // Frames are told apart as stored, so that none is decoded for it.
  const bool breathes = sprites_.isQuietIdle(shown.action);
  int64_t index = shown.index;
  const std::optional<SpriteLibrary::StoredFrame> shownFrame =
      sprites_.storedFrame(shown.action, index);
  std::optional<SpriteLibrary::StoredFrame> frame = shownFrame;
  Changes changes;
  int64_t last = lastTick + CatView::kLongestSleepTicks;
  for (int64_t tick = lastTick + 1; tick <= last; ++tick) {
    const double at = secondsOf(ticks, tick);
    const CatAnimator::Output output = animator_.output(at);
    if (output.index != index) {
      index = output.index;
      frame = sprites_.storedFrame(output.action, index);
    }
    if (frame != shownFrame) {
      changes.frame = tick;
      break;
    }
    if (!changes.breath && breathes && breathRows(frame, at, key.scale) != key.breathStep) {
      changes.breath = tick;
      last = std::min(last, tick + CatView::kBreathSlackTicks);
    }
  }
  return changes;
}

void CatPicture::decodeFramesAhead(const CatAnimator::Output& shown, const TickGrid& ticks,
                                   int64_t lastTick) {
  int64_t index = shown.index;
  for (int64_t tick = lastTick + 1; tick <= lastTick + kDecodeAheadTicks; ++tick) {
    const CatAnimator::Output output = animator_.output(secondsOf(ticks, tick));
    if (output.index != index) {
      index = output.index;
      decodeAhead(output);
    }
  }
}

bool CatPicture::decodeNextClip(const PetSnapshot& snapshot) {
  std::string clip = animator_.clipFor(snapshot.state, snapshot.activeAnimation);
  // A clip starts at its first frame.
  return clip != animator_.currentClip() &&
         decodeAhead({.action = std::move(clip), .index = 0, .mirror = snapshot.mirrored});
}

bool CatPicture::decodeAhead(const CatAnimator::Output& frame) {
  const std::optional<SpriteLibrary::StoredFrame> stored =
      sprites_.storedFrame(frame.action, frame.index);
  if (!stored) {
    return false;
  }
  // The size drawAction() scales it to: breathing stretches that copy, so it does not count.
  const double scale = view_.devicePixelRatioF();
  const QSize deviceSize =
      scaledSizeOf(frameArea(stored->size, view_.stageRect(), 0, scale), scale, 0);
  return frameDecoder_.decodeAhead(frame.action, frame.index, deviceSize, frame.mirror);
}

CatPicture::Pass CatPicture::beginPass(PassCanvas& canvas, const PetSnapshot& snapshot,
                                       const Extras& extras) {
  Pass pass;
  pass.stage = view_.stageRect();
  // An invisible pet keeps its last picture, also when the window system asks for it again.
  const double now = passTime(snapshot);
  lastVisiblePass_ = now;
  pass.key = keyAt(snapshot, now, canvas.scale(), extras, pass.frame);
  pass.hitMaskChanged =
      hitMask_.record(sprites_, pass.frame.action, pass.frame.index, pass.frame.mirror, pass.stage);
  return pass;
}

void CatPicture::finishPass(PassCanvas& canvas, const PetSnapshot& snapshot, const Pass& pass) {
  const Key& key = pass.key;
  const Rect& stage = pass.stage;
  const double scale = canvas.scale();
  drawAction(pass.frame.action, pass.frame.index, canvas, stage, pass.frame.mirror, key.breathStep);
  lastFrameArea_ =
      key.frame ? frameArea(SpriteLibrary::pixelSize(*key.frame), stage, key.breathStep, scale)
                : QRectF();

  if (key.sleepLetters) {
    decorations_.drawSleep(canvas.painter(), stage, key.shaped);
  }
  if (key.spinnerPhase) {
    decorations_.drawBusy(canvas.painter(), stage, *key.spinnerPhase, key.percent, key.shaped);
  }
  lastKey_ = key;
  if (!key.meowText.empty()) {
    decorations_.drawMeowBubble(canvas.painter(), key.meowText, stage, scale, key.shaped);
  } else if (key.speechBubble != 0) {
    decorations_.drawSpeechBubble(canvas.painter(), snapshot.bubbleText, stage, scale, key.shaped);
    lastKey_->speechBubble = decorations_.speechBubbleGeneration();
  }
}

QRectF CatPicture::frameArea(SpriteLibrary::PixelSize pixels, const Rect& stage, int breathStep,
                             double scale) const {
  const double w = pixels.width * SpriteLibrary::globalScale();
  const double h = pixels.height * SpriteLibrary::globalScale();
  const QRectF widget =
      ViewSpace(view_.height())
          .toWidget(Rect{stage.minX() + (stage.width - w) / 2, stage.minY(), w, h});
  // Whole device pixels: the left edge and the feet snapped, breathing added above.
  const double left = std::round(widget.left() * scale);
  const double feet = std::round(widget.bottom() * scale);
  const double deviceWidth = std::max(1.0, std::round(w * scale));
  const double deviceHeight = std::max(1.0, std::round(h * scale)) + breathStep;
  return {left / scale, (feet - deviceHeight) / scale, deviceWidth / scale, deviceHeight / scale};
}

void CatPicture::drawAction(const std::string& action, int64_t index, PassCanvas& canvas,
                            const Rect& stage, bool mirror, int breathStep) {
  const auto frame = sprites_.image(action, index);
  if (!frame || frame->width <= 0 || frame->height <= 0) {
    return;
  }
  const double scale = canvas.scale();
  const QRectF area = frameArea(SpriteLibrary::pixelSize(*frame), stage, breathStep, scale);
  // Scaled smoothly once to the frame's device size, and copied: the frame is the first thing a
  // pass draws, over the transparent pixels it cleared.
  const QImage& scaled = scaledFrames_.scaled(frame, scaledSizeOf(area, scale, breathStep), mirror);
  copyFrame(canvas.image(), devicePixels(area, scale), scaled, canvas.clip());
}

}  // namespace KivoApp
