// "--capture": the 300 frame files, their lines and the exit status.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KivoApp/shell/core/FrameCapture.h"
#include "KivoApp/shell/core/KivoMain.h"
#include "tests/shell/ProgramRun.h"
#include "tests/shell/RenderedImage.h"
#include "tests/shell/ShippedSprites.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/ScopedUmask.h"
#include "tests/support/model/SpriteSetFixture.h"
#include "tests/support/model/TempFolder.h"

namespace {

namespace fs = std::filesystem;
namespace FrameCapture = KivoApp::FrameCapture;
using KivoApp::OfflineMode;
using KivoApp::RgbaImage;
using KivoTest::fileBytes;
using KivoTest::Pixel;
using KivoTest::ProgramRun;
using KivoTest::readRendered;
using KivoTest::solidImage;

// Runs the capture inside the test process, with string streams in place of the standard ones, and
// returns the exit status with both texts. isDefault is passed on unchanged; the test of the
// default folder is the one that sets it.
ProgramRun capture(const fs::path& folder, KivoApp::SpriteLibrary& sprites,
                   bool isDefault = false) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = KivoApp::KivoMain::captureFrames(
      {OfflineMode::Kind::capture, folder, isDefault}, sprites, out, err);
  return {status, out.str(), err.str()};
}

fs::path framePath(const fs::path& folder, int frame) {
  return folder / FrameCapture::fileName(frame);
}

// The iterator gives entries in no fixed order, so they go into a set that can be compared as a
// whole. Folders are listed like files, which the test with blocked frames relies on. A missing
// folder throws and so fails the test.
std::set<std::string> fileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::set<std::string> allFrameNames() {
  std::set<std::string> names;
  for (int frame = 0; frame < FrameCapture::kFrames; ++frame) {
    names.insert(FrameCapture::fileName(frame));
  }
  return names;
}

// The idle clip loops three solid frames at 10 per second; "happy1" and "groom" have one each.
// The other clips of the script are missing, so their keyframes show the state's clip.
class CaptureMode : public testing::Test {
 protected:
  // This body runs after every member is built, so the library exists before its first clip does.
  // The tests therefore depend on the library reading the sprite folder later than its own
  // construction.
  CaptureMode() {
    sprites.addClip({.name = "stand_sit", .frames = 0, .fps = 10});
    for (int i = 0; i < 3; ++i) {
      // The red values are 40, 90 and 140, so a wrong index gives a different picture. The name
      // has room for one digit after "frame_00", which is enough for indices 0 to 9.
      sprites.writeFrame("stand_sit", "frame_00" + std::to_string(i) + ".png",
                         solidImage(108, 270, {static_cast<uint8_t>(40 + 50 * i), 0, 0, 255}));
    }
    sprites.addClip({.name = "happy1", .frames = 0});
    sprites.writeFrame("happy1", "frame_000.png", solidImage(54, 270, {0, 200, 0, 255}));
    sprites.addClip({.name = "groom", .frames = 0});
    sprites.writeFrame("groom", "frame_000.png", solidImage(54, 270, {0, 0, 200, 255}));
  }

  // The written file shows frame `index` of `clip`.
  void expectShows(int frame, const std::string& clip, int index) {
    // The expected image comes from FrameCapture::draw, so this checks which sprite frame was
    // chosen and that it survives writing and reading, not how it is drawn. Comparing inside
    // EXPECT_TRUE keeps pixel data out of the failure message.
    EXPECT_TRUE(readRendered(framePath(folder, frame)) == FrameCapture::draw(library, clip, index))
        << FrameCapture::fileName(frame) << " should show " << clip << " frame " << index;
  }

  // The order of these members matters: the library is built from the sprite fixture and the
  // recorder, and the folder path from the output folder, so each must come after what it uses.
  KivoTest::SpriteSetFixture sprites;
  KivoTest::LogRecorder recorder;
  KivoApp::SpriteLibrary library{sprites.location(), recorder.log()};
  KivoTest::TempFolder output;
  // Neither "nested" nor "frames" exists at first, so a successful run has to create the parent
  // folder as well.
  fs::path folder = output.path() / "nested" / "frames";
};

