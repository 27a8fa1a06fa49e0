#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include "KivoApp/platform/InputActivity.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/support/model/ChildProcess.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/ScopedEnvironment.h"

// Xlib last: its macros break other headers.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace KivoApp {
namespace {

using KivoTest::ScopedEnvironment;
using namespace std::chrono_literals;

// A private Xvfb as $DISPLAY, and the server's own idle time asked on a connection of the test.
class IdleServer {
 public:
  IdleServer()
      : xvfb_(std::make_unique<KivoTest::ChildProcess>(std::vector<std::string>{
            "Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"})) {
    if (xvfb_->firstLine()) {
      display_.emplace("DISPLAY", ":" + *xvfb_->firstLine());
      connection_ = XOpenDisplay(nullptr);
    }
  }
  ~IdleServer() {
    if (connection_ != nullptr) {
      XCloseDisplay(connection_);
    }
  }
  IdleServer(const IdleServer&) = delete;
  IdleServer& operator=(const IdleServer&) = delete;

  bool running() const { return connection_ != nullptr; }

  double idleSeconds() const {
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(connection_, DefaultRootWindow(connection_), &info);
    return static_cast<double>(info.idle) / 1000;
  }

  // True once the server has had no input for half a second, within a deadline.
  bool becomesQuiet() const {
    return KivoTest::waitUntil(10s, [&] { return idleSeconds() >= 0.5; });
  }

  // True when `activity` answers what the server counts, give or take the round trips of a
  // loaded machine.
  bool agrees(InputActivity& activity) const {
    constexpr double kSlack = 0.1;
    const double before = idleSeconds();
    const double answered = activity.idleSeconds();
    const double after = idleSeconds();
    return before - kSlack <= answered && answered <= after + kSlack;
  }

  // Holds the server (it answers nothing) while `during` runs, then lets it go on.
  template <typename During>
  void frozenDuring(During during) {
    ::kill(xvfb_->pid(), SIGSTOP);
    during();
    ::kill(xvfb_->pid(), SIGCONT);
  }

  // Ends the server now.
  void stop() {
    XCloseDisplay(connection_);
    connection_ = nullptr;
    xvfb_.reset();
  }

 private:
  std::unique_ptr<KivoTest::ChildProcess> xvfb_;
  std::optional<ScopedEnvironment> display_;
  Display* connection_ = nullptr;
};

// The watch the application gives, played by the test: it keeps the descriptor and the
// callback, and reads() calls the callback when the descriptor can be read.
class PolledWatch {
 public:
  InputActivity::ReadableWatch watch() {
    return [this](int descriptor, std::function<void()> onReadable) {
      descriptor_ = descriptor;
      onReadable_ = std::move(onReadable);
      auto handle = std::make_shared<int>(descriptor);
      handle_ = handle;
      return handle;
    };
  }

  // True when the descriptor could be read (the callback then ran).
  bool reads() {
    pollfd socket{.fd = descriptor_, .events = POLLIN, .revents = 0};
    if (handle_.expired() || ::poll(&socket, 1, 0) <= 0) {
      return false;
    }
    onReadable_();
    return true;
  }

  bool watching() const { return !handle_.expired(); }

 private:
  int descriptor_ = -1;
  std::function<void()> onReadable_;
  std::weak_ptr<int> handle_;
};

// A test on a private Xvfb, skipped without one.
class InputActivityOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.running()) {
      GTEST_SKIP() << "Xvfb is not available";
    }
  }

  IdleServer server;
};

TEST(InputActivity, InvalidReportsReadAsAUserLongAway) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    double reported;
    double expected;
  } cases[] = {
      {0.0, 0.0},   {12.5, 12.5},     {4e6, 4e6},        {-1.0, 1e6},
      {-1e-9, 1e6}, {kInfinity, 1e6}, {-kInfinity, 1e6}, {std::nan(""), 1e6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InputActivity::validated(c.reported), c.expected) << c.reported;
  }
}

