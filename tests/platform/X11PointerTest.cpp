#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <poll.h>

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

// A recent reading gives the answer to the question asked ahead, taken at once when it has come
// or waited for, or a fresh one when that question is old: after a warp, the position before it
// until the readings catch up, and then the new one.
TEST_F(X11PointerTest, RecentReadingsFollowTheWarpsOneAnswerBehindAtMost) {
  warp(10, 20);
  read(Reading::fresh);
  std::pair before(10, 20);
  for (const std::pair<int, int>& to : {std::pair(30, 40), std::pair(50, 60), std::pair(20, 10)}) {
    warp(to.first, to.second);
    std::optional<std::pair<int, int>> seen;
    EXPECT_TRUE(KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline,
                                    [&] {
                                      seen = read(Reading::recent);
                                      EXPECT_TRUE(seen == before || seen == to)
                                          << "an answer older than the last warp";
                                      return seen == to;
                                    }))
        << "the readings never caught up with the warp to " << to.first << ", " << to.second;
    before = to;
  }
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

// The socket a loop watches for motion stays quiet while the answers to the questions asked ahead
// arrive: a still pointer's readings wake nobody.
TEST_F(X11PointerTest, AnswersAskedAheadLeaveTheMotionSocketQuiet) {
  if (!service->reportsMotion()) {
    GTEST_SKIP() << "the server has no XInput2";
  }
  service->reportMotion(true);
  read(Reading::fresh);  // the selection is in place
  const auto socketReadable = [&] {
    pollfd watched{.fd = service->socket(), .events = POLLIN, .revents = 0};
    return poll(&watched, 1, 0) > 0;
  };
  for (const Reading reading : {Reading::ahead, Reading::recent}) {
    read(reading);        // asks the next question ahead
    XSync(other, False);  // answered, as the server answers in turn
    EXPECT_FALSE(socketReadable()) << "an answer nobody waits for made the socket readable";
    EXPECT_TRUE(KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline, [&] {
      return read(Reading::ahead).has_value();
    })) << "the answer asked ahead never came";
  }
  warp(8, 8);
  EXPECT_TRUE(KivoTest::waitUntil(KivoTest::PrivateXServer::kDeadline, socketReadable))
      << "motion no longer reaches the watched socket";
  EXPECT_TRUE(service->takeMotion(true));
}

}  // namespace
}  // namespace KivoApp
