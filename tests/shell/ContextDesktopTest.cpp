/*
 * Runs the context coordinator against a real X server and a real sound server, with test windows
 * and a silent player as the applications it has to recognise. Two clocks are involved: the
 * services change in real time, while the coordinator ticks on the virtual time of the pet's loop.
 * Each test therefore waits until the services report the wanted state before it starts ticking,
 * because the ticks themselves leave hardly any real time for a change to arrive. The commits are
 * then read from the log that services and coordinator share.
 */
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/platform/PulseAudioActivity.h"
#include "KivoApp/platform/X11Workspace.h"
#include "KivoApp/shell/core/ContextActivityCoordinator.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/TestWindow.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/support/behavior/ControllerWorld.h"
#include "tests/support/behavior/FakeIdleTimeSource.h"
#include "tests/support/behavior/ScriptedRandom.h"
#include "tests/support/model/LogRecorder.h"

namespace KivoApp {
namespace {

using KivoTest::DesktopProcess;
using KivoTest::TestDesktop;
using KivoTest::TestWindow;
using KivoTest::waitUntil;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// The limit in real time for a window or a sound to be noticed; the virtual ticks do not count
// towards it.
constexpr std::chrono::milliseconds kDeadline = std::chrono::seconds(10);
// Enough one-second ticks for audio to be sustained (2.5 s) and the context debounced (3 s).
constexpr int kTicksToCommit = 10;

// The path is a macro that the build has to define. A file that cannot be opened gives an empty
// text here, so the trouble would show later, when the behaviour is used.
std::string shippedBehavior() {
  std::ifstream file(KIVO_SHIPPED_BEHAVIOR);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The enter, loop and done clips of every session variant the shipped context section names.
std::vector<KivoTest::FixtureClip> variantClips() {
  // Six variants with three parts each give 18 clips, such as "guitarenter", "guitarloop" and
  // "guitardone". With all of them present, a session can start whichever variant is picked.
  std::vector<KivoTest::FixtureClip> clips;
  for (const char* variant :
       {"headphones", "guitar", "tvwatch", "popcorn", "paperwork", "laptop"}) {
    for (const char* part : {"enter", "loop", "done"}) {
      clips.push_back({.name = std::string(variant) + part, .seconds = 1});
    }
  }
  return clips;
}

// Reading /dev/zero gives samples of value zero without end, so a playback stream stays open and
// nothing is heard. Callers that expect sound to be reported thus depend on the stream and not on
// its loudness. The pointer lets a test do without a player or drop it midway.
std::unique_ptr<DesktopProcess> playSilence() {
  return std::make_unique<DesktopProcess>(
      std::vector<std::string>{"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100",
                               "--channels=2", "/dev/zero"},
      DesktopProcess::Options{});
}

// The shipped behaviour file's pet, its coordinator on virtual time and the real X11 and
// PulseAudio services of the test desktop; only the user's idle time is set by the test.
struct ContextWorld {
  // Members are built in the order of their declaration, so the log must come before the two
  // services that write to it, and those before the coordinator. The one X11 object serves as both
  // the workspace and the window list. The test desktop must be running before this is
  // constructed.
  ContextWorld()
      : world(variantClips(), shippedBehavior()),
        workspace(log.log(), 1.0),
        audio(log.log()),
        coordinator(ContextActivityCoordinator::create(
            world.petPointer(), {.loop = world.loop(), .random = random, .log = log.log()},
            {.workspace = workspace, .windows = workspace, .audio = audio, .idleTime = idle})) {}

  // Runs `count` one-second ticks and gives the coordinator's and services' lines.
  std::vector<std::string> tick(int count) {
    for (int i = 0; i < count; ++i) {
      world.loop().advance(ContextActivityCoordinator::kTickInterval);
    }
    // The first batch also holds what the services logged while they were being set up, which is
    // why callers look for a line among others instead of comparing the whole list.
    std::vector<std::string> lines = log.messages();
    log.clear();
    return lines;
  }

  KivoTest::ControllerWorld world;
  KivoTest::LogRecorder log;
  KivoTest::ScriptedRandom random;
  KivoTest::FakeIdleTimeSource idle;
  X11Workspace workspace;
  PulseAudioActivity audio;
  std::shared_ptr<ContextActivityCoordinator> coordinator;
};

class ContextDesktopTest : public testing::Test {
 protected:
  // One desktop serves all tests of this suite, so a test has to leave it usable for the next; the
  // test that stops the X server builds its own.
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<TestDesktop>(
        TestDesktop::Options{.compositor = false, .sessionBus = true, .sound = true});
  }
  static void TearDownTestSuite() { desktop_.reset(); }
  // A fatal failure in SetUp keeps the test body from running on a desktop that did not come up.
  void SetUp() override { ASSERT_TRUE(desktop_->ready()) << desktop_->failure(); }

  static std::unique_ptr<TestDesktop> desktop_;
};

std::unique_ptr<TestDesktop> ContextDesktopTest::desktop_;

TEST_F(ContextDesktopTest, FrontWindowsAndSoundGiveTheirCommits) {
  // The cases identify their windows by GTK application id, window class or KDE desktop file; for
  // the last kind the name appears in the commit without its ".desktop" ending. An idle time of
  // 1000 s turns the full-screen player with sound into a movie.
  const struct {
    const char* name;
    std::vector<TestWindow::Options> windows;  // the last one is in front
    bool sound;
    double idleSeconds;
    std::string committed;
  } cases[] = {
      {"coding",
       {{.gtkApplicationId = "code", .pid = 5001}},
       false,
       0,
       "context committed: coding (overlay=none, coding app front (code)) -> start session"},
      {"music in front",
       {{.gtkApplicationId = "org.gnome.Rhythmbox3", .pid = 5002}},
       true,
       0,
       "context committed: music (overlay=none, music app front + audio) -> start session"},
      {"coding with music beside it",
       {{.wmClass = "Rhythmbox", .pid = 5003}, {.kdeDesktopFile = "org.kde.kate.desktop"}},
       true,
       0,
       "context committed: coding (overlay=music, coding app front (org.kde.kate)) -> start "
       "session"},
      {"a browser with sound",
       {{.wmClass = "firefox", .pid = 5004}},
       true,
       0,
       "context committed: video (overlay=video, video app/browser front + sustained audio) -> "
       "start session"},
      {"a full-screen player and a user away",
       {{.gtkApplicationId = "mpv", .pid = 5005, .width = 1920, .height = 1080}},
       true,
       1000,
       "context committed: movie (overlay=video, fullscreen video app + sustained audio + user "
       "idle 1000s) -> start session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The windows belong to one pass of the loop, so they are gone before the next case opens its
    // own.
    std::vector<std::unique_ptr<TestWindow>> windows;
    for (const TestWindow::Options& options : c.windows) {
      windows.push_back(std::make_unique<TestWindow>(options));
      // Each window must be mapped before the next one is created, so that the last of the list
      // ends up in front.
      ASSERT_TRUE(windows.back()->id()) << "the test window did not map";
    }
    auto player = c.sound ? playSilence() : nullptr;
    ContextWorld context;
    // Both services must agree with the case before the first tick. A window without a process id
    // is expected to be reported as -1, which is what value_or supplies for the editor in the
    // third case.
    ASSERT_TRUE(waitUntil(kDeadline, [&] {
      return context.workspace.frontmostApplication().pid == c.windows.back().pid.value_or(-1) &&
             context.audio.isPlaying() == c.sound;
    }));
    context.idle.seconds = c.idleSeconds;
    context.coordinator->start();
    EXPECT_THAT(context.tick(kTicksToCommit), Contains("INFO " + c.committed));
    EXPECT_EQ(context.world.pet().activityState(), BehaviorEngine::ActivityState::activity);
  }
}

TEST_F(ContextDesktopTest, ARealTerminalIsATerminal) {
  DesktopProcess xterm({"xterm"}, {.log = desktop_->logFolder() / "xterm.log"});
  ContextWorld context;
  // Without a usable xterm on the machine the test is skipped, not failed, because then there is
  // nothing to recognise.
  if (!waitUntil(kDeadline,
                 [&] { return context.workspace.frontmostApplication().appId == "XTerm"; })) {
    GTEST_SKIP() << "no xterm window came up";
  }
  context.coordinator->start();
  EXPECT_THAT(
      context.tick(kTicksToCommit),
      Contains("INFO context committed: terminal (overlay=none, terminal app front (XTerm)) -> "
               "start session"));
}

TEST_F(ContextDesktopTest, ASoundServerRestartedMidRunIsPickedUpAgain) {
  auto front = std::make_unique<TestWindow>(
      TestWindow::Options{.gtkApplicationId = "org.gnome.Rhythmbox3", .pid = 5010});
  ASSERT_TRUE(front->id());
  auto player = playSilence();
  ContextWorld context;
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return context.audio.isPlaying(); }));
  context.coordinator->start();
  const std::string musicCommit =
      "INFO context committed: music (overlay=none, music app front + audio) -> start session";
  ASSERT_THAT(context.tick(kTicksToCommit), Contains(musicCommit));

