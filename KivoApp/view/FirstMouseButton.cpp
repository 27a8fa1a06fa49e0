#include "KivoApp/view/FirstMouseButton.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>

namespace KivoApp {

FirstMouseButton::FirstMouseButton(const QString& title, const QString& command, const QFont& font,
                                   QWidget* parent)
    : QAbstractButton(parent) {
  setText(title);
  setObjectName(command);
  setFont(font);
  setFocusPolicy(Qt::NoFocus);
  // Qt shows a widget's cursor while the pointer is over it and the parent's elsewhere: the
  // pointing hand on entering and the arrow on leaving.
  setCursor(Qt::PointingHandCursor);
}

void FirstMouseButton::setNormalColors(const QColor& background, const QColor& border) {
  normalBg_ = background;
  normalBorder_ = border;
  update();
}

void FirstMouseButton::setOpacity(double opacity) {
  if (opacity != opacity_) {
    opacity_ = opacity;
    update();
  }
}

void FirstMouseButton::applyHover(bool on) {
  if (on != hovered_) {
    hovered_ = on;
    update();
  }
}

void FirstMouseButton::enterEvent(QEnterEvent* /*event*/) {
  applyHover(true);
}

void FirstMouseButton::leaveEvent(QEvent* /*event*/) {
  applyHover(false);
}

void FirstMouseButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  // The 1-pixel border lies inside the cell.
  const QRectF cell = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(currentBorder(), 1));
  painter.setBrush(currentBackground());
  painter.drawRoundedRect(cell, kCornerRadius, kCornerRadius);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace KivoApp
