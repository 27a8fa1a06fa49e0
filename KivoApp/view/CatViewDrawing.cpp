// Drawing half of CatView: geometry, the display pass, the hit mask and the pixel hit test.
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "KivoApp/model/ClipNames.h"
#include "KivoApp/view/CatView.h"
#include "KivoApp/view/ControlBarView.h"
#include "KivoApp/view/MeowFont.h"
#include "KivoApp/view/ScreenSpace.h"
#include "KivoApp/view/ViewStyle.h"

namespace KivoApp {
namespace {

// Geometry, in points unless said otherwise.
constexpr double kSidePadding = 28;         // preferred width beyond the stage
constexpr double kBarSideMargin = 8;        // preferred width beyond the idle bar
constexpr double kHeadBelowCanvasTop = 35;  // sprite pixels from the canvas top to the head
// Breathing: relative stretch and rate (radians per second) of quiet idle clips.
constexpr double kBreathDepth = 0.012;
constexpr double kBreathRate = 1.6;
// Sleep letters: sizes, first position from the stage's top-right corner, step between them.
constexpr double kSleepSizes[] = {12, 16, 22};
constexpr const char* kSleepLetters[] = {"z", "z", "Z"};
constexpr Point kSleepStart{-18, -8};
constexpr Point kSleepStep{10, 12};
// Busy spinner: centre from the stage's top-right corner, radius, sweep, line width; the
// percentage's position and font size.
constexpr Point kSpinnerCentre{-6, -6};
constexpr double kSpinnerRadius = 9;
constexpr double kSpinnerSweep = 4.2;
constexpr double kSpinnerLine = 3;
constexpr Point kPercentAt{-16, -26};
constexpr double kPercentSize = 9;
// The largest progress x 100 a whole 64-bit percentage holds.
constexpr double kPercentLimit = 9223372036854775808.0;  // 2^63
// Meow bubble: colours, the blank pixels around the text, its height in font pixels, the
// margin it keeps inside the view, its gap above the head.
const QColor kMeowFill = QColor::fromRgbF(0.99f, 0.97f, 0.90f);
const QColor kMeowInk = QColor::fromRgbF(0.16f, 0.13f, 0.11f);
const QColor kMeowShadow = QColor::fromRgbF(0, 0, 0, 0.28f);
constexpr double kMeowSidePixels = 8;
constexpr double kMeowHeightPixels = 13;
constexpr double kMeowMargin = 4;
constexpr double kMeowHeadGap = 4;
// Speech bubble: font size, padding, corner radius, tail, its gap above the head, the margin at
// the view's top, the widest it gets beyond the stage.
constexpr double kSpeechSize = 12;
constexpr double kSpeechPadX = 8;
constexpr double kSpeechPadY = 5;
constexpr double kSpeechCorner = 7;
constexpr double kSpeechTailHalf = 5;
constexpr double kSpeechTailDepth = 6;
constexpr double kSpeechHeadGap = 6;
constexpr double kSpeechTopMargin = 4;
constexpr double kSpeechWiderThanStage = 24;
constexpr double kSpeechBodyAlpha = 0.96;
// Text is measured and drawn in pieces of this many bytes, so a long line costs only what is
// needed to reach a width.
constexpr std::size_t kMeasureChunk = 256;

// The first `limit` points of `line` at most: the width of the prefix reaching `limit`, else
// of the whole line, and how many bytes that prefix has.
struct Measured {
  double width = 0;
  std::size_t bytes = 0;
};

// Cuts `text` at a character boundary at or before `at`.
std::size_t characterBoundary(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
    --at;
  }
  return at;
}

Measured measureUpTo(const QFontMetricsF& metrics, std::string_view line, double limit) {
  Measured m;
  while (m.bytes < line.size() && m.width < limit) {
    std::size_t end = characterBoundary(line, m.bytes + kMeasureChunk);
    if (end <= m.bytes) {
      end = std::min(line.size(), m.bytes + kMeasureChunk);
    }
    const std::string_view piece = line.substr(m.bytes, end - m.bytes);
    m.width += metrics.horizontalAdvance(
        QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
    m.bytes = end;
  }
  return m;
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// A widget rectangle whose edges lie on device pixels, so aliased fills stay crisp at any scale.
QRectF snapped(const QRectF& r, double scale) {
  const auto edge = [scale](double v) { return std::round(v * scale) / scale; };
  return QRectF(QPointF(edge(r.left()), edge(r.top())), QPointF(edge(r.right()), edge(r.bottom())));
}

// Draws `text` with the lower-left corner of its line box at `at` (widget coordinates).
void drawTextAt(QPainter& painter, QPointF at, const QString& text) {
  const QFontMetricsF metrics(painter.font());
  painter.drawText(QPointF(at.x(), at.y() - metrics.descent()), text);
}

// The view's text font. A window cut to a shape shows every pixel of it from alpha 32 on as
// solid ink, so there its text is drawn without antialiasing: the glyphs keep their weight.
QFont textFont(double size, QFont::Weight weight, bool shaped) {
  QFont font = ViewStyle::systemFont(size, weight);
  if (shaped) {
    font.setStyleStrategy(QFont::NoAntialias);
  }
  return font;
}

// `colour` for a window cut to a shape, which shows no translucency: a translucent colour as it
// shows over the window background, made opaque.
QColor inkColour(const QColor& colour, bool shaped) {
  if (!shaped || colour.alpha() == 255) {
    return colour;
  }
  const QColor under = ViewStyle::windowBackground();
  const float a = colour.alphaF();
  const auto mix = [a](float over, float below) { return over * a + below * (1 - a); };
  return QColor::fromRgbF(mix(colour.redF(), under.redF()), mix(colour.greenF(), under.greenF()),
                          mix(colour.blueF(), under.blueF()));
}

double deviceScale(const QPainter& painter) {
  return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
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

}  // namespace

CatView::~CatView() = default;

// ---- Geometry.

double CatView::controlBarReserve() {
  static const double reserve = ControlBarView::height(ControlBarView::ActivityState::none) +
                                controlBarGap + controlBarBottom;
  return reserve;
}

namespace {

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
  return hitContentRect_.width > 0 ? hitContentRect_ : stageRect();
}

// ---- The display pass.

void CatView::paintEvent(QPaintEvent* event) {
  // The kept picture is current but for what changed since the last pass: an exposure of a
  // current picture (a bounding shape that grew shows new parts) copies it without drawing.
  const std::optional<QRect> changed = changedArea();
  compose(changed ? event->rect().united(*changed) : QRect());
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(0, 0), picture_.image());
}

void CatView::presentChange(const QRect& changed) {
  // Qt paints the bar, a child widget, and a view whose window the desktop cannot draw on.
  QWidget& panel = *window();
  if ((controlBar_ && controlBar_->isVisible()) || mapTo(&panel, QPoint(0, 0)) != QPoint(0, 0) ||
      !services_.desktop.presents(panel)) {
    repaint(changed);
    return;
  }
  if (!services_.desktop.present(panel, picture_.image(), compose(changed))) {
    update(changed);  // the picture is current: Qt's paint shows it
  }
}

bool CatView::shapedWindow() const {
  return !services_.desktop.compositorPresent();
}

QRect CatView::compose(const QRect& changed) {
  const double scale = devicePixelRatioF();
  const bool shaped = shapedWindow();
  if (shaped != pictureShaped_) {
    pictureShaped_ = shaped;
    picture_.invalidate();  // its pixels were made for the other case
  }
  if (!shaped && boundingShape_) {
    // A compositor that started later shows translucency itself: back to the plain window.
    boundingShape_.reset();
    services_.desktop.setBoundingShape(*window(), std::nullopt);
  }
  // Without a compositor the bar is composed whole: it is shown only while hovered, and fades
  // over all of it. With one, Qt paints it over the view.
  const bool bar = shaped && controlBar_ && controlBar_->isVisible();
  const QRect changedPixels =
      bar ? QRect(QPoint(0, 0), size() * scale)
          : QRectF(QPointF(changed.topLeft()) * scale, QSizeF(changed.size()) * scale)
                .toAlignedRect();
  const QRect redraw = picture_.begin(size() * scale, scale, changedPixels);
  {
    QPainter painter(&picture_.image());
    painter.setClipRect(QRectF(QPointF(redraw.topLeft()) / scale, QSizeF(redraw.size()) / scale));
    draw(painter);
    if (bar) {
      // Its own rounded panel only: the widget's background would fill the corners.
      controlBar_->render(&painter, controlBar_->pos(), QRegion(), QWidget::DrawChildren);
    }
  }
  if (shaped) {
    const QRegion& shape = picture_.finish(redraw);
    if (boundingShape_ != shape) {
      boundingShape_ = shape;
      services_.desktop.setBoundingShape(*window(), shape);
    }
  }
  return redraw;
}

namespace {

// Device rows a breathing frame is stretched by at `now`; 0 without a frame.
int breathRows(const std::optional<SpriteLibrary::StoredFrame>& frame, double now, double scale) {
  if (!frame) {
    return 0;
  }
  const double height = frame->size.height * SpriteLibrary::globalScale();
  return static_cast<int>(std::lround(height * kBreathDepth * std::sin(kBreathRate * now) * scale));
}

}  // namespace

int CatView::breathStep(const std::string& action, int64_t index, double now, double scale) {
  if (!services_.sprites.isQuietIdle(action)) {
    return 0;
  }
  return breathRows(services_.sprites.storedFrame(action, index), now, scale);
}

CatView::PictureKey CatView::pictureAt(const PetSnapshot& snapshot, double now, double scale,
                                       CatAnimator::Output& shown) {
  animator_.update(snapshot.state, snapshot.facing, snapshot.activeAnimation, snapshot.mirrored,
                   now);
  shown = animator_.output(now);
  PictureKey key;
  key.frame = services_.sprites.image(shown.action, shown.index);
  key.mirror = shown.mirror;
  key.breathStep = breathStep(shown.action, shown.index, now, scale);
  key.sleepLetters = snapshot.state == PetState::sleeping && snapshot.activeAnimation.empty();
  if (snapshot.state == PetState::busy && snapshot.task) {
    key.spinnerPhase = spinnerPhase_;
    key.percent = percentOf(snapshot.task->progress);
  }
  const auto pet = controller.lock();
  const bool wallHidden = pet && pet->isWallHidden();
  if (!wallHidden && services_.loop.now() < meowHideAt_ && !meowText_.empty()) {
    key.meowText = meowText_;
  } else if (snapshot.bubbleText.empty()) {
    releaseBubble();
  } else {
    key.speechBubble = snapshot.bubbleText == bubbleCache_.text
                           ? bubbleCache_.generation
                           : std::numeric_limits<uint64_t>::max();
  }
  key.bar = controlBar_ && controlBar_->isVisible();
  key.barOpacity = controlBar_ ? controlBar_->opacity() : 0;
  key.size = size();
  key.scale = scale;
  key.shaped = shapedWindow();
  return key;
}

std::optional<CatView::PictureKey> CatView::pictureNow(CatAnimator::Output& shown) {
  const auto pet = controller.lock();
  if (!pet) {
    return std::nullopt;
  }
  return pictureAt(pet->snapshot(), passTime(pet->snapshot()), devicePixelRatioF(), shown);
}

double CatView::passTime(const PetSnapshot& snapshot) const {
  return snapshot.visible || !lastVisiblePass_ ? services_.loop.nowSeconds() : *lastVisiblePass_;
}

std::optional<QRect> CatView::changedArea() {
  CatAnimator::Output shown;
  return changedArea(pictureNow(shown));
}

std::optional<QRect> CatView::changedArea(const std::optional<PictureKey>& key) {
  if (!key) {
    return lastPicture_ ? std::optional(rect()) : std::nullopt;
  }
  if (lastPicture_ && *lastPicture_ == *key) {
    return std::nullopt;
  }
  if (!lastPicture_ || !lastPicture_->frame || !key->frame) {
    return rect();
  }
  // Equal but for the frame: only the old and the new frame areas change.
  PictureKey sameFrame = *key;
  sameFrame.frame = lastPicture_->frame;
  sameFrame.mirror = lastPicture_->mirror;
  sameFrame.breathStep = lastPicture_->breathStep;
  if (sameFrame != *lastPicture_) {
    return rect();
  }
  const QRectF area =
      frameArea(SpriteLibrary::pixelSize(*key->frame), stageRect(), key->breathStep, key->scale);
  if (const std::optional<QRect> change = frameChange(*key, area)) {
    return change->isEmpty() ? std::nullopt : change;
  }
  return lastFrameArea_.united(area).toAlignedRect();
}

std::optional<QRect> CatView::frameChange(const PictureKey& key, const QRectF& area) {
  if (area != lastFrameArea_ || key.mirror != lastPicture_->mirror ||
      key.breathStep != lastPicture_->breathStep) {
    return std::nullopt;
  }
  const double scale = key.scale;
  const QSize scaledSize = scaledSizeOf(area, scale, key.breathStep);
  const QImage from = scaledFrames_.scaled(lastPicture_->frame, scaledSize, key.mirror);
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
         rect();
}

std::optional<int64_t> CatView::nextPictureChange(const PictureKey& key,
                                                  const CatAnimator::Output& shown) {
  // The clip stays while the snapshot does (a new one wakes the view), so only its frame and
  // the breathing step move with time; they are looked at on the ticks to come.
  // Frames are told apart as stored, so that none is decoded for it.
  const bool breathes = services_.sprites.isQuietIdle(shown.action);
  int64_t index = shown.index;
  const std::optional<SpriteLibrary::StoredFrame> shownFrame =
      services_.sprites.storedFrame(shown.action, index);
  std::optional<SpriteLibrary::StoredFrame> frame = shownFrame;
  for (int64_t tick = lastTick_ + 1; tick <= lastTick_ + kLongestSleepTicks; ++tick) {
    const double at = tickSeconds(tick);
    const CatAnimator::Output output = animator_.output(at);
    if (output.index != index) {
      index = output.index;
      frame = services_.sprites.storedFrame(output.action, index);
    }
    if (frame != shownFrame || (breathes && breathRows(frame, at, key.scale) != key.breathStep)) {
      return tick;
    }
  }
  return std::nullopt;
}

void CatView::decodeFramesAhead(const CatAnimator::Output& shown) {
  int64_t index = shown.index;
  for (int64_t tick = lastTick_ + 1; tick <= lastTick_ + kDecodeAheadTicks; ++tick) {
    const CatAnimator::Output output = animator_.output(tickSeconds(tick));
    if (output.index != index) {
      index = output.index;
      decodeAhead(output);
    }
  }
}

bool CatView::decodeNextClip() {
  const auto pet = controller.lock();
  if (!pet) {
    return false;
  }
  const PetSnapshot& snapshot = pet->snapshot();
  std::string clip = animator_.clipFor(snapshot.state, snapshot.activeAnimation);
  // A clip starts at its first frame.
  return clip != animator_.currentClip() &&
         decodeAhead({.action = std::move(clip), .index = 0, .mirror = snapshot.mirrored});
}

bool CatView::decodeAhead(const CatAnimator::Output& frame) {
  const std::optional<SpriteLibrary::StoredFrame> stored =
      services_.sprites.storedFrame(frame.action, frame.index);
  if (!stored) {
    return false;
  }
  // The size drawAction() scales it to: breathing stretches that copy, so it does not count.
  const double scale = devicePixelRatioF();
  const QSize deviceSize = scaledSizeOf(frameArea(stored->size, stageRect(), 0, scale), scale, 0);
  return frameDecoder_.decodeAhead(frame.action, frame.index, deviceSize, frame.mirror);
}

double CatView::tickSeconds(int64_t tick) const {
  return std::chrono::duration<double>(ticks_.time(tick).time_since_epoch()).count();
}

void CatView::draw(QPainter& painter) {
  const auto pet = controller.lock();
  if (!pet) {
    return;
  }
  const PetSnapshot& snapshot = pet->snapshot();
  const Rect stage = stageRect();
  const double scale = deviceScale(painter);
  // An invisible pet keeps its last picture, also when the window system asks for it again.
  const double now = passTime(snapshot);
  lastVisiblePass_ = now;
  CatAnimator::Output frame;
  const PictureKey key = pictureAt(snapshot, now, scale, frame);
  const auto maskBefore = hitAlpha_;
  const Rect drawRectBefore = hitDrawRect_;
  const bool mirrorBefore = hitMirror_;
  updateHitMask(frame.action, frame.index, frame.mirror, stage);
  const bool maskChanged =
      hitAlpha_ != maskBefore || hitDrawRect_ != drawRectBefore || hitMirror_ != mirrorBefore;
  if (maskChanged && pointerMayReachCat()) {
    wake();  // the pointer may be over the cat now, or no longer
  }
  drawAction(frame.action, frame.index, painter, stage, frame.mirror, key.breathStep);
  lastFrameArea_ =
      key.frame ? frameArea(SpriteLibrary::pixelSize(*key.frame), stage, key.breathStep, scale)
                : QRectF();

  if (key.sleepLetters) {
    drawSleep(painter, stage, key.shaped);
  }
  if (key.spinnerPhase) {
    drawBusy(painter, *snapshot.task, stage, key.shaped);
  }
  lastPicture_ = key;
  if (!key.meowText.empty()) {
    drawMeowBubble(painter, key.meowText, stage, key.shaped);
  } else if (key.speechBubble != 0) {
    drawBubble(painter, snapshot.bubbleText, stage, key.shaped);
    lastPicture_->speechBubble = bubbleCache_.generation;
  }
  updateControlBar();
}

QRectF CatView::frameArea(SpriteLibrary::PixelSize pixels, const Rect& stage, int breathStep,
                          double scale) const {
  const double w = pixels.width * SpriteLibrary::globalScale();
  const double h = pixels.height * SpriteLibrary::globalScale();
  const QRectF widget =
      ViewSpace(height()).toWidget(Rect{stage.minX() + (stage.width - w) / 2, stage.minY(), w, h});
  // Whole device pixels: the left edge and the feet snapped, breathing added above.
  const double left = std::round(widget.left() * scale);
  const double feet = std::round(widget.bottom() * scale);
  const double deviceWidth = std::max(1.0, std::round(w * scale));
  const double deviceHeight = std::max(1.0, std::round(h * scale)) + breathStep;
  return {left / scale, (feet - deviceHeight) / scale, deviceWidth / scale, deviceHeight / scale};
}

void CatView::drawAction(const std::string& action, int64_t index, QPainter& ctx, const Rect& stage,
                         bool mirror, int breathStep) {
  const auto frame = services_.sprites.image(action, index);
  if (!frame || frame->width <= 0 || frame->height <= 0) {
    return;
  }
  const double scale = deviceScale(ctx);
  const QRectF area = frameArea(SpriteLibrary::pixelSize(*frame), stage, breathStep, scale);
  // Scaled smoothly once to the frame's device size.
  ctx.save();
  ctx.setRenderHint(QPainter::SmoothPixmapTransform, false);
  ctx.drawImage(area, scaledFrames_.scaled(frame, scaledSizeOf(area, scale, breathStep), mirror));
  ctx.restore();
}

void CatView::drawSleep(QPainter& ctx, const Rect& stage, bool shaped) {
  const ViewSpace space(height());
  ctx.save();
  ctx.setPen(inkColour(ViewStyle::secondaryLabel(), shaped));
  Point at{stage.maxX() + kSleepStart.x, stage.maxY() + kSleepStart.y};
  for (std::size_t i = 0; i < std::size(kSleepSizes); ++i) {
    ctx.setFont(textFont(kSleepSizes[i], QFont::Bold, shaped));
    drawTextAt(ctx, space.toWidget(at), QString::fromLatin1(kSleepLetters[i]));
    at = {at.x + kSleepStep.x, at.y + kSleepStep.y};
  }
  ctx.restore();
}

void CatView::drawBusy(QPainter& ctx, const PetTask& task, const Rect& stage, bool shaped) {
  const ViewSpace space(height());
  ctx.save();
  ctx.setRenderHint(QPainter::Antialiasing, true);
  const QPointF centre =
      space.toWidget(Point{stage.maxX() + kSpinnerCentre.x, stage.maxY() + kSpinnerCentre.y});
  const QRectF circle(centre.x() - kSpinnerRadius, centre.y() - kSpinnerRadius, 2 * kSpinnerRadius,
                      2 * kSpinnerRadius);
  // Qt's angles turn counter-clockwise on screen, as the spinner does.
  QPainterPath arc;
  arc.arcMoveTo(circle, qRadiansToDegrees(spinnerPhase_));
  arc.arcTo(circle, qRadiansToDegrees(spinnerPhase_), qRadiansToDegrees(kSpinnerSweep));
  QPen pen(ViewStyle::systemBlue(), kSpinnerLine);
  pen.setCapStyle(Qt::RoundCap);
  ctx.strokePath(arc, pen);
  if (const auto percent = percentOf(task.progress)) {
    ctx.setFont(textFont(kPercentSize, QFont::DemiBold, shaped));
    ctx.setPen(inkColour(ViewStyle::label(), shaped));
    drawTextAt(ctx, space.toWidget(Point{stage.maxX() + kPercentAt.x, stage.maxY() + kPercentAt.y}),
               QString::number(*percent) + QLatin1Char('%'));
  }
  ctx.restore();
}

void CatView::drawMeowBubble(QPainter& ctx, const std::string& text, const Rect& stage,
                             bool shaped) {
  if (text.empty()) {
    return;
  }
  const double boundsW = width();
  const double boundsH = height();
  const double t = MeowFont::textWidth(MeowFont::characterCount(text));
  const double q = (boundsW - 8) / std::max(t + kMeowSidePixels, 1.0);
  const double m = q >= 2 ? 2 : std::max(std::floor(q), 1.0);
  const double u = std::round(m * (t + kMeowSidePixels));
  const double v = std::round(kMeowHeightPixels * m);
  const double x0 =
      std::min(boundsW - u - kMeowMargin, std::max(std::round(stage.midX() - u / 2), kMeowMargin));
  double y0 = std::round(2 * m + stage.minY() + idleHeadOffset(services_.sprites) + kMeowHeadGap);
  y0 = std::min(boundsH - v - kMeowMargin, y0);
  if (y0 <= 2 * m + kMeowMargin) {
    y0 = 2 * m + kMeowMargin;
  }
  const double a = std::min(std::max(std::round(stage.midX()), x0 + 2 * m), x0 + u - 2 * m);
  const double b = std::round(a - 1.5 * m);
  const double e = std::round(a - 0.5 * m);

  const ViewSpace space(boundsH);
  const double scale = deviceScale(ctx);
  const auto fill = [&](double x, double y, double w, double h, const QColor& colour) {
    ctx.fillRect(snapped(space.toWidget(Rect{x, y, w, h}), scale), colour);
  };
  ctx.save();
  ctx.setRenderHint(QPainter::Antialiasing, false);
  // A window cut to a shape would show the translucent shadow as solid black: it has none.
  if (!shaped) {
    fill(x0 + m, y0 - m, u, v, kMeowShadow);
    fill(b + m, y0 - 2 * m, 3 * m, m, kMeowShadow);
    fill(e + m, y0 - 3 * m, m, m, kMeowShadow);
  }
  fill(x0, y0, u, v, kMeowInk);
  fill(x0 + m, y0 + m, u - 2 * m, v - 2 * m, kMeowFill);
  ctx.setCompositionMode(QPainter::CompositionMode_Clear);
  for (const Point corner : {Point{x0, y0}, Point{x0 + u - m, y0}, Point{x0, y0 + v - m},
                             Point{x0 + u - m, y0 + v - m}}) {
    fill(corner.x, corner.y, m, m, Qt::transparent);
  }
  ctx.setCompositionMode(QPainter::CompositionMode_SourceOver);
  fill(b, y0 - m, 3 * m, m, kMeowInk);
  fill(e, y0 - 2 * m, m, m, kMeowInk);
  fill(e, y0, m, m, kMeowFill);
  MeowFont::draw(text, std::round(x0 + (u - m * t) / 2), std::round(y0 + (v - 7 * m) / 2), m,
                 [&](double x, double y, double side) { fill(x, y, side, side, kMeowInk); });
  ctx.restore();
}

void CatView::renderBubble(const std::string& text, const Rect& stage, double scale, bool shaped) {
  const QFont font = textFont(kSpeechSize, QFont::Bold, shaped);
  if (bubbleCache_.text == text && bubbleCache_.font == font && bubbleCache_.scale == scale &&
      bubbleCache_.viewSize == size()) {
    return;
  }
  const QFontMetricsF metrics(font);
  // Only as far as the widest bubble: a wider text changes nothing of its size.
  const double widest = stage.width + kSpeechWiderThanStage - 2 * kSpeechPadX;
  const std::vector<std::string_view> lines = linesOf(text);
  double tw = 0;
  for (const std::string_view line : lines) {
    tw = std::max(tw, measureUpTo(metrics, line, widest).width);
    if (tw >= widest) {
      break;
    }
  }
  const double lineStep = metrics.lineSpacing();
  const double th = metrics.height() + lineStep * static_cast<double>(lines.size() - 1);
  const double bw = std::min(stage.width + kSpeechWiderThanStage, tw + 2 * kSpeechPadX);
  const double bh = th + 2 * kSpeechPadY;
  const double boundsH = height();
  const double y = std::min(boundsH - bh - kSpeechTopMargin,
                            stage.minY() + idleHeadOffset(services_.sprites) + kSpeechHeadGap);
  const double x = stage.midX() - bw / 2;

  const ViewSpace space(boundsH);
  const QRectF body = space.toWidget(Rect{x, y, bw, bh});
  const QPointF tailLeft = space.toWidget(Point{stage.midX() - kSpeechTailHalf, y + 1});
  const QPointF tailRight = space.toWidget(Point{stage.midX() + kSpeechTailHalf, y + 1});
  const QPointF tailTip = space.toWidget(Point{stage.midX(), y - kSpeechTailDepth});
  const QPointF blockTop = space.toWidget(Point{x + kSpeechPadX, y + kSpeechPadY + th});
  QRectF drawn = body.united(QRectF(tailLeft, tailTip).normalized()).adjusted(-1, -1, 1, 1);
  if (tw >= widest) {
    // The text runs on past the bubble's right edge, as far as the view goes.
    drawn = drawn.united(QRectF(blockTop.x(), blockTop.y(), width() - blockTop.x(), th));
  }
  const QRectF visible = drawn.intersected(QRectF(0, 0, width(), height()));

  bubbleCache_.text = text;
  bubbleCache_.font = font;
  bubbleCache_.scale = scale;
  bubbleCache_.viewSize = size();
  bubbleCache_.topLeft = visible.topLeft();
  ++bubbleCache_.generation;
  if (visible.isEmpty()) {
    bubbleCache_.image = QImage();
    return;
  }
  QImage& image = bubbleCache_.image;
  image = QImage((visible.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.translate(-visible.topLeft());
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QColor background = ViewStyle::windowBackground(kSpeechBodyAlpha);
  QPainterPath rounded;
  rounded.addRoundedRect(body, kSpeechCorner, kSpeechCorner);
  painter.fillPath(rounded, background);
  painter.strokePath(rounded, QPen(ViewStyle::separator(), 1));
  QPainterPath tail;
  tail.moveTo(tailLeft);
  tail.lineTo(tailRight);
  tail.lineTo(tailTip);
  tail.closeSubpath();
  painter.fillPath(tail, background);

  // Lines run on past the bubble's right edge; only what meets the view is drawn.
  painter.setFont(font);
  painter.setPen(inkColour(ViewStyle::label(), shaped));
  const double roomRight = width() - blockTop.x();
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(-blockTop.y() / lineStep)));
  for (std::size_t i = first; i < lines.size(); ++i) {
    const double top = blockTop.y() + lineStep * static_cast<double>(i);
    if (top >= height()) {
      break;
    }
    const std::string_view line = lines[i];
    const Measured shown = measureUpTo(metrics, line, roomRight);
    painter.drawText(QPointF(blockTop.x(), top + metrics.ascent()),
                     QString::fromUtf8(line.data(), static_cast<qsizetype>(shown.bytes)));
  }
}

void CatView::releaseBubble() {
  if (bubbleCache_.text.empty() && bubbleCache_.image.isNull()) {
    return;
  }
  // Swapped with a fresh one, which takes the buffers along: assigning a short string would
  // keep a long text's buffer.
  BubbleCache released;
  released.generation = bubbleCache_.generation;
  std::swap(bubbleCache_, released);
}

void CatView::drawBubble(QPainter& ctx, const std::string& text, const Rect& stage, bool shaped) {
  if (text.empty()) {
    return;
  }
  renderBubble(text, stage, deviceScale(ctx), shaped);
  if (!bubbleCache_.image.isNull()) {
    ctx.drawImage(bubbleCache_.topLeft, bubbleCache_.image);
  }
}

// ---- The hit mask.

void CatView::updateHitMask(const std::string& action, int64_t index, bool mirror,
                            const Rect& stage) {
  auto mask = services_.sprites.alphaMask(action, index);
  if (!mask) {
    hitAlpha_.reset();
    hitContentRect_ = {};
    return;
  }
  const double scale = SpriteLibrary::globalScale();
  const int w = mask->width;
  const int h = mask->height;
  hitDrawRect_ = {stage.minX() + (stage.width - scale * w) / 2, stage.minY(), scale * w, scale * h};
  hitMirror_ = mirror;
  hitW_ = w;
  hitH_ = h;
  if (mask->hasContent) {
    const int c0 = mirror ? w - 1 - mask->maxCol : mask->minCol;
    const int c1 = mirror ? w - 1 - mask->minCol : mask->maxCol;
    const int r0 = h - 1 - mask->maxRow;
    hitContentRect_ = {hitDrawRect_.minX() + scale * c0, hitDrawRect_.minY() + scale * r0,
                       scale * (c1 + 1 - c0), scale * (mask->maxRow - mask->minRow + 1)};
  } else {
    hitContentRect_ = {};
  }
  hitAlpha_ = std::move(mask);
}

bool CatView::catHit(Point point, double slack) const {
  if (!hitAlpha_ || !hitAlpha_->hasContent || hitDrawRect_.width <= 0 || hitDrawRect_.height <= 0) {
    return false;
  }
  const double s = slack;
  const Point probes[] = {{0, 0}, {s, 0},  {-s, 0}, {0, s},  {0, -s},
                          {s, s}, {s, -s}, {-s, s}, {-s, -s}};
  const double scale = SpriteLibrary::globalScale();
  for (const Point offset : probes) {
    const double dx = point.x + offset.x - hitDrawRect_.minX();
    const double dy = point.y + offset.y - hitDrawRect_.minY();
    if (!(dx >= 0) || !(dy >= 0) || dx >= hitDrawRect_.width || dy >= hitDrawRect_.height) {
      continue;
    }
    int column = static_cast<int>(dx / scale);
    const int rowFromBottom = static_cast<int>(dy / scale);
    const int row = hitH_ - rowFromBottom - 1;
    if (hitMirror_) {
      column = hitW_ - column - 1;
    }
    if (hitAlpha_->covers(column, row)) {
      return true;
    }
  }
  return false;
}

}  // namespace KivoApp
