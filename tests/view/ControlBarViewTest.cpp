/*
 * Checks the control bar without putting it on screen: which buttons each state offers, which
 * command word a click reports, and how the bar is sized, coloured, painted and faded. The fixture
 * ties one bar to a hand-driven loop and collects the reported words in a list. Tests call showFor
 * before they read buttons or geometry, then send clicks or pointer events straight to the
 * widgets. Fades move only when a test advances the loop, so their timing is exact. Two further
 * tests need no bar and check the static command words and the glyphs of the titles.
 */
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPalette>
#include <QPointF>
#include <QTextLayout>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/view/ControlBarView.h"
#include "KivoApp/view/ViewStyle.h"
#include "tests/support/behavior/ManualLoop.h"

namespace KivoApp {
namespace {

using State = ControlBarView::ActivityState;

// The tests of command words and glyphs loop over this hand-written list, so a new state is
// covered there only once it is added here.
constexpr State kStates[] = {State::none,  State::write, State::phone, State::knit,    State::fish,
                             State::sleep, State::play,  State::peek,  State::activity};

struct Button {
  std::string title;
  std::string command;
  // Lets EXPECT_EQ compare whole lists, so a wrong title, a wrong word or a changed order fails.
  bool operator==(const Button&) const = default;
};

std::vector<Button> shown(const ControlBarView& bar) {
  std::vector<Button> out;
  // The command word is read from the button's object name, the title from its text.
  for (const FirstMouseButton* button : bar.buttons()) {
    out.push_back({button->text().toStdString(), button->objectName().toStdString()});
  }
  return out;
}

class ControlBarViewTest : public testing::Test {
 protected:
  ControlBarViewTest() : bar(loop, &window) {
    // The handler only records the word and never reconfigures the bar, so a test can click
    // through all buttons while the row stays as it is.
    bar.onCommand = [this](const std::string& word) { commands.push_back(word); };
  }

  // Configures first because the preferred size depends on the state: write gives a height of 44,
  // none gives 143.
  void showFor(State state) {
    bar.configure(state);
    bar.resize(static_cast<int>(bar.preferredWidth()), static_cast<int>(bar.preferredHeight()));
    bar.layout();  // a hidden widget gets its resize event only when shown
  }

