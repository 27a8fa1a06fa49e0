// The hover control bar under the cat: a translucent rounded panel with one button per command
// that fits what the pet is doing (twelve when idle, one that ends a session otherwise). It only
// shows buttons and reports taps; the cat view decides when it shows and runs the command a
// word stands for (commandOf).
//
//   auto* bar = new ControlBarView(loop, catView);
//   bar->onCommand = [](const std::string& word) { ... };
//   bar->configure(ActivityState::none);  // then size it from preferredWidth/preferredHeight
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivoApp/behavior/BehaviorEngine.h"
#include "KivoApp/behavior/DefaultCommand.h"
#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/view/FirstMouseButton.h"
#include "KivoApp/view/LoopAnimation.h"

namespace KivoApp {

// GUI thread only. Geometry is in logical pixels (the Parts' points).
class ControlBarView : public QWidget {
 public:
  using ActivityState = BehaviorEngine::ActivityState;

  // One button: its title and the command word its tap reports.
  struct Item {
    std::string_view title;
    std::string_view command;
  };

  static constexpr double btnH = 26;
  static constexpr double colGap = 7;
  static constexpr double rowGap = 7;
  static constexpr double padX = 11;
  static constexpr double padY = 9;
  static constexpr int kMaxColumns = 3;
  // Title font size in logical pixels.
  static constexpr double kFontSize = 12.5;
  static constexpr double kCornerRadius = 15;
  static constexpr double kBackgroundAlpha = 0.85;
  static constexpr double kBorderAlpha = 0.28;
  // Button cell width without items, and the room beside a measured title.
  static constexpr double kEmptyCellWidth = 60;
  static constexpr double kTitlePadding = 26;
  static constexpr std::string_view kKeepAwakeCommand = "keepawake";
  static constexpr std::string_view kKeepAwakeOffTitle = "别关机";
  static constexpr std::string_view kKeepAwakeOnTitle = "可关机";

  // The idle state's items, in grid order.
  static const std::vector<Item> stateItems;
  // The items of `state`: stateItems for none, one item otherwise.
  static const std::vector<Item>& items(ActivityState state);
  // The command a button's word stands for; none for a word no item reports.
  static std::optional<CommandCall> commandOf(std::string_view word);
  // The button title font: the system font of 12.5 points, medium weight.
  static QFont font();

  // Bar height and width for a state's items, beside the widget's own height() and width().
  static double height(ActivityState state);
  static double width(ActivityState state);
  using QWidget::height;
  using QWidget::width;

  // An empty, hidden bar at opacity 1; fades run on `loop`, which must outlive the bar.
  ControlBarView(MainLoop& loop, QWidget* parent);

  // Called with the command word of a tapped button.
  std::function<void(const std::string&)> onCommand;

  // Rebuilds the buttons for `state`, unless it is the configured state already.
  void configure(ActivityState state);
  const std::optional<ActivityState>& configuredState() const { return configuredState_; }
  double preferredWidth() const { return preferredWidth_; }
  double preferredHeight() const { return preferredHeight_; }
  const std::vector<FirstMouseButton*>& buttons() const { return buttons_; }

  // A change of value retitles and recolours the keep-awake button.
  void setKeepAwakeActive(bool active);
  bool keepAwakeActive() const { return keepAwakeActive_; }

  // Places the buttons: rows fill from the top, left to right, each row centred on its own.
  // Runs on every resize. (Hides QWidget::layout(), which the bar does not use.)
  void layout();

  // Opacity of everything the bar paints, in [0, 1].
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  // Fades the opacity to `target` over `seconds` in steps on the loop, starting from where it
  // is now and cancelling a running fade; `finished` runs when it arrives, not when cut short.
  void fade(double target, double seconds, std::function<void()> finished = {});

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static double cellWidth(const std::vector<Item>& items);
  FirstMouseButton* makeButton(std::string_view title, std::string_view command);
  void refreshKeepAwakeButton();
  void tapped(FirstMouseButton* button);

  MainLoop& loop_;
  std::optional<ActivityState> configuredState_;
  std::vector<FirstMouseButton*> buttons_;  // children of the bar
  double preferredWidth_ = 0;
  double preferredHeight_ = 0;
  QPointer<FirstMouseButton> keepAwakeButton_;
  bool keepAwakeActive_ = false;
  double opacity_ = 1;
  LoopAnimation fade_;
};

}  // namespace KivoApp
