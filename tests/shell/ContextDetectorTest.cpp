/*
 * Checks how the front app, sustained audio, window size and user idle time are turned into an
 * activity, an overlay, a confidence and a reason. The fixture owns four fakes that stand for the
 * desktop; a test sets them, builds a detector on them and passes its own time to sample(), so
 * nothing waits on a real clock. Audio counts once an unbroken run of samples has lasted long
 * enough, so a detector carries state from one call to the next and the order and times of the
 * samples matter.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "KivoApp/shell/core/ContextDetector.h"
#include "tests/support/behavior/FakeIdleTimeSource.h"
#include "tests/support/shell/FakeAudioActivity.h"
#include "tests/support/shell/FakeWindowListSource.h"
#include "tests/support/shell/FakeWorkspaceSource.h"

namespace KivoApp {
namespace {

using Clock = MainLoop::Clock;
using std::chrono::milliseconds;

// Ties the front app to its windows: the window fake is keyed by process id.
constexpr int32_t kFrontPid = 42;

// "code-and-video" is in both the video and coding lists, and "both" is in coding and terminal, so
// the results for these ids show which rule wins. Without the overlap the order of those rules
// would go untested.
ContextConfig lists() {
  ContextConfig config;
  config.music = {{"org.gnome.Rhythmbox3"}};
  config.video = {{"mpv", "code-and-video"}};
  config.browser = {{"firefox"}};
  config.office = {{"libreoffice-writer"}};
  config.coding = {{"code", "both", "code-and-video"}};
  config.terminal = {{"XTerm", "both"}};
  return config;
}

class ContextDetectorTest : public testing::Test {
 protected:
  KivoTest::FakeWorkspaceSource workspace;
  KivoTest::FakeWindowListSource windows;
  KivoTest::FakeAudioActivity audio;
  KivoTest::FakeIdleTimeSource idle;
  Clock::time_point now{std::chrono::hours(5)};

  // The detector reads the fixture's fakes live: tests change audio, windows or idle time after
  // this call and expect the next sample to see it. The fakes must therefore outlive the returned
  // detector.
  ContextDetector detector(const ContextConfig& config = lists()) {
    return ContextDetector(
        config, {.workspace = workspace, .windows = windows, .audio = audio, .idleTime = idle});
  }

  // Samples once a second with audio playing until it is sustained (2.5 s by default).
  ContextResult sustained(ContextDetector& subject) {
    audio.playing = true;
    ContextResult result;
    // The samples fall at 0, 1, 2 and 3 s, so the last is the first one past 2.5 s and its result
    // is returned. now ends one second after it, so a later sample(now) carries on the same run.
    for (int second = 0; second <= 3; ++second) {
      result = subject.sample(now);
      now += std::chrono::seconds(1);
    }
    return result;
  }
};

// A movie needs a video app or browser in front, a window covering the screen, sustained audio and
// more than 60 s of idle time. With 60 s exactly, or a smaller window, the result drops to video;
// without sustained audio neither applies and the later rules decide.
TEST_F(ContextDetectorTest, RulesInOrder) {
  const struct {
    const char* name;
    std::string front;
    bool sustainedAudio;
    bool musicRunning;
    bool fullScreen;
    double idleSeconds;
    ContextResult expected;
  } cases[] = {
      {"nothing",
       "",
       false,
       false,
       false,
       0,
       {SystemActivity::idle, MediaOverlay::none, 0.5, "no salient activity"}},
      {"movie",
       "mpv",
       true,
       false,
       true,
       75.9,
       {SystemActivity::movie, MediaOverlay::video, 0.95,
        "fullscreen video app + sustained audio + user idle 75s"}},
      {"browser movie",
       "firefox",
       true,
       false,
       true,
       61,
       {SystemActivity::movie, MediaOverlay::video, 0.95,
        "fullscreen video app + sustained audio + user idle 61s"}},
      {"idle exactly at the threshold is video",
       "mpv",
       true,
       false,
       true,
       60,
       {SystemActivity::video, MediaOverlay::video, 0.9,
        "video app/browser front + sustained audio"}},
      {"not full screen is video",
       "mpv",
       true,
       false,
       false,
       500,
       {SystemActivity::video, MediaOverlay::video, 0.9,
        "video app/browser front + sustained audio"}},
      {"video without sustained audio falls through",
       "mpv",
       false,
       false,
       true,
       500,
       {SystemActivity::idle, MediaOverlay::none, 0.5, "no salient activity"}},
      {"video and coding without audio is coding",
       "code-and-video",
       false,
       false,
       false,
       0,
       {SystemActivity::coding, MediaOverlay::none, 0.85, "coding app front (code-and-video)"}},
      {"video and coding with audio is video",
       "code-and-video",
       true,
       false,
       false,
       0,
       {SystemActivity::video, MediaOverlay::video, 0.9,
        "video app/browser front + sustained audio"}},
      {"terminal before coding",
       "both",
       false,
       false,
       false,
       0,
       {SystemActivity::terminal, MediaOverlay::none, 0.85, "terminal app front (both)"}},
      {"coding",
       "code",
       false,
       false,
       false,
       0,
       {SystemActivity::coding, MediaOverlay::none, 0.85, "coding app front (code)"}},
      {"coding with music beside it",
       "code",
       true,
       true,
       false,
       0,
       {SystemActivity::coding, MediaOverlay::music, 0.85, "coding app front (code)"}},
      {"coding, music running but silent",
       "code",
       false,
       true,
       false,
       0,
       {SystemActivity::coding, MediaOverlay::none, 0.85, "coding app front (code)"}},
      {"office with music beside it",
       "libreoffice-writer",
       true,
       true,
       false,
       0,
       {SystemActivity::office, MediaOverlay::music, 0.8, "office app front (libreoffice-writer)"}},
      {"music in front",
       "org.gnome.Rhythmbox3",
       true,
       true,
       false,
       0,
       {SystemActivity::music, MediaOverlay::none, 0.75, "music app front + audio"}},
      {"music running",
       "",
       true,
       true,
       false,
       0,
       {SystemActivity::music, MediaOverlay::none, 0.75, "music app running + audio"}},
      {"ids match exactly",
       "xterm",
       false,
       false,
       false,
       0,
       {SystemActivity::idle, MediaOverlay::none, 0.5, "no salient activity"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty id stands for no front app and gets pid -1, which matches no entry in the window
    // fake.
    workspace.front = {.appId = c.front, .pid = c.front.empty() ? -1 : kFrontPid};
    // "unlisted" is in none of the configured lists, so a running app by itself must not change
    // the result.
    workspace.running = {"unlisted"};
    if (c.musicRunning) {
      workspace.running.insert("org.gnome.Rhythmbox3");
    }
    windows.windows[kFrontPid] = {c.fullScreen ? WindowSize{1920, 1080} : WindowSize{800, 600}};
    // The idle time appears in the reason as whole seconds, cut and not rounded: 75.9 is expected
    // as "75s".
    idle.seconds = c.idleSeconds;
    // A new detector per case keeps one case's audio run out of the next. The fakes do carry over,
    // so audio.playing may still be true in a case without sustained audio; its single sample then
    // starts a run of 0 s, which is short of 2.5 s.
    ContextDetector subject = detector();
    ContextResult result = c.sustainedAudio ? sustained(subject) : subject.sample(now);
    EXPECT_EQ(result.primary, c.expected.primary);
    EXPECT_EQ(result.overlay, c.expected.overlay);
    EXPECT_EQ(result.confidence, c.expected.confidence);
    EXPECT_EQ(result.reason, c.expected.reason);
  }
}

TEST_F(ContextDetectorTest, AudioIsSustainedFromTheFirstSampleOfAnUnbrokenRun) {
  workspace.front = {.appId = "mpv", .pid = kFrontPid};
  ContextDetector subject = detector();
  // Offsets count from a fixed now, so they must be given in rising order to act as successive
  // samples.
  const auto primaryAt = [&](milliseconds offset, bool playing) {
    audio.playing = playing;
    return subject.sample(now + offset).primary;
  };
  // With 2.5 s to sustain, samples a second apart: the fourth one is the first sustained.
  EXPECT_EQ(primaryAt(milliseconds(0), true), SystemActivity::idle);
  EXPECT_EQ(primaryAt(milliseconds(1000), true), SystemActivity::idle);
  EXPECT_EQ(primaryAt(milliseconds(2000), true), SystemActivity::idle);
  EXPECT_EQ(primaryAt(milliseconds(2500), true), SystemActivity::video) << "exactly 2.5 s counts";
  // One silent sample ends the run; the next run counts from its own first sample.
  EXPECT_EQ(primaryAt(milliseconds(3000), false), SystemActivity::idle);
  EXPECT_EQ(primaryAt(milliseconds(4000), true), SystemActivity::idle);
  EXPECT_EQ(primaryAt(milliseconds(6400), true), SystemActivity::idle);
  // The new run began at 4000, so 6400 is 2400 ms in and still too short, while 6500 is exactly
  // 2500 ms in. Counting from the first run at 0 would have given video already at 4000.
  EXPECT_EQ(primaryAt(milliseconds(6500), true), SystemActivity::video);
}

TEST_F(ContextDetectorTest, ConfiguredThresholdsApply) {
  workspace.front = {.appId = "mpv", .pid = kFrontPid};
  windows.windows[kFrontPid] = {{1920, 1080}};
  ContextConfig config = lists();
  // With a limit of 0 the run length of 0 s at the first sample is enough, so this test needs no
  // series of samples.
  config.audioSustainSec = 0;  // sustained at the first sample
  config.movieIdleSec = 10;
  ContextDetector subject = detector(config);
  audio.playing = true;
  idle.seconds = 10.5;
  EXPECT_EQ(subject.sample(now).primary, SystemActivity::movie);
  // The idle limit is strict: 10.5 is over 10 and gives a movie, 10 is not and gives video.
  idle.seconds = 10;
  EXPECT_EQ(subject.sample(now).primary, SystemActivity::video);
}

TEST_F(ContextDetectorTest, WindowListAndIdleTimeAreReadOnlyForAVideoAppWithSustainedAudio) {
  ContextDetector subject = detector();
  workspace.front = {.appId = "code", .pid = kFrontPid};
  // Audio becomes sustained here, but the front app is a coding app, so neither source may be
  // read.
  sustained(subject);
  workspace.front = {.appId = "mpv", .pid = kFrontPid};
  audio.playing = false;
  // This sample covers the opposite half, a video app without audio. It also ends the earlier run,
  // so the next call to sustained() starts counting from zero.
  subject.sample(now);
  EXPECT_EQ(windows.windowQueries, 0);
  EXPECT_EQ(idle.queries, 0);
  sustained(subject);
  EXPECT_GT(windows.windowQueries, 0);
  EXPECT_EQ(idle.queries, 0) << "a window that does not cover the screen needs no idle time";
  windows.windows[kFrontPid] = {{1920, 1080}};
  // Audio is still playing and now is one second past the last sample, so the run goes on. The
  // window covers the screen at last, and this one sample accounts for the single idle query.
  subject.sample(now);
  EXPECT_EQ(idle.queries, 1);
}

TEST_F(ContextDetectorTest, AFullScreenWindowOfAnotherProcessIsNoMovie) {
  workspace.front = {.appId = "mpv", .pid = kFrontPid};
  windows.windows[kFrontPid + 1] = {{1920, 1080}};
  windows.windows[kFrontPid] = {{640, 480}};
  // Idle time and audio would both allow a movie, so the owner of the covering window is what
  // decides. The front process has just a 640x480 window, and the 1920x1080 one belongs to the
  // next pid.
  idle.seconds = 1000;
  ContextDetector subject = detector();
  EXPECT_EQ(sustained(subject).primary, SystemActivity::video);
}

}  // namespace
}  // namespace KivoApp
