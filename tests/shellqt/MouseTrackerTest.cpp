// The cursor poll: every 0.05 s, the pointer in bottom-left screen points of the primary
// screen, until stopped.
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

TEST(MouseTracker, PollsEveryIntervalWhetherThePointerMovesOrNotUntilStopped) {
  ManualLoop loop;
  FakeDesktop desktop;
  desktop.pointer = {10, 1070};
  int readings = 0;
  MouseTracker mouse(loop, desktop, [&](PetController::Point) { ++readings; });
  EXPECT_FALSE(mouse.running());
  mouse.start();
  loop.advance(MouseTracker::kInterval * 0.9);
  EXPECT_EQ(readings, 0);
  loop.advance(MouseTracker::kInterval * 10);
  EXPECT_EQ(readings, 10);
  mouse.stop();
  EXPECT_FALSE(mouse.running());
  loop.advance(1);
  EXPECT_EQ(readings, 10);
}

}  // namespace
}  // namespace KivoTest