TEST(InputActivity, WithoutADisplayAnswersOneMillionEveryTime) {
  for (const std::optional<std::string>& display :
       {std::optional<std::string>{}, std::optional<std::string>{":9731"},
        std::optional<std::string>{""}}) {
    SCOPED_TRACE(display.value_or("(unset)"));
    ScopedEnvironment variable("DISPLAY", display);
    InputActivity activity;
    EXPECT_EQ(activity.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
    EXPECT_EQ(activity.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
  }
}

// An activity whose connection the test's watch watches.
struct WatchedActivity {
  WatchedActivity() { activity.watchConnectionWith(watch.watch()); }

  PolledWatch watch;
  InputActivity activity;
};

TEST(InputActivity, ReadsTheIdleTimeOfARunningXServer) {
  const KivoTest::ChildProcess xvfb(
      {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
  if (!xvfb.firstLine()) {
    GTEST_SKIP() << "Xvfb is not available";
  }
  ScopedEnvironment variable("DISPLAY", ":" + *xvfb.firstLine());
  InputActivity activity;
  const double first = activity.idleSeconds();
  EXPECT_GE(first, 0.0);
  EXPECT_LT(first, IdleTimeSource::kUnknownIdleSeconds) << "a fresh server had input moments ago";
  EXPECT_GE(activity.idleSeconds(), first) << "without input the idle time only grows";
}

TEST_F(InputActivityOnXvfb, FollowsTheServersIdleTimeThroughRepeatedInput) {
  InputActivity activity;
  // Each input must be seen, not only the first after a question to the server.
  for (const char* input : {"mousemove 10 10", "key a", "click 1", "mousemove 20 30"}) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(KivoTest::waitUntil(10s, [&] { return activity.idleSeconds() >= 0.5; }))
        << "without input the idle time grows";
    EXPECT_TRUE(server.agrees(activity));
    KivoTest::commandOutput(std::string("xdotool ") + input);
    EXPECT_TRUE(KivoTest::waitUntil(5s, [&] { return server.agrees(activity); }))
        << "after input it counts from the input, as the server does";
  }
}

TEST_F(InputActivityOnXvfb, NotifiesOnceOfInputAfterTheQuestion) {
  for (const char* input : {"mousemove 10 10", "key a", "click 1"}) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(server.becomesQuiet());
    WatchedActivity watched;
    auto& [watch, activity] = watched;
    activity.idleSeconds();
    int notified = 0;
    ASSERT_TRUE(activity.notifyOnInput([&] { ++notified; }));
    watch.reads();
    EXPECT_EQ(notified, 0) << "no input yet";
    KivoTest::commandOutput(std::string("xdotool ") + input);
    EXPECT_TRUE(KivoTest::waitUntil(5s, [&] {
      watch.reads();
      return notified == 1;
    }));
    EXPECT_LT(activity.idleSeconds(), 1.0) << "the next question finds the input";
    KivoTest::commandOutput("xdotool mousemove 30 30");
    KivoTest::waitUntil(1s, [&] { return watch.reads(); });
    EXPECT_EQ(notified, 1) << "once per callback, however much input follows";
  }
}

// Input wakes the main thread only while someone waits for it: the socket is watched from
// notifyOnInput() until the callback has run; otherwise the next question finds the input.
TEST_F(InputActivityOnXvfb, WatchesItsConnectionOnlyWhileACallbackWaits) {
  ASSERT_TRUE(server.becomesQuiet());
  WatchedActivity watched;
  auto& [watch, activity] = watched;
  EXPECT_GE(activity.idleSeconds(), 0.4);
  EXPECT_FALSE(watch.watching()) << "watched with no one waiting";
  KivoTest::commandOutput("xdotool mousemove 40 40");
  EXPECT_TRUE(KivoTest::waitUntil(5s, [&] { return activity.idleSeconds() < 1.0; }))
      << "asking found no input";
  EXPECT_FALSE(watch.watching());

  ASSERT_TRUE(server.becomesQuiet());
  activity.idleSeconds();
  int notified = 0;
  ASSERT_TRUE(activity.notifyOnInput([&] { ++notified; }));
  EXPECT_TRUE(watch.watching());
  KivoTest::commandOutput("xdotool mousemove 50 50");
  EXPECT_TRUE(KivoTest::waitUntil(5s, [&] {
    watch.reads();
    return notified == 1;
  }));
  EXPECT_FALSE(watch.watching()) << "still watched after the callback ran";
}

// Input costs the next question no round trip: the alarm's report carries the counter, and a
// question after it answers while the server is held, awake (the report read by the question)
// or resting (read when the watch found it).
TEST_F(InputActivityOnXvfb, AfterInputAQuestionWaitsForNoAnswerFromTheServer) {
  for (const bool resting : {false, true}) {
    SCOPED_TRACE(resting ? "a callback waits" : "awake");
    ASSERT_TRUE(server.becomesQuiet());
    WatchedActivity watched;
    auto& [watch, activity] = watched;
    ASSERT_GE(activity.idleSeconds(), 0.4);
    int notified = 0;
    if (resting) {
      ASSERT_TRUE(activity.notifyOnInput([&] { ++notified; }));
    }
    KivoTest::commandOutput("xdotool mousemove 20 20");
    ASSERT_TRUE(KivoTest::waitUntil(5s, [&] {
      watch.reads();
      return server.idleSeconds() < 0.5 && notified == (resting ? 1 : 0);
    }));
    std::future<double> answer;
    server.frozenDuring([&] {
      answer = std::async(std::launch::async, [&] { return activity.idleSeconds(); });
      EXPECT_EQ(answer.wait_for(2s), std::future_status::ready) << "waited for the server";
    });
    EXPECT_LT(answer.get(), 0.5) << "the input was not found";
  }
}

// A report of input leaves the alarm unarmed until the server is asked again: a callback set
// within that time arms it, so that the next input still calls back.
TEST_F(InputActivityOnXvfb, ACallbackSetSoonAfterInputHearsTheNextInput) {
  ASSERT_TRUE(server.becomesQuiet());
  WatchedActivity watched;
  auto& [watch, activity] = watched;
  ASSERT_GE(activity.idleSeconds(), 0.4);
  KivoTest::commandOutput("xdotool mousemove 10 10");
  ASSERT_TRUE(KivoTest::waitUntil(5s, [&] { return activity.idleSeconds() < 0.4; }))
      << "asking found no input";
  int notified = 0;
  ASSERT_TRUE(activity.notifyOnInput([&] { ++notified; }));
  watch.reads();
  EXPECT_EQ(notified, 0) << "the input already reported called back";
  KivoTest::commandOutput("xdotool mousemove 30 30");
  EXPECT_TRUE(KivoTest::waitUntil(5s, [&] {
    watch.reads();
    return notified == 1;
  })) << "the next input did not call back";
}

TEST_F(InputActivityOnXvfb, CannotNotifyWithoutAWatchOrADisplay) {
  InputActivity unwatched;
  EXPECT_FALSE(unwatched.notifyOnInput([] {}));
  ScopedEnvironment noDisplay("DISPLAY", "");
  PolledWatch watch;
  InputActivity displayless;
  displayless.watchConnectionWith(watch.watch());
  EXPECT_FALSE(displayless.notifyOnInput([] {}));
  EXPECT_FALSE(watch.watching());
}

TEST_F(InputActivityOnXvfb, AServerGoneWakesTheWaiterAndEndsTheWatch) {
  PolledWatch watch;
  KivoTest::LogRecorder recorder;
  InputActivity activity(recorder.log());
  activity.watchConnectionWith(watch.watch());
  activity.idleSeconds();
  bool notified = false;
  ASSERT_TRUE(activity.notifyOnInput([&] { notified = true; }));
  server.stop();
  EXPECT_TRUE(KivoTest::waitUntil(5s, [&] {
    watch.reads();
    return notified;
  }));
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(activity.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
}

TEST_F(InputActivityOnXvfb, AServerGoneAnswersOneMillionAndIsLoggedOnce) {
  KivoTest::LogRecorder recorder;
  InputActivity activity(recorder.log());
  ASSERT_LT(activity.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
  ASSERT_LT(activity.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
  server.stop();
  EXPECT_EQ(activity.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
  EXPECT_EQ(activity.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
  EXPECT_THAT(
      recorder.messages(),
      testing::ElementsAre("INFO X display connection lost: idle time reads as a user away"));
}

}  // namespace
}  // namespace KivoApp
