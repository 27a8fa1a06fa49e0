/*
 * Checks which clip the animator picks for a state and active clip, and which frame it reports at
 * a given time. The fixture writes a small sprite set, loads it into a SpriteLibrary and starts an
 * animator at kStart. Tests feed changes in through update() and read clip, frame and mirror flag
 * back from output(). Both calls take the time as an argument, so nothing here waits on a clock.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/CatAnimator.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/SpriteSetFixture.h"

namespace KivoApp {
namespace {

using KivoTest::FixtureClip;

constexpr double kStart = 1000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Clips of every kind the animator tells apart.
class CatAnimatorTest : public ::testing::Test {
 protected:
  // Writes the manifest before the catalogue or the animator reads the set.
  static bool furnish(KivoTest::SpriteSetFixture& set) {
    // The clips differ in what decides their timing: loop8 repeats at its own rate, once10 spreads
    // ten frames over one second, unmetered gets no registered meta, and the rate of wildfps is
    // large enough to overflow a double once multiplied by a time.
    for (const FixtureClip& clip : std::vector<FixtureClip>{
             {.name = "stand_sit", .frames = 4},
             {.name = "sleepy", .frames = 2},
             {.name = "loop8", .frames = 8, .fps = 10},
             {.name = "once10", .frames = 10, .loop = false, .seconds = 1},
             {.name = "groom", .frames = 3},
             {.name = "single", .frames = 1},
             {.name = "unmetered", .frames = 5, .fps = 2, .qualityChecked = false},
             {.name = "wildfps", .frames = 5, .fps = 1e308}}) {
      set.addClip(clip);
    }
    // Only sleeping is mapped, so the other states fall back to the default idle clip, stand_sit.
    set.writeManifest(R"({"stateMap": {"sleeping": "sleepy"}})");
    return true;
  }

  KivoTest::LogRecorder recorder;
  KivoTest::SpriteSetFixture set;
  // Members initialise in declaration order, so this must stay after set and before sprites. The
  // value itself only gives the call a place to run.
  bool furnished = furnish(set);
  SpriteLibrary sprites{set.location(), recorder.log()};
  CatAnimator animator{sprites, kStart};
};

TEST_F(CatAnimatorTest, StartsWithTheDefaultIdleClipAtTheGivenTime) {
  // 0.25 s at ten frames a second is 2.5, floored to frame 2.
  EXPECT_EQ(animator.output(kStart + 0.25), (CatAnimator::Output{"stand_sit", 2, false}));
}

struct ClipChoiceCase {
  const char* label;
  PetState state;
  std::string active;
  // The expected name in the catalogue's spelling: asking for "Groom" reports "groom".
  std::string shown;
};

TEST_F(CatAnimatorTest, ChoosesTheActiveClipElseTheStateClip) {
  const std::vector<ClipChoiceCase> cases{
      {"no active clip: the state's", PetState::sleeping, "", "sleepy"},
      {"state without a mapped clip: default idle", PetState::busy, "", "stand_sit"},
      {"active clip", PetState::idle, "groom", "groom"},
      {"active clip in another case", PetState::idle, "Groom", "groom"},
      {"active clip not catalogued", PetState::sleeping, "dance", "sleepy"},
      {"active clip without meta or frames", PetState::idle, "nothing", "stand_sit"},
  };
  for (const auto& c : cases) {
    // A new animator for each case keeps the previous case's clip and start time out of the
    // result.
    CatAnimator fresh(sprites, kStart);
    fresh.update(c.state, Facing::left, c.active, false, kStart);
    EXPECT_EQ(fresh.output(kStart).action, c.shown) << c.label;
  }
}

TEST_F(CatAnimatorTest, RestartsAClipOnlyWhenTheTargetChanges) {
  animator.update(PetState::idle, Facing::center, "loop8", false, kStart);
  // "LOOP8" names the clip already playing, so its start stays at kStart and 0.7 s gives frame 7.
  // Counting from this call would give about 2.
  animator.update(PetState::idle, Facing::center, "LOOP8", true, kStart + 0.5);
  // Still counting from the first start; the new mirror flag counts at once.
  EXPECT_EQ(animator.output(kStart + 0.7), (CatAnimator::Output{"loop8", 7, true}));

  animator.update(PetState::idle, Facing::center, "groom", false, kStart + 1);
  animator.update(PetState::idle, Facing::center, "loop8", false, kStart + 2);
  // Going to groom and back is a real change, so loop8 counts from kStart + 2: 0.35 s gives
  // floor(3.5) = 3. From its first start it would be 23 mod 8 = 7.
  EXPECT_EQ(animator.output(kStart + 2.35).index, 3);
}

struct FrameCase {
  const char* clip;
  // Seconds after kStart, negative for a time before the clip started.
  double elapsed;
  int64_t index;
};

TEST_F(CatAnimatorTest, FrameFollowsTheClipsTiming) {
  const std::vector<FrameCase> cases{
      {"loop8", 1.25, 4},     // floor(12.5) = 12, 12 mod 8
      {"loop8", -0.05, 7},    // before the start: still within the frames
      {"loop8", -1.25, 3},    // k = -13
      {"once10", 0.55, 5},    // evenly over its one second
      {"once10", 1.0, 9},     // then the last frame holds
      {"once10", 50.0, 9},    //
      {"once10", -0.25, -3},  // negative, wrapped by the catalogue
      {"single", 3.7, 0},     // one frame
  };
  for (const auto& c : cases) {
    CatAnimator fresh(sprites, kStart);
    fresh.update(PetState::idle, Facing::center, c.clip, false, kStart);
    // Looping clips wrap into range even before the start: -0.05 s gives floor(-0.5) = -1, which
    // becomes 7 of 8. A one-shot clip is capped at its last frame but not raised to 0, so -0.25 s
    // gives floor(-2.5) = -3.
    EXPECT_EQ(fresh.output(kStart + c.elapsed).index, c.index) << c.clip << " at " << c.elapsed;
  }
}

TEST_F(CatAnimatorTest, UnregisteredClipsLoopAtTenFramesPerSecond) {
  // A clip with frames but no registered meta is not a valid active clip; it still plays when
  // it is the default idle clip.
  set.writeManifest(R"({"defaultIdle": "unmetered"})");
  // A second library is needed because the fixture's own was loaded with the earlier manifest.
  SpriteLibrary other(set.location(), recorder.log());
  CatAnimator fresh(other, kStart);
  // The clip's own rate of 2 is not used: at 0.45 s it would still be on frame 0, while ten a
  // second gives 4. At 0.55 s frame 5 wraps to 0 of 5.
  EXPECT_EQ(fresh.output(kStart + 0.45), (CatAnimator::Output{"unmetered", 4, false}));
  EXPECT_EQ(fresh.output(kStart + 0.55).index, 0);
}

TEST_F(CatAnimatorTest, NonFiniteTimesAndRatesGiveFrameZero) {
  const std::vector<std::pair<const char*, double>> cases{
      {"loop8", kNaN}, {"loop8", kInf},  {"loop8", -kInf},   {"once10", kNaN},
      {"wildfps", 10}, {"loop8", 1e300}, {"once10", -1e300},
  };
  for (const auto& [clip, time] : cases) {
    CatAnimator fresh(sprites, kStart);
    fresh.update(PetState::idle, Facing::center, clip, false, kStart);
    // These times are absolute, not offsets from kStart. For wildfps, 10 means 990 s before the
    // start, and -990 times 1e308 overflows to infinity.
    const int64_t index = fresh.output(time).index;
    const int64_t frames = static_cast<int64_t>(sprites.frameCount(clip));
    if (!std::isfinite(time) || std::string(clip) == "wildfps") {
      EXPECT_EQ(index, 0) << clip << " at " << time;
    } else {
      // At 1e300 the frame number is finite but far beyond 64 bits, so only the range is checked.
      // The absolute value allows for once10, which may be negative before its start.
      EXPECT_LT(std::abs(index), frames) << clip << " at " << time;
    }
  }
}

}  // namespace
}  // namespace KivoApp
