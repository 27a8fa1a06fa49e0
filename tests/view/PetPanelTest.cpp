/*
 * Exercises the pet's window against a simulated desktop and a clock that the tests advance
 * themselves. A move goes through the panel to the desktop, and the place the window really got
 * flows back into the controller's snapshot and cat centre, so the tests compare these with each
 * other. Positions are in points with y growing upwards from the primary screen's lower left
 * corner, while the screen lists use Qt's downward y. Slides progress as the clock is ticked, and
 * cases that depend on the cat's visible area run a display pass first.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/view/PetPanel.h"
#include "tests/support/behavior/PetControllerInspector.h"
#include "tests/support/view/PanelWorld.h"

namespace KivoApp {
namespace {

using KivoTest::PanelWorld;

// Gives each test its own world, which has one 1920 x 1080 screen until the test replaces the
// list. Expected positions are worked out from the stage rectangle, because the cat does not fill
// the window and the window's edges say little about where it appears.
class PetPanelTest : public testing::Test {
 protected:
  // The origin whose cat centre lies at screen x `centerX`.
  double originForCenter(double centerX) { return centerX - world.view().stageRect().midX(); }
  Point origin() { return world.panel().origin(); }
  // How far the stage reaches past the wall while the cat hides: added to the origin at the right
  // wall, subtracted at the left.
  double wallInset() { return world.world().sprites().peekWallInset("peekright") + 1; }

  PanelWorld world;
};

TEST_F(PetPanelTest, WindowIsAFramelessToolOnTopThatNeverTakesFocusOnEveryDesktop) {
  PetPanel& panel = world.panel();
  const Qt::WindowFlags flags = panel.windowFlags();
  // Qt's window types share bits, and a splash screen contains all those of a tool window, so the
  // type is masked out and compared as a whole rather than tested as a flag.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(world.desktop().pins, 1);
  // Click-through everywhere until the cat view wants the pointer.
  EXPECT_EQ(world.desktop().inputShapes, std::vector<bool>{false});
  const Size size = CatView::preferredSize(world.world().sprites());
  // The preferred size may be fractional; rounding up keeps the last partial pixel inside the
  // window.
  EXPECT_EQ(panel.size(), QSize(int(std::ceil(size.width)), int(std::ceil(size.height))));
  EXPECT_EQ(world.view().geometry(), panel.rect());
}

TEST_F(PetPanelTest, MoveReportsTheOriginAndTheCatCentre) {
  struct Case {
    Point requested;
    Point placed;
  };
  const double limit = ScreenSpace::kPlaceableLimit;
  const double height = world.panel().height();
  // In the last row the window is asked far below the screen, so its top edge stops at `limit` in
  // Qt's downward y. Its bottom edge is then at limit + height, which measured upwards from the
  // screen's lower edge is 1080 - limit - height.
  const std::vector<Case> cases = {
      {{100, 200}, {100, 200}},
      {{-500, 3000}, {-500, 3000}},  // off every screen: not clamped by the panel
      {{1e12, 20}, {limit, 20}},     // beyond what X11 can place: clamped before rounding
      {{-1e300, 20}, {-limit, 20}},
      {{40, -1e300}, {40, 1080 - limit - height}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.requested.x) + ", " + std::to_string(c.requested.y));
    world.panel().moveWindow(c.requested.x, c.requested.y);
    EXPECT_EQ(origin(), c.placed);
    const PetSnapshot& snapshot = world.pet().snapshot();
    EXPECT_EQ(snapshot.x, c.placed.x);
    EXPECT_EQ(snapshot.y, c.placed.y);
    const Rect stage = world.view().stageRect();
    EXPECT_EQ(world.pet().catCenter.x, c.placed.x + stage.midX());
    EXPECT_EQ(world.pet().catCenter.y, c.placed.y + stage.midY());
  }
}

TEST_F(PetPanelTest, NonFiniteMoveLeavesTheWindowWhereItIs) {
  world.placeAt({300, 300});
  const std::size_t moves = world.desktop().moves.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each point has one bad coordinate, so checking x alone or y alone would let some of them
  // through.
  for (const Point p : {Point{nan, 10}, Point{10, nan}, Point{inf, 10}, Point{10, -inf}}) {
    world.panel().moveWindow(p.x, p.y);
  }
  // The count also catches a move to the same place, which the origin alone would not show.
  EXPECT_EQ(world.desktop().moves.size(), moves);
  EXPECT_EQ(origin(), (Point{300, 300}));
  EXPECT_EQ(world.pet().snapshot().x, 300);
}

TEST_F(PetPanelTest, ReportsTheOriginTheWindowManagerAllowed) {
  // openbox keeps part of a window on screen: imitate a clamp at x = -100.
  world.desktop().placement = [](QPoint p) { return QPoint(std::max(p.x(), -100), p.y()); };
  world.panel().moveWindow(-900, 200);
  // The controller must take over the place the window got, -100, not the -900 it was asked to go
  // to; otherwise later positions would be reckoned from a spot where the window is not.
  EXPECT_EQ(world.pet().snapshot().x, -100);
  EXPECT_EQ(world.pet().catCenter.x, -100 + world.view().stageRect().midX());
}

TEST_F(PetPanelTest, RecenterGoesInsideThePrimaryScreensVisibleCorner) {
  world.desktop().screenList = {
      {.geometry = {100, 50, 1600, 900}, .availableGeometry = {100, 50, 1600, 860}}};
  world.pet().recenter();
  // Available: x 100 ... 1700, bottom-left y 0 (the primary's lower edge) + 40 of dock.
  // Screen points start at the primary screen's lower left corner.
  EXPECT_EQ(origin(), (Point{1600.0 - world.panel().width() - 24, 40 + 24}));
  EXPECT_EQ(world.pet().snapshot().y, 64);

  // With no screen there is no corner to go to, so recentering leaves the window in place.
  world.desktop().screenList.clear();
  world.placeAt({5, 5});
  world.pet().recenter();
  EXPECT_EQ(origin(), (Point{5, 5}));
}

TEST_F(PetPanelTest, ACatLeftOffEveryScreenByAScreenChangeComesBackAsRecenterPutsIt) {
  using Screen = Desktop::Screen;
  const Screen wide{.geometry = {0, 0, 1920, 1080}, .availableGeometry = {0, 0, 1920, 1040}};
  const Screen small{.geometry = {0, 0, 1600, 900}, .availableGeometry = {0, 0, 1600, 860}};
  const Screen second{.geometry = {1920, 0, 1280, 1024},
                      .availableGeometry = {1920, 0, 1280, 1024}};
  // The right 100 pixels of the wide screen under a dock.
  const Screen docked{.geometry = {0, 0, 1920, 1080}, .availableGeometry = {0, 0, 1820, 1080}};
  const double width = world.panel().width();
  const Point cornerOfWide{1920 - width - 24, 40 + 24};
  const Point cornerOfSmall{1600 - width - 24, 40 + 24};
  const auto recentered = [](PanelWorld& pet) { pet.pet().recenter(); };
  const auto at = [](Point origin) { return [origin](PanelWorld& pet) { pet.placeAt(origin); }; };
  // One second outlasts the 0.3 s slide, so the pet is at rest behind the wall before the screens
  // change.
  const auto atRightWall = [](PanelWorld& pet) {
    pet.pet().hideToWall(WallSide::right, false);
    pet.tick(1);
  };
  struct Case {
    const char* name;
    std::vector<Screen> before;
    std::function<void(PanelWorld&)> place;  // where the pet is when the screens change
    std::vector<Screen> after;
    std::optional<Point> movedTo;  // absent: the window stays where it is
  };
  // Half a window on the smaller screen is enough to stay. A hidden pet is judged by its wall: the
  // dock takes x 1820 to 1920, but the screen still ends at 1920, so the pet stays; when the
  // screen ends at 1600 instead, that wall is gone and the pet returns to the corner.
  const std::vector<Case> cases = {
      {"at the start place on a screen made smaller", {wide}, recentered, {small}, cornerOfSmall},
      {"on the screen unplugged", {wide, second}, at({2400, 300}), {wide}, cornerOfWide},
      {"on the screen that stays", {wide, second}, at({800, 300}), {wide}, std::nullopt},
      {"partly on the smaller screen", {wide}, at({1600 - width / 2, 300}), {small}, std::nullopt},
      {"hidden at a wall that stays, a dock now over it",
       {wide},
       atRightWall,
       {docked},
       std::nullopt},
      {"hidden at a wall that went", {wide}, atRightWall, {small}, cornerOfSmall},
      {"with every screen gone", {wide}, at({800, 300}), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelWorld pet;
    pet.desktop().screenList = c.before;
    pet.catPoint();  // a display pass records the visible part of the cat
    c.place(pet);
    // Counted after placing, so the moves that brought the pet there are not charged to the screen
    // change.
    const std::size_t moves = pet.desktop().moves.size();
    pet.desktop().changeScreens(c.after);
    pet.desktop().changeScreens(c.after);  // one change often comes as several signals
    pet.tick(0.1);
    if (!c.movedTo) {
      EXPECT_EQ(pet.desktop().moves.size(), moves) << "the window was moved";
      continue;
    }
    // Both signals carry the same screens, and together they must cause a single move.
    EXPECT_EQ(pet.desktop().moves.size(), moves + 1) << "one move";
    EXPECT_EQ(pet.panel().origin(), *c.movedTo);
    EXPECT_EQ(pet.pet().snapshot().x, c.movedTo->x);
    EXPECT_EQ(pet.pet().snapshot().y, c.movedTo->y);
  }
}

TEST_F(PetPanelTest, NearestWallFollowsTheCatCentreAndATieGoesRight) {
  struct Case {
    double centerX;
    WallSide side;
  };
  // The middle of the screen is 1920 / 2 = 960, so one point to the left of it is enough to change
  // the answer.
  for (const Case& c : std::vector<Case>{{960, WallSide::right},
                                         {959, WallSide::left},
                                         {961, WallSide::right},
                                         {10, WallSide::left}}) {
    world.placeAt({originForCenter(c.centerX), 300});
    EXPECT_EQ(world.panel().nearestWallSide(), c.side) << c.centerX;
  }
  world.desktop().screenList.clear();
  world.placeAt({originForCenter(10), 300});
  // A cat centre at x = 10 gave the left wall above; without a screen to measure against, the
  // answer is the right one.
  EXPECT_EQ(world.panel().nearestWallSide(), WallSide::right);
}

TEST_F(PetPanelTest, TheScreenWithTheLargestOverlapCounts) {
  const double w = world.panel().width();
  // Two screens side by side, the second listed first is the primary.
  world.desktop().screenList = {
      {.geometry = {0, 0, 1000, 1080}, .availableGeometry = {0, 0, 1000, 1080}},
      {.geometry = {1000, 0, 1000, 1080}, .availableGeometry = {1000, 0, 1000, 1080}}};
  struct Case {
    double originX;
    double rightWall;  // the right edge of the screen that counts
  };
  // The wall the slide ends at tells which screen was chosen. With the origin at 1000 - w / 3, a
  // third of the window lies left of x = 1000 and two thirds right of it, so it goes to the wall
  // at 2000.
  const std::vector<Case> cases = {
      {1000 - w / 3, 2000},  // two thirds on the second screen
      {1000 - w / 2, 1000},  // equal halves: the first listed
      {5000, 1000},          // off every screen: the first listed
      {1000 - 2 * w / 3, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.originX);
    world.placeAt({c.originX, 300});
    world.panel().slideToWall(WallSide::right, false);
    world.tick(1);
    // The window sits on whole pixels, so the expected position is rounded too.
    EXPECT_EQ(origin().x, std::lround(c.rightWall - world.view().stageRect().maxX() + wallInset()));
  }
}

TEST_F(PetPanelTest, WallSlideEasesToTheHidingPositionAndSnapsExactly) {
  world.placeAt({800, 300});
  const Rect stage = world.view().stageRect();
  const double target = 1920 - stage.maxX() + wallInset();
  world.panel().slideToWall(WallSide::right, false);  // 0.3 s
  // Runs the work that is due without letting time pass: starting a slide must not make the window
  // jump.
  world.loop().runPending();
  EXPECT_EQ(origin().x, 800);
  // Steps every 16 ms: the one at 64 ms has p = 0.064 / 0.3, eased 2p^2; the one at 240 ms
  // has p = 0.8, eased 1 - (2 - 2p)^2 / 2 = 0.92.
  world.tick(0.0645);
  const double early = 0.064 / 0.3;
  // p is about 0.213 and 2p^2 about 0.091, so the window has gone 9% of the way. The tolerance
  // covers rounding to a whole pixel, which is off by up to 0.5.
  EXPECT_NEAR(origin().x, 800 + (target - 800) * 2 * early * early, 0.6);
  // The clock is now at 0.0645 + 0.176 = 0.2405 s, just past the fifteenth step at 240 ms.
  world.tick(0.176);
  EXPECT_NEAR(origin().x, 800 + (target - 800) * 0.92, 0.6);
  world.tick(0.3);
  // The end is compared without tolerance: the last step must land on the rounded target itself,
  // not on an eased value near it, and y must not drift.
  EXPECT_EQ(origin(), (Point{std::round(target), 300}));
  EXPECT_EQ(world.pet().snapshot().x, std::round(target));

  world.panel().slideToWall(WallSide::left, false);
  world.tick(1);
  // The left wall is at x = 0, and the stage's left edge goes past it by the inset, so both terms
  // are subtracted.
  EXPECT_EQ(origin().x, std::round(0 - stage.minX() - wallInset()));
  EXPECT_EQ(origin().y, 300);
}

TEST_F(PetPanelTest, TicksDragsAndSlidesWriteNoLogLine) {
  world.placeAt({800, 300});
  world.tick(1);
  // Throws away what the setup logged, so that the checks below see the lines of one action at a
  // time.
  world.world().takeLines();
  const struct {
    const char* label;
    std::function<void()> act;
  } actions[] = {
      {"idle ticks", [&] { world.tick(3); }},
      {"a drag",
       [&] {
         const QPointF at = world.catPoint();
         world.press(at);
         world.drag(at + QPointF(40, -30));
         world.release(at + QPointF(40, -30));
         world.tick(1);
       }},
      {"slides to either wall",
       [&] {
         world.panel().slideToWall(WallSide::right, false);
         world.tick(1);
         world.panel().slideToWall(WallSide::left, true);
         world.tick(3);
       }},
  };
  for (const auto& action : actions) {
    action.act();
    EXPECT_THAT(world.world().takeLines(), testing::IsEmpty()) << action.label;
  }
}

TEST_F(PetPanelTest, WallSlideLastsAsLongAsTheWalkOutOrTheShortSlide) {
  struct Case {
    bool walk;
    double seconds;  // walkoutright lasts 2 s: 0.7 x 2
  };
  for (const Case& c : std::vector<Case>{{false, 0.3}, {true, 1.4}}) {
    SCOPED_TRACE(c.walk);
    world.placeAt({800, 300});
    world.panel().slideToWall(WallSide::right, c.walk);
    world.loop().runPending();
    // The window is sampled 0.02 s before and 0.02 s after the expected end. It must still move
    // between the two and not afterwards, so a slide that is too short fails the first comparison
    // and one that is too long fails the second.
    world.tick(c.seconds - 0.02);
    const double before = origin().x;
    world.tick(0.04);
    EXPECT_GT(origin().x, before);
    const double arrived = origin().x;
    world.tick(1);
    EXPECT_EQ(origin().x, arrived);
  }
}

TEST_F(PetPanelTest, StoppingASlideLeavesTheWindowWhereItIs) {
  world.placeAt({800, 300});
  world.panel().slideToWall(WallSide::right, false);
  // Half of the 0.3 s slide, so the window is clearly between its start and the wall.
  world.tick(0.15);
  const Point midway = origin();
  world.panel().stopWallSlide();
  world.tick(1);
  EXPECT_EQ(origin(), midway);

  // A new slide starts from where the stopped one left the window.
  world.panel().slideToWall(WallSide::left, false);
  world.loop().runPending();
  EXPECT_EQ(origin(), midway);
  world.panel().slideToWall(WallSide::right, false);
  // 10 ms is shorter than one 16 ms step, so a slide that starts at the window's current place
  // cannot have carried it far; one that started at the old 800 would show.
  world.tick(0.01);
  EXPECT_NEAR(origin().x, midway.x, 1);
}

TEST_F(PetPanelTest, DragPastASideEdgeHidesAtThatWall) {
  struct Case {
    double overflow;  // content beyond the edge, points
    bool rightEdge;
    std::optional<WallSide> hides;
  };
  // Eight points beyond the edge are enough to hide and 7.5 are not. An overflow of -50 means that
  // the content ends 50 points inside the edge.
  const std::vector<Case> cases = {
      {8, true, WallSide::right}, {7.5, true, std::nullopt}, {8, false, WallSide::left},
      {7.5, false, std::nullopt}, {-50, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.overflow) + (c.rightEdge ? " right" : " left"));
    // Each case needs a new world, because a pet still hidden from the case before would ignore
    // the check.
    PanelWorld fresh;
    fresh.catPoint();  // a display pass records the content rectangle
    const Rect content = fresh.view().catContentRectInWindow();
    // The content rectangle is measured within the window, so this solves origin + maxX = 1920 +
    // overflow for the right edge and origin + minX = -overflow for the left.
    const double x =
        c.rightEdge ? 1920 + c.overflow - content.maxX() : -c.overflow - content.minX();
    fresh.placeAt({x, 300});
    fresh.panel().checkEdgeOcclusionAfterDrag();
    fresh.tick(1);
    if (c.hides) {
      EXPECT_TRUE(fresh.pet().isWallHidden());
      EXPECT_EQ(fresh.pet().snapshot().mirrored, *c.hides == WallSide::left);
    } else {
      EXPECT_FALSE(fresh.pet().isWallHidden());
    }
  }
}

TEST_F(PetPanelTest, DragWhileHiddenAtAWallDoesNotSlideAgain) {
  world.pet().hideToWall(WallSide::left, false);
  world.tick(1);
  const Point hidden = origin();
  // This leaves 10 points of the window on the screen, which would count as a drag past the right
  // edge if the pet were not hidden already.
  world.placeAt({1920 - 10, hidden.y});
  world.panel().checkEdgeOcclusionAfterDrag();
  world.tick(1);
  EXPECT_EQ(origin(), (Point{1910, hidden.y}));
}

TEST_F(PetPanelTest, TheControllerDrivesThePanelUntilItIsGone) {
  PetController& pet = world.pet();
  const KivoApp::PetControllerInspector inspect(pet);
  EXPECT_EQ(inspect.window(), &world.panel());
  pet.moveTo(300, 300);
  EXPECT_EQ(origin(), (Point{300, 300}));

  world.destroyPanel();
  EXPECT_EQ(inspect.window(), nullptr);
  // Without a window the controller still records the position it is given, and the calls after it
  // must neither fail nor change that x.
  pet.moveTo(10, 20);
  pet.recenter();
  pet.hideToWall(std::nullopt, false);
  pet.comeOutFromWall();
  // Gives anything these calls scheduled time to run while the window is gone.
  world.tick(2);
  EXPECT_EQ(pet.snapshot().x, 10);
}

}  // namespace
}  // namespace KivoApp
