#include "KivoApp/view/ControlBarView.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "KivoApp/view/ViewStyle.h"

namespace KivoApp {
namespace {

using State = ControlBarView::ActivityState;

int columnsFor(std::size_t count) {
  return count == 0 ? 1
                    : static_cast<int>(std::min<std::size_t>(count, ControlBarView::kMaxColumns));
}

int rowsFor(std::size_t count) {
  const auto columns = static_cast<std::size_t>(columnsFor(count));
  return static_cast<int>((count + columns - 1) / columns);
}

}  // namespace

const std::vector<ControlBarView::Item>& ControlBarView::stateItems() {
  static const std::vector<Item> idle{
      {"写字", "write"},     {"织毛衣", "knit"},    {"玩手机", "phone"},    {"睡觉", "sleep"},
      {"玩耍", "play"},      {"摸鱼", "fish"},      {"听音乐", "ctxmusic"}, {"看视频", "ctxvideo"},
      {"编程", "ctxcoding"}, {"办公", "ctxoffice"}, {"贴墙藏起", "hide"},   {"别关机", "keepawake"},
  };
  return idle;
}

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
    case State::none:
      return stateItems();
    case State::write:
      return write;
    case State::phone:
      return phone;
    case State::knit:
      return knit;
    case State::fish:
      return fish;
    case State::sleep:
      return sleep;
    case State::play:
      return play;
    case State::peek:
      return peek;
    case State::activity:
      return activity;
  }
  return stateItems();
}

QFont ControlBarView::font() {
  return ViewStyle::systemFont(kFontSize, QFont::Medium);
}

double ControlBarView::cellWidth(const std::vector<Item>& list) {
  if (list.empty()) {
    return kEmptyCellWidth;
  }
  const QFontMetricsF metrics(font());
  double widest = 0;
  for (const Item& item : list) {
    const QString title =
        QString::fromUtf8(item.title.data(), static_cast<qsizetype>(item.title.size()));
    widest = std::max(widest, std::ceil(metrics.horizontalAdvance(title)) + kTitlePadding);
  }
  return widest;
}

double ControlBarView::height(ActivityState state) {
  const int rows = rowsFor(items(state).size());
  return 2 * padY + btnH * rows + rowGap * std::max(rows - 1, 0);
}

double ControlBarView::width(ActivityState state) {
  const std::vector<Item>& list = items(state);
  const int columns = columnsFor(list.size());
  return 2 * padX + cellWidth(list) * columns + colGap * (columns - 1);
}

}  // namespace KivoApp
