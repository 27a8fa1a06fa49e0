#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "KivoApp/platform/X11Pointer.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/platform/PrivateXServer.h"

// Xlib last: its macros break other headers.
#include <X11/Xlib.h>

namespace KivoApp {
namespace {

using Reading = PointerServer::Reading;

// The pointer on a private Xvfb, moved by a second client as a program warping it would.
class X11PointerTest : public KivoTest::OnPrivateXServer<X11Pointer> {
 protected:
  void warp(int toX, int toY) {
    XWarpPointer(other, 0, DefaultRootWindow(other), 0, 0, 0, 0, toX, toY);
    XSync(other, False);
  }

  std::optional<std::pair<int, int>> read(Reading reading) {
    const auto position = service->position(reading);
    if (!position) {
      return std::nullopt;
    }
    return std::pair(position->x, position->y);
  }
};

// A fresh reading answers now; an ahead reading gives the answer to the question the reading
// before it asked, once that has arrived, and never waits.
TEST_F(X11PointerTest, AnAheadReadingAnswersTheQuestionAskedBefore) {
  warp(10, 20);
  EXPECT_EQ(read(Reading::fresh), std::pair(10, 20));
  EXPECT_EQ(read(Reading::ahead), std::nullopt) << "nothing was asked ahead yet";
  EXPECT_EQ(read(Reading::fresh), std::pair(10, 20));  // the question ahead is answered before
  warp(30, 40);
  EXPECT_EQ(read(Reading::ahead), std::pair(10, 20));
  std::optional<std::pair<int, int>> next;
  EXPECT_TRUE(KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline,
                                  [&] { return (next = read(Reading::ahead)); }));
  EXPECT_EQ(next, std::pair(30, 40));
}

// A recent reading takes the answer to the question asked ahead, whether it has come yet or not,
// and asks the next one.
TEST_F(X11PointerTest, ARecentReadingTakesTheAnswerAskedAhead) {
  warp(10, 20);
  read(Reading::fresh);
  EXPECT_EQ(read(Reading::ahead), std::nullopt);  // asks ahead
  warp(30, 40);
  EXPECT_EQ(read(Reading::recent), std::pair(10, 20)) << "the answer asked ahead, waited for";
  EXPECT_TRUE(KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline, [&] {
    return read(Reading::recent) == std::pair(30, 40);
  })) << "the answers asked ahead never caught up";
  warp(50, 60);
  EXPECT_EQ(read(Reading::recent), std::pair(30, 40)) << "the answer asked ahead, already come";
}

// Motion is reported only while asked for, from the socket and, read along with a reply, from
// what the connection has queued.
TEST_F(X11PointerTest, ReportsMotionOnlyWhileAskedFor) {
  if (!service->reportsMotion()) {
    GTEST_SKIP() << "the server has no XInput2";
  }
  service->reportMotion(true);
  EXPECT_TRUE(service->reportingMotion());
  read(Reading::fresh);  // the selection is in place
  warp(5, 5);
  EXPECT_TRUE(KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline,
                                  [&] { return service->takeMotion(true); }));

  warp(6, 6);
  read(Reading::fresh);  // the motion arrives ahead of the reply
  EXPECT_TRUE(service->takeMotion(false));

  service->reportMotion(false);
  EXPECT_FALSE(service->reportingMotion());
  read(Reading::fresh);
  warp(7, 7);
  read(Reading::fresh);
  EXPECT_FALSE(service->takeMotion(false));
  EXPECT_FALSE(service->takeMotion(true));
}

}  // namespace
}  // namespace KivoApp
