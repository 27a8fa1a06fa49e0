#include "KivoApp/view/CatDecorations.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "KivoApp/view/CatView.h"
#include "KivoApp/view/MeowFont.h"
#include "KivoApp/view/ScreenSpace.h"
#include "KivoApp/view/ViewStyle.h"

namespace KivoApp {
namespace {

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

}  // namespace

CatDecorations::CatDecorations(const QWidget& view, SpriteLibrary& sprites)
    : view_(view), sprites_(sprites) {}

void CatDecorations::drawSleep(QPainter& ctx, const Rect& stage, bool shaped) const {
  const ViewSpace space(view_.height());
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

void CatDecorations::drawBusy(QPainter& ctx, const Rect& stage, double phase,
                              std::optional<int64_t> percent, bool shaped) const {
  const ViewSpace space(view_.height());
  ctx.save();
  ctx.setRenderHint(QPainter::Antialiasing, true);
  const QPointF centre =
      space.toWidget(Point{stage.maxX() + kSpinnerCentre.x, stage.maxY() + kSpinnerCentre.y});
  const QRectF circle(centre.x() - kSpinnerRadius, centre.y() - kSpinnerRadius, 2 * kSpinnerRadius,
                      2 * kSpinnerRadius);
  // Qt's angles turn counter-clockwise on screen, as the spinner does.
  QPainterPath arc;
  arc.arcMoveTo(circle, qRadiansToDegrees(phase));
  arc.arcTo(circle, qRadiansToDegrees(phase), qRadiansToDegrees(kSpinnerSweep));
  QPen pen(ViewStyle::systemBlue(), kSpinnerLine);
  pen.setCapStyle(Qt::RoundCap);
  ctx.strokePath(arc, pen);
  if (percent) {
    ctx.setFont(textFont(kPercentSize, QFont::DemiBold, shaped));
    ctx.setPen(inkColour(ViewStyle::label(), shaped));
    drawTextAt(ctx, space.toWidget(Point{stage.maxX() + kPercentAt.x, stage.maxY() + kPercentAt.y}),
               QString::number(*percent) + QLatin1Char('%'));
  }
  ctx.restore();
}

void CatDecorations::drawMeowBubble(QPainter& ctx, const std::string& text, const Rect& stage,
                                    double scale, bool shaped) const {
  if (text.empty()) {
    return;
  }
  const double boundsW = view_.width();
  const double boundsH = view_.height();
  const double t = MeowFont::textWidth(MeowFont::characterCount(text));
  const double q = (boundsW - 8) / std::max(t + kMeowSidePixels, 1.0);
  const double m = q >= 2 ? 2 : std::max(std::floor(q), 1.0);
  const double u = std::round(m * (t + kMeowSidePixels));
  const double v = std::round(kMeowHeightPixels * m);
  const double x0 =
      std::min(boundsW - u - kMeowMargin, std::max(std::round(stage.midX() - u / 2), kMeowMargin));
  double y0 = std::round(2 * m + stage.minY() + CatView::idleHeadOffset(sprites_) + kMeowHeadGap);
  y0 = std::min(boundsH - v - kMeowMargin, y0);
  if (y0 <= 2 * m + kMeowMargin) {
    y0 = 2 * m + kMeowMargin;
  }
  const double a = std::min(std::max(std::round(stage.midX()), x0 + 2 * m), x0 + u - 2 * m);
  const double b = std::round(a - 1.5 * m);
  const double e = std::round(a - 0.5 * m);

  const ViewSpace space(boundsH);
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

void CatDecorations::renderBubble(const std::string& text, const Rect& stage, double scale,
                                  bool shaped) {
  const QFont font = textFont(kSpeechSize, QFont::Bold, shaped);
  if (bubble_.text == text && bubble_.font == font && bubble_.scale == scale &&
      bubble_.viewSize == view_.size()) {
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
  const double boundsH = view_.height();
  const double y = std::min(boundsH - bh - kSpeechTopMargin,
                            stage.minY() + CatView::idleHeadOffset(sprites_) + kSpeechHeadGap);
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
    drawn = drawn.united(QRectF(blockTop.x(), blockTop.y(), view_.width() - blockTop.x(), th));
  }
  const QRectF visible = drawn.intersected(QRectF(0, 0, view_.width(), view_.height()));

  bubble_.text = text;
  bubble_.font = font;
  bubble_.scale = scale;
  bubble_.viewSize = view_.size();
  bubble_.topLeft = visible.topLeft();
  ++bubble_.generation;
  if (visible.isEmpty()) {
    bubble_.image = QImage();
    return;
  }
  QImage& image = bubble_.image;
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
  const double roomRight = view_.width() - blockTop.x();
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(-blockTop.y() / lineStep)));
  for (std::size_t i = first; i < lines.size(); ++i) {
    const double top = blockTop.y() + lineStep * static_cast<double>(i);
    if (top >= view_.height()) {
      break;
    }
    const std::string_view line = lines[i];
    const Measured shown = measureUpTo(metrics, line, roomRight);
    painter.drawText(QPointF(blockTop.x(), top + metrics.ascent()),
                     QString::fromUtf8(line.data(), static_cast<qsizetype>(shown.bytes)));
  }
}

uint64_t CatDecorations::speechBubbleFor(const std::string& text) const {
  return text == bubble_.text ? bubble_.generation : std::numeric_limits<uint64_t>::max();
}

void CatDecorations::releaseSpeechBubble() {
  if (bubble_.text.empty() && bubble_.image.isNull()) {
    return;
  }
  // Swapped with a fresh one, which takes the buffers along: assigning a short string would
  // keep a long text's buffer.
  SpeechBubble released;
  released.generation = bubble_.generation;
  std::swap(bubble_, released);
}

void CatDecorations::drawSpeechBubble(QPainter& ctx, const std::string& text, const Rect& stage,
                                      double scale, bool shaped) {
  if (text.empty()) {
    return;
  }
  renderBubble(text, stage, scale, shaped);
  if (!bubble_.image.isNull()) {
    ctx.drawImage(bubble_.topLeft, bubble_.image);
  }
}

}  // namespace KivoApp
