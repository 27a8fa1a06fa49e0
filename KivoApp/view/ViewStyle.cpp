/*
 * Builds each font and palette colour from the application's current settings at every call and
 * keeps nothing, so a later call picks up a changed palette, font or resolution.
 */
#include "KivoApp/view/ViewStyle.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace KivoApp::ViewStyle {
namespace {

// Qt sizes fonts in typographic points of the screen's logical resolution.
constexpr double kPointsPerInch = 72;
constexpr double kFallbackDpi = 96;

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace

QFont systemFont(double size, QFont::Weight weight) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : kFallbackDpi;
  QFont font = QGuiApplication::font();
  // Undoes Qt's conversion from points to pixels: size 12 at 96 dpi becomes 9 points, which Qt
  // turns back into 12 pixels.
  font.setPointSizeF(size * kPointsPerInch / dpi);
  font.setWeight(weight);
  return font;
}

QColor label() {
  return QGuiApplication::palette().color(QPalette::WindowText);
}

QColor secondaryLabel() {
  return withAlpha(label(), 0.5);
}

QColor separator() {
  return withAlpha(label(), 0.1);
}

QColor windowBackground(double alpha) {
  return withAlpha(QGuiApplication::palette().color(QPalette::Window), alpha);
}

}  // namespace KivoApp::ViewStyle
