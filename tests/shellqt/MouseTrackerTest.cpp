// The cursor poll: at poll times 0.05 s apart, the pointer in bottom-left screen points of the
// primary screen while it moves, until stopped; a still pointer is handed over once.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/shell/MouseTracker.h"
#include "tests/support/behavior/ManualLoop.h"
#include "tests/support/view/FakeDesktop.h"

namespace KivoTest {
namespace {

using KivoApp::MouseTracker;
using KivoApp::PetController;

struct PollCase {
  std::vector<KivoApp::Desktop::Screen> screens;
  QPointF pointer;  // Qt's global coordinates
  double x;
  double y;
};

class MouseTrackerPoll : public testing::TestWithParam<PollCase> {};

TEST_P(MouseTrackerPoll, ReportsThePointerInScreenPoints) {
  ManualLoop loop;
  FakeDesktop desktop;
  desktop.screenList = GetParam().screens;
  desktop.pointer = GetParam().pointer;
  std::vector<PetController::Point> seen;
  MouseTracker mouse(loop, desktop, [&](PetController::Point p) { seen.push_back(p); });
  mouse.start();
  loop.advance(MouseTracker::kInterval);
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_DOUBLE_EQ(seen[0].x, GetParam().x);
  EXPECT_DOUBLE_EQ(seen[0].y, GetParam().y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MouseTrackerPoll,
    testing::Values(
        PollCase{{{.geometry = {0, 0, 1920, 1080}, .availableGeometry = {0, 0, 1920, 1040}}},
                 {100, 200},
                 100,
                 880},
        // The primary screen right of another: points start at its lower left corner.
        PollCase{{{.geometry = {1280, 0, 1920, 1080}, .availableGeometry = {1280, 0, 1920, 1080}},
                  {.geometry = {0, 0, 1280, 1024}, .availableGeometry = {0, 0, 1280, 1024}}},
                 {100, 1000},
                 -1180,
                 80}));

// The cursor handed over, and when (milliseconds since start()).
struct Reading {
  double at;
  double x;
  bool operator==(const Reading&) const = default;
};

class MouseTrackerTimeline : public testing::Test {
 protected:
  MouseTrackerTimeline() {
    desktop.pointer = {100, 500};
    mouse.start();
    startedAt = loop.nowSeconds();
  }

  double elapsed() const { return std::round((loop.nowSeconds() - startedAt) * 1000); }

  ManualLoop loop;
  FakeDesktop desktop;
  std::vector<Reading> readings;
  MouseTracker mouse{loop, desktop, [this](PetController::Point p) {
                       readings.push_back({elapsed(), p.x});
                     }};
  double startedAt = 0;
};

TEST_F(MouseTrackerTimeline, AStillPointerIsHandedOverOnceAndThenNotAsked) {
  loop.advance(MouseTracker::kInterval * 0.9);
  EXPECT_TRUE(readings.empty());
  loop.advance(60);
  EXPECT_EQ(readings, (std::vector<Reading>{{50, 100}}));
  const int asked = desktop.pointerReadings;
  loop.advance(60);
  EXPECT_EQ(desktop.pointerReadings, asked) << "a still pointer is not polled";
  EXPECT_EQ(desktop.pointerWaits(), 1U);
}

TEST_F(MouseTrackerTimeline, AMoveIsHandedOverAtTheNextPollTimeAndFollowedWhileItLasts) {
  loop.advance(1.01);
  desktop.movePointer({200, 500});
  loop.advance(0.02);
  desktop.movePointer({300, 500});  // still before the poll time 1.05
  loop.advance(0.03);
  desktop.movePointer({400, 500});
  loop.advance(0.2);
  EXPECT_EQ(readings, (std::vector<Reading>{{50, 100}, {1050, 300}, {1100, 400}}));
}

TEST_F(MouseTrackerTimeline, RefreshHandsTheStillPointerOverAgainAtTheNextPollTime) {
  loop.advance(1.01);
  const int asked = desktop.pointerReadings;
  mouse.refresh();
  loop.advance(1);
  EXPECT_EQ(readings, (std::vector<Reading>{{50, 100}, {1050, 100}}));
  EXPECT_EQ(desktop.pointerReadings, asked) << "a pointer known to be still was asked for";
}

TEST_F(MouseTrackerTimeline, APointerOnTheMoveIsReadWithoutWaitingForTheDesktop) {
  loop.advance(1.01);
  const int waitedFor = desktop.freshPointerReadings;
  for (int step = 1; step <= 100; ++step) {
    desktop.movePointer({100.0 + step, 500});
    loop.advance(0.01);
  }
  EXPECT_EQ(readings.size(), 21U) << "one reading at start, then one every 0.05 s";
  EXPECT_EQ(desktop.freshPointerReadings, waitedFor);
}

// On a loop that wakes only when something must run, a poll runs with another wake-up within
// half an interval after its time, else at that half's end, and its grid stays.
TEST(MouseTrackerSlack, APollRunsWithAWakeUpWithinHalfAnIntervalElseAtItsEnd) {
  ManualLoop loop(ManualLoop::Wakes::whenSlackEnds);
  FakeDesktop desktop;
  desktop.pointer = {100, 500};
  const double startedAt = loop.nowSeconds();
  std::vector<Reading> readings;
  MouseTracker mouse(loop, desktop, [&](PetController::Point p) {
    readings.push_back({std::round((loop.nowSeconds() - startedAt) * 1000), p.x});
  });
  mouse.start();
  // A wake-up of the main thread's own 10 ms after the first poll time; it moves the pointer.
  const KivoApp::Timer other = loop.after(0.06, [&] { desktop.movePointer({200, 500}); });
  loop.advance(0.3);
  EXPECT_EQ(readings, (std::vector<Reading>{{60, 100}, {125, 200}}));
}

TEST_F(MouseTrackerTimeline, StoppedItNeitherPollsNorWaits) {
  loop.advance(1);
  mouse.stop();
  EXPECT_FALSE(mouse.running());
  desktop.movePointer({900, 10});
  mouse.refresh();
  loop.advance(1);
  EXPECT_EQ(readings.size(), 1U);
  EXPECT_EQ(desktop.pointerWaits(), 0U);
  EXPECT_EQ(loop.pendingTimers(), 0U);
}

}  // namespace
}  // namespace KivoTest
