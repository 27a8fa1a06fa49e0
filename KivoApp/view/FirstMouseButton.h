// One button of the control bar: a rounded, translucent cell with a title that brightens under
// the pointer and shows the pointing hand there. It acts on the first press: the pet's window
// never takes focus, so there is no activating click to swallow.
//
//   auto* button = new FirstMouseButton("写字", "write", font, bar);
//   connect(button, &QAbstractButton::clicked, bar, [=] { tapped(button); });
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

namespace KivoApp {

// GUI thread only. The command word is the button's objectName.
class FirstMouseButton : public QAbstractButton {
 public:
  static constexpr double kCornerRadius = 9;

  FirstMouseButton(const QString& title, const QString& command, const QFont& font,
                   QWidget* parent);

  // Colours of the cell and its 1-pixel border away from the pointer; repaints.
  void setNormalColors(const QColor& background, const QColor& border);
  // Multiplies every colour the button paints (the bar's fade).
  void setOpacity(double opacity);

  bool hovered() const { return hovered_; }
  QColor currentBackground() const { return hovered_ ? hoverBg_ : normalBg_; }
  QColor currentBorder() const { return hovered_ ? hoverBorder_ : normalBorder_; }

  // White at these alphas, normal and under the pointer.
  static QColor defaultNormalBg() { return QColor::fromRgbF(1, 1, 1, 0.2f); }
  static QColor defaultNormalBorder() { return QColor::fromRgbF(1, 1, 1, 0.26f); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void applyHover(bool on);

  QColor normalBg_ = defaultNormalBg();
  QColor hoverBg_ = QColor::fromRgbF(1, 1, 1, 0.38f);
  QColor normalBorder_ = defaultNormalBorder();
  QColor hoverBorder_ = QColor::fromRgbF(1, 1, 1, 0.6f);
  bool hovered_ = false;
  double opacity_ = 1;
};

}  // namespace KivoApp
