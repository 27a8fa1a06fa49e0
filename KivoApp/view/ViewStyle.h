// The view's fonts and colours, in one place: text sizes are points of one logical pixel, the
// label colours come from the application palette, the system accents are fixed.
//
//   painter.setFont(ViewStyle::systemFont(12, QFont::Bold));
//   painter.setPen(ViewStyle::secondaryLabel());
#pragma once

#include <QColor>
#include <QFont>

namespace KivoApp::ViewStyle {

// The system font at `size` logical pixels (not typographic points) and `weight`.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);

// Palette WindowText; at alpha 0.5; at alpha 0.1.
QColor label();
QColor secondaryLabel();
QColor separator();
// Palette Window, at `alpha`.
QColor windowBackground(double alpha = 1);

inline QColor systemBlue() {
  return QColor(0x00, 0x7A, 0xFF);
}
inline QColor systemGreen() {
  return QColor(0x34, 0xC7, 0x59);
}

}  // namespace KivoApp::ViewStyle
