/*
 * Checks that PulseAudioActivity reports whether the default sink is playing, through a change of
 * default sink, a lost and restarted server, and no server at all. Sound comes from pacat
 * processes that play as long as their handle lives, and pactl changes the sinks. The activity
 * learns of changes in its own time, so the tests poll with waitUntil() up to kDeadline.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/platform/PulseAudioActivity.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/ScopedEnvironment.h"

namespace KivoApp {
namespace {

using KivoTest::DesktopProcess;
using KivoTest::TestDesktop;
using KivoTest::waitUntil;
using testing::ElementsAre;

constexpr std::chrono::milliseconds kDeadline = std::chrono::seconds(10);

// Endless silence played to `sink` (the default sink when empty) until the object goes away.
std::unique_ptr<DesktopProcess> playSilence(const std::string& sink = "") {
  std::vector<std::string> arguments{"pacat",          "--playback",   "--raw",
                                     "--format=s16le", "--rate=44100", "--channels=2"};
  if (!sink.empty()) {
    arguments.push_back("--device=" + sink);
  }
  // The file has no end, so the stream lasts until the process is stopped. Zero samples are
  // silence, yet the sink counts as running while they play.
  arguments.emplace_back("/dev/zero");
  return std::make_unique<DesktopProcess>(arguments, DesktopProcess::Options{});
}

// Runs pactl with `arguments` and waits for it to end; true when it ended with status 0.
bool pactl(const std::vector<std::string>& arguments) {
  // The last word fills $0 of the script, so "$@" holds just the appended arguments:
  // {"set-default-sink", "second"} runs pactl set-default-sink second. The ok goes to the ready
  // pipe on descriptor 3, apart from pactl's own output, and is written on success only.
  std::vector<std::string> command{"sh", "-c", "pactl \"$@\" && echo ok >&3", "pactl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  DesktopProcess process(command, {.log = {}, .readyPipe = true, .environment = {}});
  return process.readLine(kDeadline) == "ok";
}

class PulseAudioActivityTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(desktop.ready()) << desktop.failure(); }

  TestDesktop desktop{{.compositor = false, .sessionBus = false, .sound = true}};
  KivoTest::LogRecorder log;
};

TEST_F(PulseAudioActivityTest, PlayingFollowsTheDefaultSinkRunning) {
  PulseAudioActivity audio(log.log());
  // Without this wait the next check could pass merely because the activity is not connected yet.
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return audio.defaultOutputDevice().has_value(); }));
  EXPECT_FALSE(audio.isPlaying());
  auto player = playSilence();
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return audio.isPlaying(); }));
  player.reset();
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !audio.isPlaying(); }));
}

TEST_F(PulseAudioActivityTest, AChangedDefaultSinkIsFollowed) {
  PulseAudioActivity audio(log.log());
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return audio.defaultOutputDevice().has_value(); }));
  const auto first = audio.defaultOutputDevice();
  ASSERT_TRUE(pactl({"load-module", "module-null-sink", "sink_name=second"}));
  ASSERT_TRUE(pactl({"set-default-sink", "second"}));
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return audio.defaultOutputDevice() != first; }));
  auto toFirst = playSilence(TestDesktop::kNullSink);
  auto toSecond = playSilence("second");
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return audio.isPlaying(); }));
  // The first sink still plays, so the answer turns false only if the activity has moved to the
  // second one.
  toSecond.reset();
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !audio.isPlaying(); }))
      << "sound on a sink that is not the default is not heard";
}

TEST_F(PulseAudioActivityTest, AServerThatGoesAwayReadsAsSilentAndIsReconnected) {
  PulseAudioActivity audio(log.log());
  auto player = playSilence();
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return audio.isPlaying(); }));
  EXPECT_EQ(audio.connections(), 1U);

  desktop.killSoundServer();
  // A missing default device is the sign that the loss was noticed; isPlaying() alone would also
  // be false for an idle sink.
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !audio.defaultOutputDevice(); }));
  EXPECT_FALSE(audio.isPlaying());
  ASSERT_TRUE(desktop.startSoundServer());
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return audio.connections() == 2; }));
  // The old player's stream ended with the killed server, so a new one is needed.
  player = playSilence();
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return audio.isPlaying(); }));
  // One message for the whole outage: neither the first connection nor the return of the server
  // logs anything.
  EXPECT_THAT(log.messages(), ElementsAre("INFO sound server not reachable: audio reads as not "
                                          "playing until it is back"));
}

TEST(PulseAudioActivityNoServer, WithoutAServerNothingPlays) {
  KivoTest::ScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/kivo/pulse");
  KivoTest::LogRecorder log;
  PulseAudioActivity audio(log.log());
  // The message shows that connecting was tried and failed, so the answers below are not just
  // those of an activity that has yet to try.
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return !log.messages().empty(); }));
  EXPECT_FALSE(audio.isPlaying());
  EXPECT_FALSE(audio.defaultOutputDevice());
}

}  // namespace
}  // namespace KivoApp