TEST_F(CaptureMode, ThreeHundredFramesFollowTheScriptOnASyntheticClock) {
  const ProgramRun run = capture(folder, library);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "captured 300 frames to " + folder.string() + "\n");
  EXPECT_EQ(run.err, "");
  // Comparing the full sets catches a missing frame as well as a leftover temporary file.
  EXPECT_EQ(fileNames(folder), allFrameNames());
  // The idle clip runs from the clock's start at 1000, whatever the machine's uptime. Back to
  // idle at 4.8 s it restarts, and as every later clip of the script is missing, it runs on to
  // the end: frame 299 is 155 / 30 s later, 51 frames at 10 per second.
  const struct {
    // At 30 captured frames and 10 sprite frames per second, capture frame 4 is 4 / 30 s in, which
    // is sprite frame 1.33, so index 1. Frame 10 gives 3.33, which wraps round to index 0. The
    // samples of the idle clip keep away from multiples of 3, where the time falls exactly on a
    // change of sprite frame and rounding could decide.
    int frame;
    const char* clip;
    int index;
  } shown[] = {
      {1, "stand_sit", 0},   {4, "stand_sit", 1},  {7, "stand_sit", 2},   {10, "stand_sit", 0},
      {13, "stand_sit", 1},  {29, "stand_sit", 0}, {30, "happy1", 0},     {59, "happy1", 0},
      {75, "groom", 0},      {143, "groom", 0},    {145, "stand_sit", 0}, {157, "stand_sit", 1},
      {299, "stand_sit", 0},
  };
  for (const auto& c : shown) {
    expectShows(c.frame, c.clip, c.index);
  }
}

TEST_F(CaptureMode, ARerunWritesTheSameFiles) {
  const fs::path again = output.path() / "again";
  ASSERT_EQ(capture(folder, library).status, 0);
  ASSERT_EQ(capture(again, library).status, 0);
  for (int frame = 0; frame < FrameCapture::kFrames; ++frame) {
    // A fatal assertion ends the test at the first differing frame, instead of printing file bytes
    // for up to 300 of them.
    ASSERT_EQ(fileBytes(framePath(again, frame)), fileBytes(framePath(folder, frame)))
        << FrameCapture::fileName(frame);
  }
}

TEST_F(CaptureMode, EveryFileThatCannotBeWrittenIsReportedAndFailsTheRun) {
  // A folder under a frame's name cannot be replaced by a file, not even by the superuser, so
  // these two writes fail on any account.
  fs::create_directories(framePath(folder, 7));
  fs::create_directories(framePath(folder, 100));
  const ProgramRun run = capture(folder, library);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "") << "no claim that all 300 were written";
  const std::string reason = ": " + std::system_category().message(EISDIR) + "\n";
  // The two lines must come in frame order, which also shows that the run goes on after its first
  // failure.
  EXPECT_EQ(run.err, "cannot write " + framePath(folder, 7).string() + reason + "cannot write " +
                         framePath(folder, 100).string() + reason);
  // The two blocking folders count among the 300 names, so equality also means that no temporary
  // file of a failed write remains.
  EXPECT_EQ(fileNames(folder), allFrameNames()) << "every other file is written";
  EXPECT_TRUE(fs::is_directory(framePath(folder, 7)));
}

TEST_F(CaptureMode, APlantedLinkAmongTheFramesIsReplacedNeverFollowed) {
  KivoTest::TempFolder elsewhere;
  const fs::path victim = elsewhere.write("victim", "precious");
  fs::create_directories(folder);
  // Writing through this link would overwrite the victim in the other folder. Both ends are
  // checked below: the frame is no longer a link and the victim keeps its text.
  fs::create_symlink(victim, framePath(folder, 0));
  ASSERT_EQ(capture(folder, library).status, 0);
  EXPECT_FALSE(fs::is_symlink(framePath(folder, 0)));
  EXPECT_EQ(fileBytes(victim), "precious");
}