  KivoTest::ManualLoop loop;
  QWidget window;
  // Declared after the loop and the window it is built with, so it is destroyed before them and
  // the parent window never deletes a child it does not own.
  ControlBarView bar;
  std::vector<std::string> commands;
};

struct StateCase {
  State state;
  std::vector<Button> buttons;
};

TEST_F(ControlBarViewTest, EveryStateShowsItsButtonsAndTapsReportTheirWords) {
  const std::vector<StateCase> cases = {
      {State::none,
       {{"写字", "write"},
        {"织毛衣", "knit"},
        {"玩手机", "phone"},
        {"睡觉", "sleep"},
        {"玩耍", "play"},
        {"摸鱼", "fish"},
        {"听音乐", "ctxmusic"},
        {"看视频", "ctxvideo"},
        {"编程", "ctxcoding"},
        {"办公", "ctxoffice"},
        {"贴墙藏起", "hide"},
        {"别关机", "keepawake"}}},
      {State::write, {{"不写辣", "stop"}}},
      {State::phone, {{"不玩辣", "stop"}}},
      {State::knit, {{"不织辣", "stop"}}},
      {State::fish, {{"不摸辣", "stop"}}},
      {State::sleep, {{"睡醒啦!", "stop"}}},
      {State::play, {{"玩够辣", "stop"}}},
      {State::peek, {{"出来吧!", "comeout"}}},
      {State::activity, {{"歇会儿", "stop"}}},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(std::string(toString(c.state)));
    showFor(c.state);
    EXPECT_EQ(shown(bar), c.buttons);
    // One bar serves all cases, so words from the previous state must go before the next clicks.
    commands.clear();
    for (FirstMouseButton* button : bar.buttons()) {
      button->click();
    }
    std::vector<std::string> expected;
    for (const Button& button : c.buttons) {
      expected.push_back(button.command);
    }
    // Compares the whole sequence: each button reports exactly one word, in display order.
    EXPECT_EQ(commands, expected);
  }
}

TEST(ControlBarWords, EveryStateItemNamesACommand) {
  for (const State state : kStates) {
    SCOPED_TRACE(std::string(toString(state)));
    for (const ControlBarView::Item& item : ControlBarView::items(state)) {
      EXPECT_TRUE(ControlBarView::commandOf(item.command).has_value()) << item.command;
    }
  }
  const std::optional<CommandCall> keepAwake =
      ControlBarView::commandOf(ControlBarView::kKeepAwakeCommand);
  // Stops the test here if the word is unknown, since the next line dereferences the optional.
  ASSERT_TRUE(keepAwake.has_value());
  EXPECT_EQ(keepAwake->command, DefaultCommand::toggleKeepAwake);
  EXPECT_FALSE(ControlBarView::commandOf("unknown").has_value());
}

TEST_F(ControlBarViewTest, ATapOnlyReportsTheWord) {
  showFor(State::write);
  bar.buttons().front()->click();
  EXPECT_EQ(bar.configuredState(), State::write);
  EXPECT_EQ(shown(bar), (std::vector<Button>{{"不写辣", "stop"}}));
}

TEST_F(ControlBarViewTest, ConfiguringTheSameStateKeepsTheButtons) {
  showFor(State::none);
  const std::vector<FirstMouseButton*> before = bar.buttons();
  bar.configure(State::none);
  // Compares pointers, not titles: a rebuilt row with the same texts would fail.
  EXPECT_EQ(bar.buttons(), before);
}

TEST_F(ControlBarViewTest, LeavingIdleForgetsTheKeepAwakeButton) {
  showFor(State::none);
  showFor(State::write);
  // The idle buttons are gone by now, so the flag must neither recolour nor rename the single stop
  // button.
  bar.setKeepAwakeActive(true);
  EXPECT_EQ(shown(bar), (std::vector<Button>{{"不写辣", "stop"}}));
  EXPECT_EQ(bar.buttons().front()->currentBackground(), FirstMouseButton::defaultNormalBg());
}

TEST_F(ControlBarViewTest, KeepAwakeButtonFollowsTheFlag) {
  showFor(State::none);
  // Keep-awake is the last idle item. The pointer is held through both flag changes, so the button
  // has to be updated in place.
  FirstMouseButton* keepAwake = bar.buttons().back();
  bar.setKeepAwakeActive(true);
  EXPECT_EQ(keepAwake->text().toStdString(), "可关机");
  EXPECT_EQ(keepAwake->currentBackground(),
            QColor::fromRgbF(0x34 / 255.f, 0xC7 / 255.f, 0x59 / 255.f, 0.55f));
  EXPECT_EQ(keepAwake->currentBorder(),
            QColor::fromRgbF(0x34 / 255.f, 0xC7 / 255.f, 0x59 / 255.f, 0.95f));
  // Under the pointer it shows the white hover colours in both states.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // sendEvent delivers synchronously, so the hover colour can be read on the next line without a
  // real pointer.
  QCoreApplication::sendEvent(keepAwake, &enter);
  EXPECT_EQ(keepAwake->currentBackground(), QColor::fromRgbF(1, 1, 1, 0.38f));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(keepAwake, &leave);

  bar.setKeepAwakeActive(false);
  EXPECT_EQ(keepAwake->text().toStdString(), "别关机");
  EXPECT_EQ(keepAwake->currentBackground(), FirstMouseButton::defaultNormalBg());
  EXPECT_EQ(keepAwake->currentBorder(), FirstMouseButton::defaultNormalBorder());
}

TEST_F(ControlBarViewTest, ButtonsBrightenAndShowTheHandUnderThePointer) {
  showFor(State::none);
  FirstMouseButton* button = bar.buttons().front();
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(button, &enter);
  EXPECT_EQ(button->currentBackground(), QColor::fromRgbF(1, 1, 1, 0.38f));
  EXPECT_EQ(button->currentBorder(), QColor::fromRgbF(1, 1, 1, 0.6f));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(button, &leave);
  EXPECT_EQ(button->currentBackground(), FirstMouseButton::defaultNormalBg());
  EXPECT_EQ(button->currentBorder(), FirstMouseButton::defaultNormalBorder());
}

TEST_F(ControlBarViewTest, BarSizesFollowTheGrid) {
  // Four rows of 26 with three gaps of 7 and 9 above and below: 104 + 21 + 18 = 143. One row is 26
  // + 18 = 44.
  EXPECT_EQ(ControlBarView::height(State::none), 143);
  EXPECT_EQ(ControlBarView::height(State::write), 44);
  // One button: the padding and one cell; twelve: three cells and two gaps.
  showFor(State::write);
  const double oneCell = bar.buttons().front()->width();
  EXPECT_EQ(ControlBarView::width(State::write), 22 + oneCell);
  showFor(State::none);
  const double idleCell = bar.buttons().front()->width();
  EXPECT_EQ(ControlBarView::width(State::none), 22 + 3 * idleCell + 14);
  // The widest idle title, "贴墙藏起", sets the idle cell: 26 points beside the title.
  const double titleWidth =
      std::ceil(QFontMetricsF(ControlBarView::font()).horizontalAdvance("贴墙藏起"));
  EXPECT_EQ(idleCell, titleWidth + 26);
}

TEST_F(ControlBarViewTest, IdleGridFillsRowsFromTheTopLeftToRight) {
  showFor(State::none);
  const int cell = bar.buttons().front()->width();
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    // For i = 7 the column is 1 and the row is 2, so x is 11 + cell + 7 and y is 9 + 66 = 75.
    const QRect frame = bar.buttons()[i]->geometry();
    EXPECT_EQ(frame.x(), 11 + (i % 3) * (cell + 7));
    EXPECT_EQ(frame.y(), 9 + (i / 3) * 33);
    EXPECT_EQ(frame.size(), QSize(cell, 26));
  }
}

TEST_F(ControlBarViewTest, AButtonIsCentredInAWiderBar) {
  showFor(State::peek);
  bar.resize(300, 44);
  bar.layout();
  const QRect frame = bar.buttons().front()->geometry();
  // Widgets sit on whole pixels, so an odd remainder leaves half a pixel: a width of 75 centres at
  // 112.5, and 112 or 113 passes.
  EXPECT_NEAR(frame.x(), (300 - frame.width()) / 2.0, 0.5);
  EXPECT_EQ(frame.y(), 9);
}

TEST_F(ControlBarViewTest, BarPaintsARoundedTranslucentPanel) {
  showFor(State::write);
  QPalette dark = bar.palette();
  dark.setColor(QPalette::Window, Qt::black);
  bar.setPalette(dark);
  QImage picture(bar.size(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, which would otherwise fill the corners
  // that have to stay transparent.
  bar.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  // The corner lies outside the 15-point radius; the padding shows the 0.85 background.
  EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0);
  // 0.85 of 255 is 216.75, hence 217 with a little room for rounding.
  EXPECT_NEAR(qAlpha(picture.pixel(4, bar.height() / 2)), 217, 2);
  EXPECT_EQ(qGray(picture.pixel(4, bar.height() / 2)), 0);
  // The border: white at 0.28 over the dark background.
  EXPECT_GT(qGray(picture.pixel(bar.width() / 2, 0)), 40);
}

TEST_F(ControlBarViewTest, FadeStepsTheOpacityOnTheLoop) {
  showFor(State::write);
  bar.setOpacity(0);
  int finished = 0;
  bar.fade(1, 0.28, [&] { ++finished; });
  loop.advance(0.14);
  // Half of 0.28 seconds has passed. The tolerance allows for the last step having run slightly
  // before that moment.
  EXPECT_NEAR(bar.opacity(), 0.5, 0.07);
  loop.advance(0.2);
  EXPECT_EQ(bar.opacity(), 1);
  EXPECT_EQ(finished, 1);
}

TEST_F(ControlBarViewTest, ANewFadeStartsWhereTheOldOneStopped) {
  int firstFinished = 0;
  bar.fade(0, 0.28, [&] { ++firstFinished; });
  loop.advance(0.14);
  const double midway = bar.opacity();
  bar.fade(1, 0.28);
  // Runs the new fade's first step without moving time, so the opacity must still be where the old
  // fade left it.
  loop.runPending();
  EXPECT_NEAR(bar.opacity(), midway, 1e-9);
  loop.advance(1);
  EXPECT_EQ(bar.opacity(), 1);
  // A replaced fade never calls its finish handler, even after its full duration has passed.
  EXPECT_EQ(firstFinished, 0);
}

// The glyphs `text` is drawn with in `font`, fallback fonts included: 0 is a font's missing
// glyph, drawn as an empty box.
std::vector<quint32> glyphsOf(const std::string& text, const QFont& font) {
  QTextLayout layout(QString::fromStdString(text), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  std::vector<quint32> glyphs;
  // Text that needs several fonts comes back as several runs, so all of them are joined into one
  // list.
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (const quint32 glyph : run.glyphIndexes()) {
      glyphs.push_back(glyph);
    }
  }
  return glyphs;
}

TEST(ControlBarTitles, EveryTitleAndAChineseSpeechTextHaveTheirGlyphs) {
  // The title shown while keep-awake is on is not among the idle items, so it is added by hand.
  std::vector<std::string> titles{std::string(ControlBarView::kKeepAwakeOnTitle)};
  for (const State state : kStates) {
    for (const ControlBarView::Item& item : ControlBarView::items(state)) {
      titles.push_back(std::string(item.title));
    }
  }
  for (const std::string& title : titles) {
    const std::vector<quint32> glyphs = glyphsOf(title, ControlBarView::font());
    // An empty list would pass the check for glyph 0 below, so it is ruled out first.
    EXPECT_FALSE(glyphs.empty()) << title;
    EXPECT_THAT(glyphs, ::testing::Not(::testing::Contains(0u))) << title;
  }
  const std::string speech = "小猫今天写了三行代码";
  EXPECT_THAT(glyphsOf(speech, ViewStyle::systemFont(12, QFont::Bold)),
              ::testing::Not(::testing::Contains(0u)));
}

}  // namespace
}  // namespace KivoApp
