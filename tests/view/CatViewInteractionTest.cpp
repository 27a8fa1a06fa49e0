/*
 * Plays mouse presses, drags, clicks and hovering against a cat view in a simulated world, then
 * checks what the pet controller, the window and the view's inspector report. A test places the
 * window, takes a point on or beside the cat, sends input there and moves time on with tick(). The
 * order matters: a click burst acts only once it has closed, and hovering is noticed at a tick
 * after the pointer moved. So the checks on clicks and on the bar come after a tick long enough
 * for the effect to be due.
 */
#include <QMenu>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/view/ControlBarView.h"
#include "tests/support/view/CatViewInspector.h"
#include "tests/support/view/PanelWorld.h"

namespace KivoApp {
namespace {

using KivoTest::PanelWorld;
using ActivityState = BehaviorEngine::ActivityState;

constexpr double kTick = 1.0 / 30;
// Past the fake desktop's double-click interval (0.4 s) and the burst's 0.04 s.
constexpr double kBurstClosed = 0.5;

class CatViewInteractionTest : public testing::Test {
 protected:
  // The list of random click clips goes straight to the world. By default it is empty, so a single
  // click has no clip to play and leaves activeAnimation empty.
  explicit CatViewInteractionTest(const std::vector<std::string>& randomClick = {})
      : world(randomClick) {
    // The window positions expected below count from this origin: a drag of 30 to the right must
    // end at x = 830.
    world.placeAt({800, 300});
  }
  CatViewInspector inspect() { return CatViewInspector(world.view()); }

  // `count` presses and releases on the cat, 0.1 s apart, then the burst closes.
  void clickCat(int count) {
    // Taken once, so each press of the burst lands on the same spot and distance cannot split it.
    const QPointF at = world.catPoint();
    for (int i = 0; i < count; ++i) {
      world.click(at);
      world.tick(0.1);
    }
    // A burst that is still open has not acted yet. 0.5 s is more than 0.4 + 0.04 s, so after this
    // tick the result can be read.
    world.tick(kBurstClosed);
  }

