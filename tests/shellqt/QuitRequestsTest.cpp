// Every system quit request reaches the one quit path: the three signals through the
// self-pipe, Qt's own quit request through the event filter; each signal is a request.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>

#include <gtest/gtest.h>

#include "KivoApp/shell/QuitRequests.h"

namespace KivoTest {
namespace {

constexpr qint64 kDeadlineMs = 10000;

// Lets the event loop deliver what is pending until `count` requests arrived or the deadline.
void processUntil(const int& requests, int count) {
  QElapsedTimer clock;
  clock.start();
  while (requests < count && clock.elapsed() < kDeadlineMs) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
}

class QuitSignal : public testing::TestWithParam<int> {};

TEST_P(QuitSignal, ReachesTheQuitPathOnTheGuiThread) {
  int requests = 0;
  KivoApp::QuitRequests quits([&] { ++requests; });
  ASSERT_EQ(std::raise(GetParam()), 0);
  EXPECT_EQ(requests, 0) << "the handler only writes to the pipe";
  processUntil(requests, 1);
  EXPECT_EQ(requests, 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(QuitRequests, TwoSignalsAreTwoRequests) {
  int requests = 0;
  KivoApp::QuitRequests quits([&] { ++requests; });
  std::raise(SIGTERM);
  std::raise(SIGINT);
  processUntil(requests, 2);
  EXPECT_EQ(requests, 2);
}

TEST(QuitRequests, QtsQuitRequestTakesTheQuitPathInsteadOfEndingTheLoop) {
  int requests = 0;
  KivoApp::QuitRequests quits([&] {
    ++requests;
    QCoreApplication::exit(0);  // what the application does once the farewell has played
  });
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QTimer::singleShot(kDeadlineMs, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(requests, 1);
}

}  // namespace
}  // namespace KivoTest
