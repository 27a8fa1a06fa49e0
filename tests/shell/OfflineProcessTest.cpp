// The render modes as a process, the way the program entry runs them: no display needed, the
// sprite set found beside the executable, the lines and the exit statuses.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/shell/core/RenderCanvas.h"
#include "KivoApp/shell/core/SpriteContactSheet.h"
#include "tests/shell/ProgramRun.h"
#include "tests/shell/RenderedImage.h"
#include "tests/support/model/ScopedEnvironment.h"
#include "tests/support/model/ScopedUmask.h"
#include "tests/support/model/SpriteSetFixture.h"
#include "tests/support/model/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using KivoTest::ProgramRun;
using KivoTest::ScopedEnvironment;

// The test program placed beside a small sprite set, where it looks for one as the
// application does.
class OfflineProcess : public testing::Test {
 protected:
  // The program looks for sprites beside its own executable, so it needs a real name in the
  // fixture's folder; a symbolic link could resolve back to the build folder. A hard link avoids
  // copying but fails across file systems, and then the copy takes over.
  OfflineProcess() {
    sprites.addClip({.name = "groom", .frames = 0});
    sprites.writeFrame("groom", "frame_000.png", KivoTest::solidImage(20, 40, kGroom));
    std::error_code linked;
    fs::create_hard_link(KIVO_OFFLINE_TOOL, program, linked);
    if (linked) {
      fs::copy_file(KIVO_OFFLINE_TOOL, program);
    }
  }

  // Puts the program's path first, as argument 0, so the tests list only what a user would type
  // after it.
  ProgramRun run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return KivoTest::runProgram(argv);
  }

  static constexpr KivoTest::Pixel kGroom{10, 120, 250, 255};
  KivoTest::SpriteSetFixture sprites;
  // Order matters among these members: this path needs the sprite set above it, and the log
  // setting further down needs the output folder.
  fs::path program = sprites.location().bundleFolder / "kivo-offline";
  KivoTest::TempFolder output;
  // No display of any kind, and the log kept out of /tmp.
  ScopedEnvironment display{"DISPLAY", std::nullopt};
  // These change the test's own environment, which runProgram hands on to the child, and are
  // restored when the fixture goes away.
  ScopedEnvironment wayland{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnvironment platform{"QT_QPA_PLATFORM", std::nullopt};
  ScopedEnvironment logFile{"KIVO_LOG_FILE", (output.path() / "kivo.log").string()};
};

TEST_F(OfflineProcess, RenderWritesTheSheetWithoutADisplay) {
  const fs::path sheet = output.path() / "sheet.png";
  const ProgramRun result = run({"--render", sheet.string(), "--capture"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "wrote " + sheet.string() + " (1270x220)\n");
  EXPECT_THAT(result.err, testing::HasSubstr("registered 1 quality-checked actions"))
      << "the catalogue logs as usual";
  // The 20 by 40 frame is drawn five times larger, 100 by 200, with 10 rows free above and below:
  // 10 + 200 + 10 = 220.
  auto expected =
      KivoApp::RenderCanvas::filled(1270, 220, KivoApp::SpriteContactSheet::kBackground);
  // A single pixel stretched to the same rectangle gives the same picture, because the sprite has
  // one colour throughout.
  KivoApp::RenderCanvas::draw(expected, KivoTest::solidImage(1, 1, kGroom),
                              {.x = 60, .y = 10, .width = 100, .height = 200});
  EXPECT_TRUE(KivoTest::readRendered(sheet) == expected);
  EXPECT_FALSE(fs::exists("--capture")) << "--render wins; its path is the next argument";
}

// The set holds none of the clips the script names, such as happy1, and the capture must still
// write every frame. Numbering starts at 0, so f_0299.png is the last of 300. The output folder
// does not exist beforehand; the program creates it.
TEST_F(OfflineProcess, CaptureWritesThreeHundredFramesWithoutADisplay) {
  const fs::path frames = output.path() / "frames";
  const ProgramRun result = run({"--capture", frames.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "captured 300 frames to " + frames.string() + "\n");
  EXPECT_TRUE(fs::exists(frames / "f_0299.png"));
}

// The expected modes are 0666 without the umask's bits: 022 leaves 0644, 002 leaves 0664 and 077
// leaves 0600.
TEST_F(OfflineProcess, PicturesAtANamedPathGetTheModeTheUmaskLeaves) {
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
  const fs::path sheet = output.path() / "sheet.png";
  const fs::path frames = output.path() / "frames";
  {
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // mode is set to 0600, which differs from the 0644 the first case expects.
    std::ofstream(sheet) << "an older sheet";  // a replaced file does not keep its mode
    fs::permissions(sheet, fs::perms::owner_read | fs::perms::owner_write);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    // The child inherits this mask. Later rounds write over the pictures of the round before, so
    // they test replaced files as well as new ones.
    const KivoTest::ScopedUmask mask(c.umask);
    ASSERT_EQ(run({"--render", sheet.string()}).status, 0);
    ASSERT_EQ(run({"--capture", frames.string()}).status, 0);
    EXPECT_EQ(KivoTest::permissionsOf(sheet.c_str()), c.mode);
    for (const char* frame : {"f_0000.png", "f_0299.png"}) {
      EXPECT_EQ(KivoTest::permissionsOf((frames / frame).c_str()), c.mode) << frame;
    }
  }
}

// Status 1 means the pictures could not be written. A missing parent folder is such a failure for
// --render, which does not create it. Standard output stays empty in each case, so a script can
// take a line there as success.
TEST_F(OfflineProcess, ExitStatusesTellWhatHappened) {
  const fs::path folderInTheWay = output.makeFolder("taken");
  // A folder with a frame's name blocks that one frame, so the capture fails partway and not at
  // its start.
  fs::create_directories(folderInTheWay / "f_0042.png");
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"--render", (output.path() / "missing" / "sheet.png").string()}, 1},
      {{"--capture", folderInTheWay.string()}, 1},
      {{}, 3},  // application mode: the test program's own status, nothing rendered
      {{"--verbose", "render"}, 3},
  };
  for (const auto& c : cases) {
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.arguments);
    EXPECT_EQ(result.out, "") << testing::PrintToString(c.arguments);
  }
}

}  // namespace
