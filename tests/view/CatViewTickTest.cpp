// The frame tick of a pet that sits still: it runs only at the tick times at which something
// the user sees can change (a frame, a breathing step, a meow), and the pointer's motion, a
// window move or a broadcast wakes it for the next tick time.
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/behavior/TickGrid.h"
#include "tests/support/view/CatViewInspector.h"
#include "tests/support/view/PanelWorld.h"

namespace KivoApp {
namespace {

using KivoTest::PanelWorld;

constexpr double kTick = 1.0 / 30;
// Half a tick, twice, is a little more than a tick (the clock counts whole nanoseconds).
constexpr double kHalfTick = kTick / 2 + 1e-6;

// Counts the paint events Qt delivers to the object it watches.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

class CatViewTickTest : public testing::Test {
 protected:
  CatViewTickTest() {
    world.placeAt({800, 300});
    world.tick(1);
    runToNextTask();  // from here on `now` is a tick time
  }

  QImage picture() { return CatViewInspector(world.view()).render(); }

  // Seconds until the loop's next task (the view's next tick: nothing else runs here).
  double untilNextTask() {
    const std::optional<MainLoop::Clock::time_point> due = world.loop().nextDue();
    return due ? std::chrono::duration<double>(*due - world.loop().now()).count() : 1e9;
  }
  void runToNextTask() { world.tick(untilNextTask()); }
  // Moves the pointer about `centre` in a small circle, a motion event every 5 ms, for
  // `seconds`; the pointer readings the view took meanwhile. With `cursorPolls`, another reader
  // reads the pointer every 0.05 s as well, as the cursor poll does while it moves.
  int readingsWhileMovingAbout(QPointF centre, double seconds, bool cursorPolls = false) {
    constexpr double kStep = 0.005;
    constexpr int kStepsPerPoll = 10;
    const int before = world.desktop().pointerReadings;
    int polled = 0;
    for (int step = 0; step < static_cast<int>(seconds / kStep); ++step) {
      const double angle = step * 0.3;
      world.desktop().movePointer(centre + QPointF(std::cos(angle), std::sin(angle)) * 4);
      if (cursorPolls && step % kStepsPerPoll == 0) {
        world.desktop().recentPointerPosition();
        ++polled;
      }
      world.tick(kStep);
    }
    return world.desktop().pointerReadings - before - polled;
  }