  PanelWorld world;
};

// What a finished click burst did: the clip the controller shows and the posture after it.
struct ClickCase {
  std::string name;
  // Left empty when the case needs the pet just as a new world has it.
  std::function<void(PanelWorld&)> prepare;
  int clicks;
  bool meows;
  std::string clip;  // activeAnimation right after the burst
};

// Each row gets a world of its own, so a posture, clip or meow left by one row cannot decide the
// next.
TEST_F(CatViewInteractionTest, ClickBurstsActOnPostureAndActivity) {
  const std::vector<ClickCase> cases = {
      {"single on standing cat only meows", {}, 1, true, ""},
      {"triple behaves like a single", {}, 3, true, ""},
      {"double on standing cat lies down", {}, 2, true, "lie"},
      {"double on sitting cat stands up",
       [](PanelWorld& w) {
         // The 3 s after this let the change of posture end, so the clicks meet a cat that sits
         // and not one still on its way down.
         w.pet().swapToSit();
         w.tick(3);
       },
       2, true, "swapstand"},
      {"working cat only meows",
       [](PanelWorld& w) {
         // By the end of the 3 s the looping clip plays. The double click must leave it running,
         // so the expected clip is the one from before the clicks.
         w.pet().work("write");
         w.tick(3);
       },
       2, true, "writeloop"},
      {"hidden at a wall: nothing at all",
       [](PanelWorld& w) {
         w.pet().hideToWall(WallSide::right, false);
         w.tick(3);
       },
       1, false, "peekright"},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    PanelWorld fresh;
    fresh.placeAt({800, 300});
    // Calling an empty std::function throws, so rows without a preparation have to skip it.
    if (c.prepare) {
      c.prepare(fresh);
    }
    // Read after the preparation, so that the point belongs to the pose and place the clicks will
    // meet.
    const QPointF at = fresh.catPoint();
    for (int i = 0; i < c.clicks; ++i) {
      fresh.click(at);
      fresh.tick(0.1);
    }
    fresh.tick(kBurstClosed);
    EXPECT_EQ(!CatViewInspector(fresh.view()).shownMeow().empty(), c.meows);
    EXPECT_EQ(fresh.pet().snapshot().activeAnimation, c.clip);
  }
}

TEST_F(CatViewInteractionTest, AnyClickWakesASleepingCat) {
  // Falling asleep takes time. The assertion after the 5 s makes sure that the clicks meet a
  // sleeping cat, or the final check would pass for one that never slept.
  world.pet().sleep(std::nullopt);
  world.tick(5);
  ASSERT_EQ(world.pet().posture(), Posture::sleeping);
  // A double click makes a standing cat lie down. Ending up standing shows that the burst was
  // spent on waking the cat.
  clickCat(2);
  world.tick(5);
  EXPECT_EQ(world.pet().posture(), Posture::standing);
}

TEST_F(CatViewInteractionTest, PressesFarApartOrLateCountAsSingleClicks) {
  const QPointF at = world.catPoint();
  // Too far apart for the desktop's double-click distance (4): two single clicks.
  world.click(at);
  // 0.1 s is well inside the double-click interval, so only the distance of 5 can part the two
  // presses.
  world.tick(0.1);
  world.click(at + QPointF(5, 0));
  world.tick(kBurstClosed);
  EXPECT_EQ(world.pet().snapshot().activeAnimation, "");
  // Within it: a double click.
  world.click(at);
  world.tick(0.1);
  // An offset of (2, 2) is about 2.8 long, under the limit of 4. The cat still stands here because
  // the two single clicks before only made it meow, so the double click gives "lie".
  world.click(at + QPointF(2, 2));
  world.tick(kBurstClosed);
  EXPECT_EQ(world.pet().snapshot().activeAnimation, "lie");
}

class RandomClickTest : public CatViewInteractionTest {
 protected:
  RandomClickTest() : CatViewInteractionTest({"groom"}) {}
};

TEST_F(RandomClickTest, SingleClickMeowsAndPlaysARandomClickClip) {
  clickCat(1);
  EXPECT_FALSE(inspect().shownMeow().empty());
  EXPECT_EQ(world.pet().snapshot().activeAnimation, "groom");
}

TEST_F(CatViewInteractionTest, DragMovesTheWindowAndIsNeverAClick) {
  const QPointF at = world.catPoint();
  world.press(at);
  // The press alone starts the drag, before the pointer has moved.
  EXPECT_EQ(world.pet().snapshot().state, PetState::dragging);
  world.drag(at + QPointF(30, -20));
  // Qt's y grows downwards: 20 up on screen.
  EXPECT_EQ(world.panel().origin(), (Point{830, 320}));
  EXPECT_EQ(world.pet().snapshot().x, 830);
  world.release(at + QPointF(30, -20));
  // A click would make the cat meow only when its burst closes, so the check for no meow has to
  // wait until then.
  world.tick(kBurstClosed);
  EXPECT_EQ(world.pet().snapshot().state, PetState::idle);
  EXPECT_TRUE(inspect().shownMeow().empty());
}

TEST_F(CatViewInteractionTest, AFlickHandledLateDragsFromWhereItsEventsHappened) {
  // The pointer is at the flick's end before the view handles its press.
  const QPointF at = world.catPoint();
  // 157 to the left and, as Qt's y grows downwards, 70 down: the window must go from (800, 300) to
  // (643, 230).
  const QPointF end = at + QPointF(-157, 70);
  world.desktop().movePointer(end);
  world.desktop().buttonDown = true;
  // The event carries the point where the press happened, while the desktop already reports the
  // end point. A drag that began at the desktop's pointer would start and end at the same place
  // and leave the window at (800, 300).
  world.deliver(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  world.deliver(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  world.desktop().buttonDown = false;
  world.deliver(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(world.panel().origin(), (Point{800 - 157, 300 - 70}));
}

TEST_F(CatViewInteractionTest, DragPastTheRightEdgeHidesAtTheWall) {
  const QPointF at = world.catPoint();
  world.press(at);
  // 1200 to the right would put the origin at x = 2000, beyond the right edge at 1920.
  world.drag(at + QPointF(1200, 0));
  world.release(at + QPointF(1200, 0));
  world.tick(1);
  EXPECT_TRUE(world.pet().isWallHidden());
  const Rect stage = world.view().stageRect();
  const double inset = world.world().sprites().peekWallInset("peekright") + 1;
  // 1920 - maxX puts the stage's right edge on the screen's edge. The clip's inset plus one then
  // pushes the window that much further out, and the sum is rounded to a whole position.
  EXPECT_EQ(world.panel().origin().x, std::round(1920 - stage.maxX() + inset));
}

TEST_F(CatViewInteractionTest, AHiddenPetDragsOnlyVerticallyAndStaysHidden) {
  world.pet().hideToWall(WallSide::right, false);
  world.tick(2);
  // Read after 2 s, once the pet has settled at the wall, so the drag is measured from its resting
  // place.
  const Point hidden = world.panel().origin();
  const QPointF at = world.catPoint();
  world.press(at);
  EXPECT_NE(world.pet().snapshot().state, PetState::dragging);
  world.drag(at + QPointF(-300, -40));
  world.release(at + QPointF(-300, -40));
  world.tick(kBurstClosed);
  // The 300 to the left is dropped and the 40 upwards is kept, as +40 because the window's y grows
  // upwards.
  EXPECT_EQ(world.panel().origin(), (Point{hidden.x, hidden.y + 40}));
  EXPECT_TRUE(world.pet().isWallHidden());
  EXPECT_TRUE(inspect().shownMeow().empty());
}

TEST_F(CatViewInteractionTest, ALostReleaseEndsTheDragAtTheNextTick) {
  const QPointF at = world.catPoint();
  world.press(at);
  world.drag(at + QPointF(10, 0));
  world.desktop().buttonDown = false;  // the grab broke: no release event comes
  world.tick(kTick);
  EXPECT_EQ(world.pet().snapshot().state, PetState::idle);
  // The pointer no longer drags the window.
  world.desktop().movePointer(world.emptyPoint());
  // A drag still going on would hold on to the mouse. With the pointer off the cat, a window that
  // lets clicks through shows that the drag is over.
  world.tick(kTick);
  EXPECT_TRUE(world.panel().ignoresMouseEvents());
}

TEST_F(CatViewInteractionTest, ClicksPassThroughExceptNearTheCat) {
  const QPointF cat = world.catPoint();
  world.desktop().movePointer(world.emptyPoint());
  world.tick(kTick);
  EXPECT_TRUE(world.panel().ignoresMouseEvents());
  // The panel's flag and what the desktop was told are separate state, and they have to change
  // together in both directions.
  EXPECT_FALSE(world.desktop().takesInput());
  world.desktop().movePointer(cat);
  world.tick(kTick);
  EXPECT_FALSE(world.panel().ignoresMouseEvents());
  EXPECT_TRUE(world.desktop().takesInput());
  EXPECT_TRUE(inspect().hovering());
  // A press on an empty part of the window falls through to what lies below.
  world.press(world.emptyPoint());
  EXPECT_NE(world.pet().snapshot().state, PetState::dragging);
  world.release(world.emptyPoint());
}

TEST_F(CatViewInteractionTest, HoverShowsTheBarWhichOutlastsTheCatByAShortDelay) {
  world.desktop().movePointer(world.catPoint());
  world.tick(kTick);
  ControlBarView* bar = inspect().shownBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisibleTo(&world.view()));
  EXPECT_EQ(bar->configuredState(), ActivityState::none);
  world.tick(0.3);
  EXPECT_EQ(bar->opacity(), 1);
  // The bar stands under the stage, centred, inside the view.
  const Rect stage = world.view().stageRect();
  const QRect frame = bar->geometry();
  EXPECT_NEAR(frame.center().x(), stage.midX(), 1);
  // The bar's geometry counts y from the top and the stage from the bottom, so the bar's top edge
  // is flipped with the view's height before it is compared with the stage's lower edge less the
  // gap.
  EXPECT_NEAR(world.view().height() - frame.y(), stage.minY() - CatView::controlBarGap, 1);

  // Leaving and coming back within 0.7 s keeps it up.
  world.desktop().movePointer(world.emptyPoint());
  world.tick(0.5);
  world.desktop().movePointer(world.catPoint());
  // A second has now passed since the pointer first left. The bar would be gone had coming back
  // after 0.5 s not cancelled the 0.7 s delay.
  world.tick(0.5);
  EXPECT_EQ(inspect().shownBar(), bar);
  // Leaving for good: 0.7 s up, then a 0.28 s fade, then hidden.
  world.desktop().movePointer(world.emptyPoint());
  world.tick(0.65);
  EXPECT_EQ(inspect().shownBar(), bar);
  world.tick(0.1);
  // At 0.75 s the bar no longer counts as shown, yet its widget stays visible while it fades. At
  // 1.05 s, past 0.7 + 0.28, the widget is hidden too.
  EXPECT_EQ(inspect().shownBar(), nullptr);
  EXPECT_TRUE(bar->isVisibleTo(&world.view()));
  world.tick(0.3);
  EXPECT_FALSE(bar->isVisibleTo(&world.view()));
}

TEST_F(CatViewInteractionTest, AnInvisiblePetIsClickThroughAndStopsHoveringAtOnce) {
  world.desktop().movePointer(world.catPoint());
  world.tick(kTick);
  ASSERT_TRUE(inspect().hovering());
  world.pet().setVisible(false);
  world.tick(kTick);
  EXPECT_TRUE(world.panel().ignoresMouseEvents());
  EXPECT_FALSE(inspect().hovering());
  EXPECT_EQ(inspect().shownBar(), nullptr);
  // No spontaneous meow for a minute.
  world.desktop().movePointer(world.emptyPoint());
  // 60 * 30 ticks of 1/30 s make the minute. Looking after each tick also catches a meow that
  // shows only briefly.
  for (int i = 0; i < 60 * 30; ++i) {
    world.tick(kTick);
    ASSERT_TRUE(inspect().shownMeow().empty());
  }
}

TEST_F(CatViewInteractionTest, AVisibleIdleCatMeowsNowAndThen) {
  int meows = 0;
  bool showing = false;
  for (int i = 0; i < 120 * 30; ++i) {
    world.tick(kTick);
    const bool now = !inspect().shownMeow().empty();
    // Counts only the change from no meow to a meow, so one that stays up for many ticks counts
    // once.
    meows += now && !showing;
    showing = now;
  }
  // One check every 4-8 s with a 1-in-4 chance, then 14-30 s of quiet: a few in two minutes.
  EXPECT_GE(meows, 2);
  // With at least 14 s of quiet after each meow, nine of them span 8 * 14 = 112 s, and a tenth
  // would not fit into the 120 s.
  EXPECT_LE(meows, 9);
}

TEST_F(CatViewInteractionTest, MeowTextsAreShortAndUseTheMeowFont) {
  const std::set<char> glyphs = {'M', 'E', 'O', 'W', 'R', 'A', 'P', 'N', 'Y', 'U', '~', '!'};
  // The texts are drawn at random, so many draws are needed for the rare ones to turn up.
  for (int i = 0; i < 2000; ++i) {
    const std::string text = inspect().randomMeow();
    ASSERT_FALSE(text.empty());
    ASSERT_LE(text.size(), 20u) << text;
    for (const char c : text) {
      // Compared in upper case, so lower-case letters pass as well.
      ASSERT_TRUE(glyphs.count(static_cast<char>(std::toupper(c)))) << text;
    }
  }
}

// The command word of a bar button, and what the controller shows after it.
struct CommandCase {
  std::string word;
  std::function<void(PanelWorld&)> prepare;
  ActivityState after;
};

// Rows that need an activity to stop or keep start from knitting. A word the bar does not know
// must leave that activity running.
TEST_F(CatViewInteractionTest, BarCommandsRunTheirControllerOperations) {
  const auto working = [](PanelWorld& w) {
    w.pet().work("knit");
    w.tick(3);
  };
  const std::vector<CommandCase> cases = {
      {"write", {}, ActivityState::write},
      {"phone", {}, ActivityState::phone},
      {"knit", {}, ActivityState::knit},
      {"hide", {}, ActivityState::peek},
      {"stop", working, ActivityState::none},
      {"comeout", [](PanelWorld& w) { w.pet().hideToWall(WallSide::left, false); },
       ActivityState::none},
      {"stop", [](PanelWorld& w) { w.pet().hideToWall(WallSide::left, false); },
       ActivityState::none},
      {"unknown", working, ActivityState::knit},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.word);
    PanelWorld fresh;
    fresh.placeAt({800, 300});
    if (c.prepare) {
      c.prepare(fresh);
    }
    // The bar is there to be asked only once a tick has found the pointer over the cat.
    fresh.desktop().movePointer(fresh.catPoint());
    fresh.tick(kTick);
    ControlBarView* bar = CatViewInspector(fresh.view()).shownBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->onCommand);
    bar->onCommand(c.word);
    // Gives the clips that lead into or out of an activity time to end before the state is read.
    fresh.tick(3);
    EXPECT_EQ(fresh.pet().activityState(), c.after);
  }
}

TEST_F(CatViewInteractionTest, ACommandHidesTheBarForASecondAndAHalfButKeepAwakeDoesNot) {
  world.desktop().movePointer(world.catPoint());
  world.tick(kTick);
  ControlBarView* bar = inspect().shownBar();
  ASSERT_NE(bar, nullptr);
  FirstMouseButton* keepAwake = bar->buttons().back();
  keepAwake->click();
  world.tick(kTick);  // keep-awake's answer arrives on the loop; the next tick shows it
  EXPECT_TRUE(world.pet().keepAwakeActive());
  EXPECT_EQ(keepAwake->text().toStdString(), "可关机");
  EXPECT_EQ(inspect().shownBar(), bar);

  bar->buttons().front()->click();  // "write"
  EXPECT_EQ(inspect().shownBar(), nullptr);
  // 1.4 s is just short of the second and a half and the next 0.2 s goes past it, so the two
  // checks enclose the moment the bar returns.
  world.tick(1.4);
  EXPECT_EQ(inspect().shownBar(), nullptr);
  world.tick(0.2);
  // Hovering still: the bar comes back with the buttons of the new activity.
  ASSERT_NE(inspect().shownBar(), nullptr);
  // The bar is the same object as before, set up anew, so the old pointer still holds. Its buttons
  // are asked for again because the new activity has others.
  EXPECT_EQ(bar->configuredState(), ActivityState::write);
  EXPECT_EQ(bar->buttons().front()->text().toStdString(), "不写辣");
}

// Where a right click lands, as a global point of the world with its bar shown.
struct RightClickCase {
  std::string name;
  // Called only after the bar is shown, since the points on it depend on where it and its buttons
  // then lie.
  std::function<QPointF(PanelWorld&, ControlBarView&)> where;
  bool opens;
};

TEST(CatViewRightClick, AnywhereOnThePetOpensTheMenuBesideTheCat) {
  const auto onBar = [](PanelWorld& w, QWidget& widget, QPointF inWidget) {
    // Maps a point of the widget into the view, then adds the window's origin on the desktop to
    // get the global point that press() takes.
    return QPointF(w.desktop().windowOrigin(w.panel())) +
           QPointF(widget.mapTo(&w.view(), inWidget.toPoint()));
  };
  const std::vector<RightClickCase> cases = {
      {"the cat", [](PanelWorld& w, ControlBarView&) { return w.catPoint(); }, true},
      {"a bar button",
       [&](PanelWorld& w, ControlBarView& bar) {
         QWidget& button = *bar.buttons().front();
         return onBar(w, button, QRectF(button.rect()).center());
       },
       true},
      {"the bar between its buttons",
       [&](PanelWorld& w, ControlBarView& bar) {
         // Half of padY below the bar's top edge is still within its padding, above the buttons.
         return onBar(w, bar, {bar.width() / 2.0, ControlBarView::padY / 2});
       },
       true},
      {"beside the cat", [](PanelWorld& w, ControlBarView&) { return w.emptyPoint(); }, false},
  };
  // Filled by the first row that opens the menu, the one on the cat, and compared with in the
  // later ones. That row has to stay first for the comparison to mean what it says.
  std::optional<QPoint> catMenuAt;
  for (const RightClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    PanelWorld world;
    world.placeAt({800, 300});
    QMenu menu;
    menu.addAction("Groom (舔爪理毛)");
    int asked = 0;
    world.view().contextMenuProvider = [&] {
      ++asked;
      return &menu;
    };
    world.desktop().movePointer(world.catPoint());
    world.tick(kTick);
    ControlBarView* bar = CatViewInspector(world.view()).shownBar();
    ASSERT_NE(bar, nullptr);
    const QPointF at = c.where(world, *bar);
    world.press(at, Qt::RightButton);
    world.release(at, Qt::RightButton);
    // Counted over press and release together: a right click asks for the menu once, and one
    // beside the cat does not ask at all.
    EXPECT_EQ(asked, c.opens ? 1 : 0);
    EXPECT_EQ(menu.isVisible(), c.opens);
    if (c.opens) {
      // Beside the cat wherever the click was, as for a click on the cat.
      catMenuAt = catMenuAt.value_or(menu.pos());
      EXPECT_EQ(menu.pos(), *catMenuAt);
      EXPECT_NE(world.pet().snapshot().state, PetState::dragging);
    }
    menu.hide();
  }
}

}  // namespace
}  // namespace KivoApp