TEST_F(CaptureMode, TheDefaultFolderMustBeThisUsersOwnDirectory) {
  const fs::path ownFolder = output.makeFolder("own");
  // Each case plants something at its own path before the run. The link case points to a folder
  // that this user does own, so accepting it would mean that the link's target had been judged
  // instead of the link.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
    bool accepted;
  } cases[] = {
      {"Missing", [](const fs::path&) {}, true},
      {"Own", [](const fs::path& at) { fs::create_directory(at); }, true},
      {"LinkToOwnFolder", [&](const fs::path& at) { fs::create_directory_symlink(ownFolder, at); },
       false},
      {"File", [](const fs::path& at) { std::ofstream(at) << "x"; }, false},
      {"AnotherUsers",
       [](const fs::path& at) {
         fs::create_directory(at);
         // Only the superuser can give a folder away; elsewhere the case checks nothing new.
         if (::geteuid() == 0) {
           EXPECT_EQ(::chown(at.c_str(), 65534, 65534), 0);
         }
       },
       ::geteuid() != 0},
  };
  // With this mask a plain creation would give 0755 for a folder and 0644 for a file. The stricter
  // modes expected at the end must therefore come from the program and not from the machine's own
  // mask.
  const KivoTest::ScopedUmask mask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = output.path() / (std::string("cap_") + c.name);
    c.plant(at);
    const ProgramRun run = capture(at, library, true);
    if (c.accepted) {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "cannot use " + at.string() + ": it is not a directory of this user's own\n");
    EXPECT_TRUE(fileNames(ownFolder).empty()) << "nothing is written through the link";
  }
  // The "Missing" folder is the one looked at because the program created it itself; the "Own"
  // folder gets its mode from the test.
  struct stat created {};
  ASSERT_EQ(::stat((output.path() / "cap_Missing").c_str(), &created), 0);
  EXPECT_EQ(created.st_mode & 0777, 0700u);
  EXPECT_EQ(KivoTest::permissionsOf(framePath(output.path() / "cap_Missing", 0).c_str()), 0600u)
      << "the frames in the shared /tmp are the user's alone";
}

TEST(CaptureShipped, TheShippedSetIsCapturedOnItsStage) {
  KivoTest::LogRecorder recorder;
  KivoApp::SpriteLibrary library(KivoTest::ShippedSprites::location(), recorder.log());
  KivoTest::TempFolder output;
  const ProgramRun run = capture(output.path(), library);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "captured 300 frames to " + output.path().string() + "\n");
  // The expected size is derived from the library's stage, so shipping clips of another size does
  // not break the test. Each dimension gets 60 pixels in addition to the stage.
  const auto stage = library.stageSize();
  const RgbaImage first = readRendered(framePath(output.path(), 0));
  EXPECT_EQ(first.width, static_cast<int>(stage.width) + 60);
  EXPECT_EQ(first.height, static_cast<int>(stage.height) + 60);
  const Pixel background{41, 41, 46, 255};
  for (const auto& [x, y] : {std::pair{0, 0}, {first.width - 1, first.height - 1}, {10, 100}}) {
    EXPECT_EQ(KivoTest::pixelAt(first, x, y), background) << x << ", " << y;
  }
  int drawn = 0;
  // Pixels are four bytes each, red first and blue third. A pixel counts as drawn when its red or
  // its blue differs from the background, and the comparison adds 0 or 1.
  for (std::size_t i = 0; i < first.pixels.size(); i += 4) {
    drawn += first.pixels[i] != 41 || first.pixels[i + 2] != 46;
  }
  EXPECT_GT(drawn, 1000) << "the idle cat stands on the stage";
  // Frame 45 is 1.5 s in, halfway through the second in which happy1 is shown.
  EXPECT_TRUE(fileBytes(framePath(output.path(), 45)) != fileBytes(framePath(output.path(), 0)))
      << "happy1 plays from 1 s";
}

}  // namespace