  desktop_->killSoundServer();
  player.reset();
  // The service has to notice the loss before time moves on, otherwise the ticks could still see
  // the old stream as playing.
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !context.audio.isPlaying(); }));
  // Ticks go on while the server is gone: the session ends, the cooldown passes.
  const auto quiet = context.tick(30);
  EXPECT_THAT(quiet, Not(Contains(musicCommit)));
  EXPECT_THAT(quiet, Contains(HasSubstr("sound server not reachable")));

  ASSERT_TRUE(desktop_->startSoundServer());
  // The earlier player was dropped along with the old server, so the new server needs a stream of
  // its own.
  player = playSilence();
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return context.audio.isPlaying(); }));
  EXPECT_THAT(context.tick(kTicksToCommit), Contains(musicCommit));

  // The front window vanishes between two ticks: the next ones see nothing in front.
  front->kill();
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return context.workspace.frontmostApplication().appId != "org.gnome.Rhythmbox3";
  }));
  // No line is expected here; the ticks just have to run through with the window gone.
  context.tick(3);
}

TEST(ContextDesktopServerGone, AStoppedXServerEndsOnlyTheDetectorsView) {
  TestDesktop desktop({.compositor = false, .sessionBus = false, .sound = true});
  ASSERT_TRUE(desktop.ready()) << desktop.failure();
  TestWindow editor({.gtkApplicationId = "code", .pid = 5020});
  ASSERT_TRUE(editor.id());
  ContextWorld context;
  ASSERT_TRUE(
      waitUntil(kDeadline, [&] { return context.workspace.frontmostApplication().pid == 5020; }));
  context.coordinator->start();
  // Two ticks see the editor but stay below the three seconds of debounce, so nothing is committed
  // yet. Had the editor remained visible, the ten ticks after the stop would have been enough for
  // a commit.
  context.tick(2);
  desktop.stopXServer();
  const auto lines = context.tick(kTicksToCommit);
  // The loss is reported one time, although every following tick finds the connection gone.
  EXPECT_THAT(
      lines,
      Contains("INFO X display connection lost: context awareness sees no applications").Times(1));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("context committed"))));
  EXPECT_EQ(context.world.pet().activityState(), BehaviorEngine::ActivityState::none);
}

}  // namespace
}  // namespace KivoApp
