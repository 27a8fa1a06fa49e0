// The hover control bar under the cat: a translucent rounded panel of buttons that fit what the
// pet is doing (twelve ways to start something when idle, one button that ends a session). It
// only shows buttons and reports the command word of a tapped one; the cat view decides when
// it shows, where it stands and what a word does.
//
//   bar->onCommand = [&](const std::string& word) { handleControlCommand(word); };
//   bar->configure(pet.activityState());
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivoApp/behavior/BehaviorEngine.h"

namespace KivoApp {

// A bar button: acts on the first click and shows the hover colours under the pointer.
class FirstMouseButton : public QPushButton {
 public:
  FirstMouseButton(const QString& title, QWidget* parent);

  QColor normalBg;
  QColor hoverBg;
  QColor normalBorder;
  QColor hoverBorder;

  void applyHover(bool on);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool hovered_ = false;
};

// Main thread only.
class ControlBarView : public QWidget {
 public:
  using ActivityState = BehaviorEngine::ActivityState;

  struct Item {
    std::string_view title;
    std::string_view command;
  };

  // Points.
  static constexpr double btnH = 26;
  static constexpr double colGap = 7;
  static constexpr double rowGap = 7;
  static constexpr double padX = 11;
  static constexpr double padY = 9;
  static constexpr int kMaxColumns = 3;
  // Button title font (logical pixels) and the bar's and buttons' corner radii.
  static constexpr double kFontSize = 12.5;
  static constexpr double kCornerRadius = 15;
  static constexpr double kButtonCornerRadius = 9;
  // Width of an empty list's cell, and what a button adds to its title's width.
  static constexpr double kEmptyCellWidth = 60;
  static constexpr double kTitlePadding = 26;

  // The item list of `state`, in order; the idle list is stateItems().
  static const std::vector<Item>& items(ActivityState state);
  static const std::vector<Item>& stateItems();
  static QFont font();

  static double height(ActivityState state);
  static double width(ActivityState state);

  explicit ControlBarView(QWidget* parent = nullptr);

  // Called with the command word of a tapped button.
  std::function<void(const std::string&)> onCommand;

  // Rebuilds the buttons for `state` unless it is the configured one.
  void configure(ActivityState state);
  std::optional<ActivityState> configuredState() const { return configuredState_; }
  double preferredWidth() const { return preferredWidth_; }
  double preferredHeight() const { return preferredHeight_; }
  const std::vector<FirstMouseButton*>& buttons() const { return buttons_; }

  bool keepAwakeActive() const { return keepAwakeActive_; }
  // A change of value refreshes the keep-awake button.
  void setKeepAwakeActive(bool active);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static double cellWidth(const std::vector<Item>& items);
  FirstMouseButton* makeButton(std::string_view title, std::string_view cmd);
  void refreshKeepAwakeButton();
  void layout();
  void tapped(FirstMouseButton* button);

  std::optional<ActivityState> configuredState_;
  std::vector<FirstMouseButton*> buttons_;  // children of the bar
  double preferredWidth_ = 0;
  double preferredHeight_ = 0;
  QPointer<FirstMouseButton> keepAwakeButton_;
  bool keepAwakeActive_ = false;
};

}  // namespace KivoApp
