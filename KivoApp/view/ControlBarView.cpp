/*
 * Turns an activity state into a grid of buttons with at most three columns and paints the panel
 * behind them. configure() replaces the buttons, computes the preferred size and lays them out; a
 * later resize lays them out again for the width the widget really has. A tap goes from the
 * button's object name through tapped() to onCommand, and commandOf() maps that word to a command.
 * The opacity is kept here and copied to each button, because the buttons paint themselves.
 */
#include "KivoApp/view/ControlBarView.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "KivoApp/view/ViewStyle.h"

namespace KivoApp {
namespace {

// System green at these alphas marks keep-awake as on.
constexpr double kKeepAwakeOnBgAlpha = 0.55;
constexpr double kKeepAwakeOnBorderAlpha = 0.95;

// The length is passed along because a string_view need not end in a null byte. The titles are
// UTF-8.
QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

struct Grid {
  int columns = 1;
  int rows = 0;
};

// The row count is the item count divided by the columns, rounded up: 12 items give 3 columns and
// (12 + 3 - 1) / 3 = 4 rows, 4 items give 2 rows, a single item gives one cell. No items give one
// column and no rows, so width() counts no column gaps.
Grid gridFor(std::size_t count) {
  if (count == 0) {
    return {};
  }
  const int columns = static_cast<int>(std::min<std::size_t>(count, ControlBarView::kMaxColumns));
  return {columns, static_cast<int>((count + columns - 1) / columns)};
}

}  // namespace

const std::vector<ControlBarView::Item> ControlBarView::stateItems = {
    {"写字", "write"},     {"织毛衣", "knit"},    {"玩手机", "phone"},    {"睡觉", "sleep"},
    {"玩耍", "play"},      {"摸鱼", "fish"},      {"听音乐", "ctxmusic"}, {"看视频", "ctxvideo"},
    {"编程", "ctxcoding"}, {"办公", "ctxoffice"}, {"贴墙藏起", "hide"},   {"别关机", "keepawake"},
};

// Looks for an exact match in the table. Every word in stateItems and items() needs an entry here,
// or its button's tap maps to no command; "comeout" and "stop" come from the one-button states.
std::optional<CommandCall> ControlBarView::commandOf(std::string_view word) {
  struct Word {
    std::string_view word;
    CommandCall call;
  };
  static constexpr Word kWords[] = {
      {"write", {.command = DefaultCommand::work, .argument = "write"}},
      {"phone", {.command = DefaultCommand::work, .argument = "phone"}},
      {"knit", {.command = DefaultCommand::work, .argument = "knit"}},
      {"fish", {.command = DefaultCommand::fish}},
      {"sleep", {.command = DefaultCommand::rest, .argument = "sleep"}},
      {"play", {.command = DefaultCommand::play}},
      {"hide", {.command = DefaultCommand::hideToNearerWall}},
      {"comeout", {.command = DefaultCommand::comeOutFromWall}},
      {"ctxmusic",
       {.command = DefaultCommand::startSystemActivity, .activity = SystemActivity::music}},
      {"ctxvideo",
       {.command = DefaultCommand::startSystemActivity, .activity = SystemActivity::video}},
      {"ctxcoding",
       {.command = DefaultCommand::startSystemActivity, .activity = SystemActivity::coding}},
      {"ctxoffice",
       {.command = DefaultCommand::startSystemActivity, .activity = SystemActivity::office}},
      {kKeepAwakeCommand, {.command = DefaultCommand::toggleKeepAwake}},
      {"stop", {.command = DefaultCommand::stopCurrentActivity}},
  };
  for (const Word& entry : kWords) {
    if (entry.word == word) {
      return entry.call;
    }
  }
  return std::nullopt;
}

// The lists are built on the first call and live until the program ends, so callers may hold the
// returned reference. Their titles and words are views of string literals.
const std::vector<ControlBarView::Item>& ControlBarView::items(ActivityState state) {
  static const std::vector<Item> write{{"不写辣", "stop"}};
  static const std::vector<Item> phone{{"不玩辣", "stop"}};
  static const std::vector<Item> knit{{"不织辣", "stop"}};
  static const std::vector<Item> fish{{"不摸辣", "stop"}};
  static const std::vector<Item> sleep{{"睡醒啦!", "stop"}};
  static const std::vector<Item> play{{"玩够辣", "stop"}};
  static const std::vector<Item> peek{{"出来吧!", "comeout"}};
  static const std::vector<Item> activity{{"歇会儿", "stop"}};
  switch (state) {
    case ActivityState::none:
      return stateItems;
    case ActivityState::write:
      return write;
    case ActivityState::phone:
      return phone;
    case ActivityState::knit:
      return knit;
    case ActivityState::fish:
      return fish;
    case ActivityState::sleep:
      return sleep;
    case ActivityState::play:
      return play;
    case ActivityState::peek:
      return peek;
    case ActivityState::activity:
      return activity;
  }
  // Reached only for a value without a case above.
  return stateItems;
}

QFont ControlBarView::font() {
  return ViewStyle::systemFont(kFontSize, QFont::Medium);
}

// All columns share the width of the widest title, rounded up to a whole pixel before the padding
// is added: a widest title of 37.2 gives 38 + 26 = 64. Only titles in the items are measured, so
// the title the keep-awake button takes when on has no say in the width.
double ControlBarView::cellWidth(const std::vector<Item>& items) {
  if (items.empty()) {
    return kEmptyCellWidth;
  }
  const QFontMetricsF metrics(font());
  double widest = 0;
  for (const Item& item : items) {
    widest = std::max(widest, std::ceil(metrics.horizontalAdvance(qText(item.title))));
  }
  return widest + kTitlePadding;
}

// Twelve idle items in 4 rows give 2 * 9 + 26 * 4 + 7 * 3 = 143; a single button gives 18 + 26 =
// 44. The max keeps the number of gaps from going below zero when there are no rows.
double ControlBarView::height(ActivityState state) {
  const int rows = gridFor(items(state).size()).rows;
  return 2 * padY + btnH * rows + rowGap * std::max(rows - 1, 0);
}

double ControlBarView::width(ActivityState state) {
  const std::vector<Item>& list = items(state);
  const int columns = gridFor(list.size()).columns;
  return 2 * padX + cellWidth(list) * columns + colGap * (columns - 1);
}

ControlBarView::ControlBarView(MainLoop& loop, QWidget* parent) : QWidget(parent), loop_(loop) {
  // An explicitly hidden child stays hidden when its parent is shown, so the bar appears only once
  // it is shown itself.
  hide();
}

FirstMouseButton* ControlBarView::makeButton(std::string_view title, std::string_view command) {
  auto* button = new FirstMouseButton(qText(title), qText(command), font(), this);
  // A button made during a fade starts at the bar's present opacity instead of flashing at full
  // strength.
  button->setOpacity(opacity_);
  connect(button, &QAbstractButton::clicked, this, [this, button] { tapped(button); });
  return button;
}

void ControlBarView::configure(ActivityState state) {
  // The state is an empty optional before the first call, which equals no state, so the first call
  // builds the buttons in any case.
  if (configuredState_ == state) {
    return;
  }
  configuredState_ = state;
  for (FirstMouseButton* button : buttons_) {
    delete button;
  }
  buttons_.clear();
  // Most states have no keep-awake button, so the pointer stays null unless the loop below finds
  // one.
  keepAwakeButton_ = nullptr;
  for (const Item& item : items(state)) {
    FirstMouseButton* button = makeButton(item.title, item.command);
    if (item.command == kKeepAwakeCommand) {
      keepAwakeButton_ = button;
    }
    // Qt leaves a child hidden when it is added to a parent that is already visible, so each new
    // button must be shown explicitly.
    button->show();
    buttons_.push_back(button);
  }
  // The keep-awake flag outlives the buttons; a new button starts with the off title and default
  // colours and has to be brought in line with it.
  refreshKeepAwakeButton();
  preferredWidth_ = width(state);
  preferredHeight_ = height(state);
  layout();
}

// The flag is stored even while no keep-awake button exists, and the next configure() that makes
// one applies it.
void ControlBarView::setKeepAwakeActive(bool active) {
  if (active != keepAwakeActive_) {
    keepAwakeActive_ = active;
    refreshKeepAwakeButton();
  }
}

void ControlBarView::refreshKeepAwakeButton() {
  if (!keepAwakeButton_) {
    return;
  }
  if (keepAwakeActive_) {
    keepAwakeButton_->setText(qText(kKeepAwakeOnTitle));
    keepAwakeButton_->setNormalColors(withAlpha(ViewStyle::systemGreen(), kKeepAwakeOnBgAlpha),
                                      withAlpha(ViewStyle::systemGreen(), kKeepAwakeOnBorderAlpha));
  } else {
    keepAwakeButton_->setText(qText(kKeepAwakeOffTitle));
    keepAwakeButton_->setNormalColors(FirstMouseButton::defaultNormalBg(),
                                      FirstMouseButton::defaultNormalBorder());
  }
}

// Needs configuredState_ to match the buttons, since the cell width is measured from that state's
// items. Resizes before the first configure() do nothing.
void ControlBarView::layout() {
  if (buttons_.empty() || !configuredState_) {
    return;
  }
  const std::size_t count = buttons_.size();
  const double cell = cellWidth(items(*configuredState_));
  const int columns = gridFor(count).columns;
  for (std::size_t i = 0; i < count; ++i) {
    const int row = static_cast<int>(i) / columns;
    const int column = static_cast<int>(i) - row * columns;
    // The last row may be short: with 4 buttons in 3 columns, button 3 is in row 1, column 0, and
    // inRow is min(4 - 3, 3) = 1, so it is centred alone. The width() below is the widget's own,
    // not the preferred one.
    const int inRow = std::min(static_cast<int>(count) - row * columns, columns);
    const double x =
        column * (cell + colGap) + (width() - (cell * inRow + colGap * (inRow - 1))) / 2;
    // Rows counted from the top edge: the bottom-left y of a row is bar height - padY - btnH -
    // (btnH + rowGap) * row, so its top lies padY + (btnH + rowGap) * row below the top.
    const double top = padY + (btnH + rowGap) * row;
    buttons_[i]->setGeometry(QRectF(x, top, cell, btnH).toRect());
  }
}

void ControlBarView::resizeEvent(QResizeEvent* /*event*/) {
  layout();
}

void ControlBarView::tapped(FirstMouseButton* button) {
  if (onCommand) {
    onCommand(button->objectName().toStdString());
  }
}

void ControlBarView::setOpacity(double opacity) {
  // Clamping comes before the comparison, so repeated values beyond an end, such as 1.2 at full
  // opacity, cause no repaint.
  opacity = std::clamp(opacity, 0.0, 1.0);
  if (opacity == opacity_) {
    return;
  }
  opacity_ = opacity;
  for (FirstMouseButton* button : buttons_) {
    button->setOpacity(opacity);
  }
  update();
}

// The start value is captured once, so each step interpolates over the same span: from 0.4 to 1, a
// progress of 0.5 gives 0.7.
void ControlBarView::fade(double target, double seconds, std::function<void()> finished) {
  const double from = opacity_;
  fade_.start(
      loop_, seconds, [this, from, target](double p) { setOpacity(from + (target - from) * p); },
      std::move(finished));
}

void ControlBarView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  // The half-pixel inset keeps the 1-pixel outline wholly inside the widget, where it is not cut
  // off.
  const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(kBorderAlpha)), 1));
  painter.setBrush(withAlpha(palette().color(QPalette::Window), kBackgroundAlpha));
  painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);
}

}  // namespace KivoApp