  PanelWorld world;
};

TEST_F(CatViewTickTest, AStillPetSleepsUntilItsPictureCanChangeAndLeavesThePointerAlone) {
  const int asked = world.desktop().pointerReadings;
  int sleptPastATick = 0;
  int changedAtWakeUp = 0;
  for (int wake = 0; wake < 40; ++wake) {
    const QImage before = picture();
    const std::size_t ran = world.loop().tasksRun();
    // Every tick time before the next run of the tick shows the same picture.
    int skipped = 0;
    while (untilNextTask() > kTick * 1.5) {
      world.tick(kTick);
      ASSERT_EQ(world.loop().tasksRun(), ran) << "a tick ran where it would change nothing";
      ASSERT_EQ(picture(), before) << "the picture changed while the view slept";
      ++skipped;
    }
    sleptPastATick += skipped > 0;
    runToNextTask();
    changedAtWakeUp += picture() != before;
  }
  // Breathing moves the cat every few tenths of a second; most runs of the tick come for it.
  EXPECT_GT(sleptPastATick, 30);
  EXPECT_GT(changedAtWakeUp, 20);
  EXPECT_EQ(world.desktop().pointerReadings, asked) << "a still pointer was asked for";
  EXPECT_EQ(world.desktop().pointerWaits(), 1U);
}

TEST_F(CatViewTickTest, PointerMotionWakesTheHoverLogicAtTheNextTickTime) {
  ASSERT_GT(untilNextTask(), kTick * 2) << "the idle view sleeps";
  world.tick(kHalfTick);
  world.desktop().movePointer(world.catPoint());
  EXPECT_TRUE(world.panel().ignoresMouseEvents());
  world.tick(kHalfTick);
  EXPECT_FALSE(world.panel().ignoresMouseEvents()) << "not taken over within one tick";
  EXPECT_TRUE(CatViewInspector(world.view()).hovering());

  // Away again: click-through at the next tick time, the bar gone 0.7 s later.
  world.tick(kHalfTick);
  world.desktop().movePointer(world.emptyPoint());
  world.tick(kHalfTick);
  EXPECT_TRUE(world.panel().ignoresMouseEvents());
  world.tick(1);
  EXPECT_EQ(CatViewInspector(world.view()).shownBar(), nullptr);
  EXPECT_GT(untilNextTask(), kTick * 2) << "asleep again once the bar has gone";
}

TEST_F(CatViewTickTest, AMovingPointerIsReadEveryTickNearTheCatAndLessOftenThanTheCursorPollFar) {
  const QPointF farAway = world.catPoint() - QPointF(1500, 0);
  EXPECT_LE(readingsWhileMovingAbout(farAway, 1), 20) << "read more often than every 0.05 s";
  EXPECT_GE(readingsWhileMovingAbout(farAway, 1), 10) << "no longer followed";
  EXPECT_TRUE(world.panel().ignoresMouseEvents());
  EXPECT_FALSE(CatViewInspector(world.view()).hovering());

  // Nearing: read every tick again from the first reading that finds it within reach.
  readingsWhileMovingAbout(world.emptyPoint(), kTick * 3);
  EXPECT_GE(readingsWhileMovingAbout(world.emptyPoint(), 1), 29);
  EXPECT_TRUE(world.panel().ignoresMouseEvents());
  world.desktop().movePointer(world.catPoint());
  world.tick(kTick);
  EXPECT_FALSE(world.panel().ignoresMouseEvents()) << "not taken over within one tick";
  EXPECT_TRUE(CatViewInspector(world.view()).hovering());

  // Leaving: the bar lingers and the pointer is followed until it has gone.
  world.desktop().movePointer(farAway);
  world.tick(kTick);
  EXPECT_TRUE(world.panel().ignoresMouseEvents());
  EXPECT_GE(readingsWhileMovingAbout(farAway, 0.6), 16) << "followed while the bar lingers";
  world.tick(0.2);
  EXPECT_EQ(CatViewInspector(world.view()).shownBar(), nullptr);
  EXPECT_LE(readingsWhileMovingAbout(farAway, 1), 20);
}

TEST_F(CatViewTickTest, FarFromTheCatTheViewTakesTheCursorPollsReadingsInsteadOfItsOwn) {
  const QPointF farAway = world.catPoint() - QPointF(1500, 0);
  readingsWhileMovingAbout(farAway, 0.2, true);
  const std::size_t ticks = world.loop().tasksRun();
  EXPECT_LE(readingsWhileMovingAbout(farAway, 1, true), 1) << "read beside the cursor poll";
  EXPECT_LE(world.loop().tasksRun() - ticks, 5U) << "woke for a pointer the poll reads";

  // A poll's reading within reach of the cat: hover from the next tick on.
  world.desktop().pointer = world.catPoint();
  world.desktop().recentPointerPosition();
  world.tick(kTick);
  EXPECT_FALSE(world.panel().ignoresMouseEvents()) << "not taken over within one tick";
  EXPECT_TRUE(CatViewInspector(world.view()).hovering());

  // The poll stops (the cursor poll waits for a still pointer): the view reads on its own again.
  world.desktop().movePointer(farAway);
  world.tick(1);
  EXPECT_GE(readingsWhileMovingAbout(farAway, 1), 10) << "no longer followed";

  // The pointer stops far away while another reader still reads it now and then: the view
  // finds it still itself and waits for its next move.
  readingsWhileMovingAbout(farAway, 0.3, true);
  for (int reading = 0; reading < 10; ++reading) {
    world.desktop().recentPointerPosition();
    world.tick(0.05);
  }
  EXPECT_EQ(world.desktop().pointerWaits(), 1U) << "a stopped pointer still followed";
}

TEST_F(CatViewTickTest, AWindowMovedUnderTheStillPointerWakesTheHoverLogic) {
  const QPointF cat = world.catPoint();
  world.placeAt({400, 300});
  world.tick(0.5);
  world.desktop().pointer = cat;  // where the cat was, and will be again; no motion event
  world.tick(0.5);
  ASSERT_TRUE(world.panel().ignoresMouseEvents());
  world.tick(kHalfTick);
  world.panel().moveWindow(800, 300);
  world.tick(kHalfTick);
  EXPECT_FALSE(world.panel().ignoresMouseEvents()) << "the cat came under the pointer";
}

TEST_F(CatViewTickTest, ABroadcastIsDrawnAtTheNextTickTime) {
  ASSERT_GT(untilNextTask(), kTick * 2);
  world.tick(kHalfTick);
  world.pet().setVisible(false);
  EXPECT_LE(untilNextTask(), kHalfTick) << "the view did not wake for the broadcast";
  world.tick(kTick);
  EXPECT_TRUE(world.panel().ignoresMouseEvents());
  // Invisible, the view waits for nothing but the next broadcast.
  EXPECT_EQ(world.loop().pendingTimers(), 0U);
  EXPECT_EQ(world.desktop().pointerWaits(), 0U);
  world.pet().setVisible(true);
  EXPECT_LE(untilNextTask(), kTick + 1e-6);
}

// On a loop that wakes as the application's does, a broadcast costs the view no wake-up of
// its own.
TEST(CatViewWakeUps, AChangeIsPutOnTheWindowInTheWakeUpThatMadeIt) {
  struct Case {
    const char* name;
    // Due half a tick before the view's next tick, with a tick's slack, as the pet's
    // autonomous tick may be (due first, it runs first); else 1.5 ticks after the view's last
    // tick, without slack.
    bool ridesTheNextFrame;
  };
  for (const Case& c : {Case{"riding the view's next frame", true},
                        Case{"in a wake-up of its own, past a tick time", false}}) {
    PanelWorld world({}, KivoTest::ManualLoop::Wakes::whenSlackEnds);
    world.placeAt({800, 300});
    world.tick(1);
    const auto ticksToNextTask = [&] {
      return std::chrono::duration<double>(*world.loop().nextDue() - world.loop().now()).count() /
             kTick;
    };
    // Just after a tick of the view, from which it sleeps for more than two ticks.
    bool woke = false;
    for (int step = 0; step < 300 && !(woke && ticksToNextTask() > 2); ++step) {
      const std::size_t before = world.loop().wakeUps();
      world.tick(kTick);
      woke = world.loop().wakeUps() > before;
    }
    const double frame = ticksToNextTask();
    ASSERT_GT(frame, 2) << c.name;
    world.desktop().presenting = true;
    const double due = c.ridesTheNextFrame ? frame - 0.5 : 1.5;
    Timer change = world.loop().afterAbout(due * kTick, c.ridesTheNextFrame ? kTick : 0,
                                           [&] { world.pet().say("now", 10); });
    const std::size_t wakeUps = world.loop().wakeUps();
    // To the change's latest time: the view's tick, due before it, runs by then.
    world.tick((c.ridesTheNextFrame ? frame + 0.75 : due) * kTick);
    EXPECT_EQ(world.loop().wakeUps(), wakeUps + 1) << c.name;
    EXPECT_FALSE(world.desktop().presented.empty()) << "not put in that wake-up: " << c.name;
  }
}

// A breathing step alone waits for another wake-up of the loop, at most kBreathSlackTicks:
// beside the pet's autonomous tick (every 0.2 s, half of it slack) it costs no wake-up of its
// own; alone it shows at its slack's end. Either way it shows the step a loop that wakes at every
// tick time shows, in the same order.
TEST(CatViewWakeUps, ABreathingStepRidesAnotherWakeUpWithinItsSlack) {
  constexpr double kSeconds = 8;
  constexpr int kTicks = static_cast<int>(kSeconds / kTick);
  struct Shown {
    std::vector<int> changes;  // ticks after which the window showed a new picture
    std::vector<QImage> pictures;
    std::size_t wakeUps = 0;
    std::size_t autonomousTicks = 0;
  };
  const auto run = [](KivoTest::ManualLoop::Wakes wakes, bool autonomousTick) {
    PanelWorld world({}, wakes);
    world.placeAt({800, 300});
    world.desktop().presenting = true;
    Shown shown;
    // As the pet's autonomous tick runs: on a 0.2 s grid, each up to 0.1 s late.
    std::function<void()> autonomous;
    Timer timer;
    const auto start = world.loop().now();
    autonomous = [&] {
      ++shown.autonomousTicks;
      const auto next = start + TickGrid::periodOf(0.2) * (shown.autonomousTicks + 1);
      timer = world.loop().afterAbout(
          std::chrono::duration<double>(next - world.loop().now()).count(), 0.1, autonomous);
    };
    if (autonomousTick) {
      timer = world.loop().afterAbout(0.2, 0.1, autonomous);
    }
    world.tick(1);
    const std::size_t wakeUps = world.loop().wakeUps();
    QImage last = world.desktop().shown;
    for (int tick = 1; tick <= kTicks; ++tick) {
      world.tick(kTick);
      if (world.desktop().shown != last) {
        last = world.desktop().shown;
        shown.changes.push_back(tick);
        shown.pictures.push_back(last);
      }
    }
    shown.wakeUps = world.loop().wakeUps() - wakeUps;
    shown.autonomousTicks = autonomousTick ? shown.autonomousTicks : 0;
    return shown;
  };
  const Shown onTime = run(KivoTest::ManualLoop::Wakes::atEveryDueTime, false);
  ASSERT_GE(onTime.changes.size(), 4U) << "the cat did not breathe";
  struct Case {
    const char* name;
    bool autonomousTick;
  };
  for (const Case& c : {Case{"beside the autonomous tick", true}, Case{"alone", false}}) {
    const Shown late = run(KivoTest::ManualLoop::Wakes::whenSlackEnds, c.autonomousTick);
    ASSERT_EQ(late.changes.size(), onTime.changes.size()) << c.name;
    for (std::size_t i = 0; i < late.changes.size(); ++i) {
      const int delay = late.changes[i] - onTime.changes[i];
      EXPECT_GE(delay, 0) << c.name << ", step " << i;
      EXPECT_LE(delay, CatView::kBreathSlackTicks) << c.name << ", step " << i;
      if (!c.autonomousTick) {
        EXPECT_EQ(delay, CatView::kBreathSlackTicks) << c.name << ", step " << i;
      }
      EXPECT_EQ(late.pictures[i], onTime.pictures[i]) << c.name << ", step " << i;
    }
    // Besides them, only the view's look-ins while nothing changes, every kLongestSleepTicks.
    const std::size_t needed = c.autonomousTick ? late.autonomousTicks : late.changes.size();
    EXPECT_LE(late.wakeUps, needed + kTicks / CatView::kLongestSleepTicks + 1)
        << c.name << ": the view woke on its own";
  }
}

TEST_F(CatViewTickTest, AnInvisiblePetKeepsItsLastPictureWhenDrawnAgain) {
  world.pet().startTask("build", 0.5);
  world.tick(1);
  world.pet().setVisible(false);
  world.tick(kTick);
  const QImage hidden = picture();
  for (int broadcast = 1; broadcast <= 10; ++broadcast) {
    world.tick(0.37);
    world.pet().setVisible(false);  // wakes the view, whose tick time passes
    world.tick(kTick);
    ASSERT_EQ(picture(), hidden) << "the spinner or the clip moved after broadcast " << broadcast;
  }
}

TEST_F(CatViewTickTest, AChangeIsPutOnTheWindowAsAPaintWouldDrawIt) {
  for (const bool compositor : {true, false}) {
    world.desktop().compositor = compositor;
    world.desktop().presenting = true;
    world.desktop().presented.clear();
    for (int wake = 0; wake < 20; ++wake) {
      runToNextTask();
    }
    ASSERT_FALSE(world.desktop().presented.empty())
        << "no change was put on the window, compositor " << compositor;
    const QImage painted = CatViewInspector(world.view()).paint();
    const QRect last = world.desktop().presented.back();
    EXPECT_EQ(world.desktop().shown.copy(last), painted.copy(last))
        << "the pixels put differ from a paint's, compositor " << compositor;
  }
}

// The ticks repaint only what changed, in the picture kept from the last: each put leaves the
// window showing what drawing everything anew shows then, breathing and blinking included.
TEST_F(CatViewTickTest, EachPutLeavesTheWindowShowingWhatAWholeRepaintDraws) {
  world.desktop().presenting = true;
  world.desktop().presented.clear();
  std::size_t puts = 0;
  for (int wake = 0; wake < 60; ++wake) {
    runToNextTask();
    if (world.desktop().presented.size() > puts) {
      puts = world.desktop().presented.size();
      ASSERT_EQ(world.desktop().shown, picture()) << "after wake-up " << wake;
    }
  }
  EXPECT_GT(puts, 5u) << "the picture hardly changed";
}

TEST_F(CatViewTickTest, ABroadcastIsPutOnTheWindowByTheTickAloneAlsoWhileThePetIsInvisible) {
  world.desktop().presenting = true;
  world.panel().show();
  QCoreApplication::processEvents();  // the window's first paint
  for (const bool visible : {true, false}) {
    PaintCounter counter;
    world.view().installEventFilter(&counter);
    world.pet().setVisible(visible);
    world.tick(kTick);
    world.desktop().presented.clear();
    world.pet().say(visible ? "seen" : "unseen", 10);
    world.tick(kTick);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "Qt painted a change the tick put on the window, visible "
                                 << visible;
    ASSERT_FALSE(world.desktop().presented.empty())
        << "the bubble was not put on the window, visible " << visible;
    world.view().removeEventFilter(&counter);  // the comparison paints
    const QRect last = world.desktop().presented.back();
    EXPECT_EQ(world.desktop().shown.copy(last), CatViewInspector(world.view()).paint().copy(last))
        << "the pixels put differ from a paint's, visible " << visible;
  }
}

TEST_F(CatViewTickTest, ALongSpeechBubbleLeavesNothingBehindOnceItHasEnded) {
  std::string huge;
  while (huge.size() < (4u << 20)) {
    huge += "a long line of speech that runs far past the bubble's edge\n";
  }
  world.desktop().presenting = true;  // the ticks draw
  world.pet().say(huge, 2);
  world.tick(1);
  CatViewInspector inspect(world.view());
  ASSERT_GT(inspect.keptBubbleBytes(), huge.size()) << "the bubble was not drawn";
  world.tick(2);
  EXPECT_TRUE(world.pet().snapshot().bubbleText.empty());
  EXPECT_EQ(inspect.keptBubbleBytes(), 0U) << "the ended bubble's text or image is still kept";
}

}  // namespace
}  // namespace KivoApp
