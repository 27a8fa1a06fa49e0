// "--render": the contact sheet file, its lines and its exit status.
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/shell/core/KivoMain.h"
#include "KivoApp/shell/core/RenderCanvas.h"
#include "KivoApp/shell/core/SpriteContactSheet.h"
#include "tests/shell/ProgramRun.h"
#include "tests/shell/RenderedImage.h"
#include "tests/shell/ShippedSprites.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/ScopedUmask.h"
#include "tests/support/model/SpriteSetFixture.h"
#include "tests/support/model/TempFolder.h"

namespace {

namespace fs = std::filesystem;
namespace Sheet = KivoApp::SpriteContactSheet;
using KivoApp::OfflineMode;
using KivoApp::RgbaImage;
using KivoTest::fileBytes;
using KivoTest::Pixel;
using KivoTest::pixelAt;
using KivoTest::ProgramRun;
using KivoTest::readRendered;
using KivoTest::solidImage;

// The colour as bytes in the written file. It is spelled out here apart from Sheet::kBackground,
// so changing the sheet's colour makes these tests fail.
constexpr Pixel kBackground{217, 51, 217, 255};

// Renders inside the test process to a path treated as named by the user, since isDefault is
// false. The permission test calls renderSheet itself because it needs both values.
ProgramRun renderTo(const fs::path& path, KivoApp::SpriteLibrary& sprites) {
  std::ostringstream out;
  std::ostringstream err;
  const int status =
      KivoApp::KivoMain::renderSheet({OfflineMode::Kind::render, path, false}, sprites, out, err);
  return {status, out.str(), err.str()};
}

std::string systemMessage(int code) {
  return std::system_category().message(code);
}

// Paints the columns from left up to but not including left + width, and the rows likewise.
// Nothing is clipped, so the block must lie within the image or the copy writes outside its
// pixels.
void fillBlock(RgbaImage& image, int left, int top, int width, int height, Pixel pixel) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      std::copy(pixel.begin(), pixel.end(), image.pixels.begin() + image.offset(x, y));
    }
  }
}

class ContactSheetMode : public testing::Test {
 protected:
  // The library is built from the two members above it, so it must stay below them. Tests add
  // their clips afterwards, which works as long as the library has not yet read the folder.
  KivoTest::SpriteSetFixture sprites;
  KivoTest::LogRecorder recorder;
  KivoApp::SpriteLibrary library{sprites.location(), recorder.log()};
  KivoTest::TempFolder output;
  fs::path sheetPath = output.path() / "sheet.png";
};

TEST_F(ContactSheetMode, ClipsAreLaidOutSixToARowInNameOrder) {
  // "a_empty" sorts first and has no frame: its cell stays empty. Frames 20 x 40 scale by 5 to
  // 100 x 200, centred across their 200 x 200 box.
  sprites.addClip({.name = "a_empty", .frames = 0});
  std::vector<Pixel> colours;
  // Since "a_empty" takes cell 0, clip i lands in cell i, and the loop over the expected blocks
  // can use i directly.
  for (int i = 1; i <= 7; ++i) {
    const std::string name = "clip" + std::to_string(i);
    // The colours run from (30, 90, 220) to (210, 90, 40), all different, so two swapped cells
    // would show. A ninth clip would push both computed values out of the range of a byte.
    colours.push_back({static_cast<uint8_t>(30 * i), 90, static_cast<uint8_t>(250 - 30 * i), 255});
    sprites.addClip({.name = name, .frames = 0});
    sprites.writeFrame(name, "frame_000.png", solidImage(20, 40, colours.back()));
  }
  const ProgramRun run = renderTo(sheetPath, library);
  EXPECT_EQ(run.status, 0);
  // Six columns of 210 and a closing margin of 10 make 1270; two rows make 2 * 210 + 10 = 430.
  EXPECT_EQ(run.out, "wrote " + sheetPath.string() + " (1270x430)\n");
  // A clip without a frame gets a line on the error stream but does not fail the run.
  EXPECT_EQ(run.err, "missing frame a_empty\n");

  RgbaImage expected = KivoApp::RenderCanvas::filled(1270, 430, Sheet::kBackground);
  for (int i = 1; i <= 7; ++i) {
    // Clip 5 gets column 5, so its box spans x 1060 to 1259 and leaves the margin of 10 at the
    // right. Clip 6 wraps to column 0 of the second row, whose boxes start at y 220.
    const int boxLeft = 10 + 210 * (i % 6);
    const int boxTop = 10 + 210 * (i / 6);
    // The 50 centres a width of 100 in the box of 200. The height fills the box, and because the
    // scale is a whole number no edge pixel is partly covered, so the sheets can be compared
    // exactly.
    fillBlock(expected, boxLeft + 50, boxTop, 100, 200, colours[static_cast<std::size_t>(i - 1)]);
  }
  const RgbaImage written = readRendered(sheetPath);
  EXPECT_EQ(written.width, 1270);
  EXPECT_EQ(written.height, 430);
  EXPECT_TRUE(written == expected) << "clip 7 belongs at x 10, 220 below the top";
}

TEST_F(ContactSheetMode, AWideFrameFitsItsBoxAndStandsOnItsBottomEdge) {
  // 389 x 270 scales by 200 / 389 to 200 x 138.8: rows 71.2 to 210 of the 220-pixel sheet.
  const Pixel colour{20, 200, 60, 255};
  sprites.addClip({.name = "wide", .frames = 0});
  sprites.writeFrame("wide", "frame_000.png", solidImage(389, 270, colour));
  ASSERT_EQ(renderTo(sheetPath, library).status, 0);
  const RgbaImage written = readRendered(sheetPath);
  ASSERT_EQ(written.height, 220);
  // Row 72 is the first one fully covered, and 209 is the last column and the last row inside the
  // box. The four background points lie just outside it, one on each side.
  EXPECT_EQ(pixelAt(written, 10, 72), colour);
  EXPECT_EQ(pixelAt(written, 209, 209), colour);
  EXPECT_EQ(pixelAt(written, 110, 70), kBackground);
  EXPECT_EQ(pixelAt(written, 110, 210), kBackground);
  EXPECT_EQ(pixelAt(written, 9, 150), kBackground);
  EXPECT_EQ(pixelAt(written, 210, 150), kBackground);
  // Row 71 is covered for about 0.8 of its height, so its green must lie strictly between the
  // background's 51 and the frame's 200. The exact value is left open.
  const Pixel edge = pixelAt(written, 110, 71);
  EXPECT_GT(edge[1], kBackground[1]) << "the fractional top row is partly covered";
  EXPECT_LT(edge[1], colour[1]);
}

TEST_F(ContactSheetMode, WithoutClipsTheSheetIsOneMarginHigh) {
  KivoTest::TempFolder nothing;
  // This library's bundle folder holds nothing at all, whereas the fixture's library has a sprite
  // set to which no clip was added. Both must give zero rows, so the height is the margin of 10
  // alone.
  KivoApp::SpriteLibrary withoutFolder(
      {.bundleFolder = nothing.path(), .resourcesFolder = std::nullopt}, recorder.log());
  for (KivoApp::SpriteLibrary* source : {&library, &withoutFolder}) {
    const ProgramRun run = renderTo(sheetPath, *source);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "wrote " + sheetPath.string() + " (1270x10)\n");
    EXPECT_EQ(readRendered(sheetPath), solidImage(1270, 10, kBackground));
  }
}

TEST_F(ContactSheetMode, ARerunWritesTheSameBytesOverThePreviousFile) {
  sprites.addClip({.name = "groom", .frames = 3});
  // An alpha of 200 makes the frame mix with the background, so blending is part of what has to
  // repeat byte for byte.
  sprites.writeFrame("groom", "frame_000.png", solidImage(389, 270, {1, 2, 3, 200}));
  ASSERT_EQ(renderTo(sheetPath, library).status, 0);
  const std::string first = fileBytes(sheetPath);
  ASSERT_EQ(renderTo(sheetPath, library).status, 0);
  EXPECT_EQ(fileBytes(sheetPath), first);
}

TEST_F(ContactSheetMode, TheDefaultSheetInTheSharedTmpIsTheUsersAloneANamedOneIsNot) {
  const KivoTest::ScopedUmask mask(022);
  // The default path goes first, so the second run replaces a file of mode 0600. Getting 0644
  // then, which is 0666 without the masked bits, shows that the old file's mode is not carried
  // over.
  for (const bool isDefault : {true, false}) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(KivoApp::KivoMain::renderSheet({OfflineMode::Kind::render, sheetPath, isDefault},
                                             library, out, err),
              0)
        << err.str();
    EXPECT_EQ(KivoTest::permissionsOf(sheetPath.c_str()), isDefault ? 0600u : 0644u)
        << (isDefault ? "the default path" : "a named path");
  }
}

TEST_F(ContactSheetMode, APlantedLinkIsReplacedNeverFollowed) {
  KivoTest::TempFolder elsewhere;
  const fs::path victim = elsewhere.write("victim", "precious");
  fs::create_symlink(victim, sheetPath);
  const ProgramRun run = renderTo(sheetPath, library);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(fs::is_symlink(sheetPath));
  // No clip was added, so a height of 10 confirms that a real sheet now stands where the link was.
  EXPECT_EQ(readRendered(sheetPath).height, 10);
  EXPECT_EQ(fileBytes(victim), "precious");
}

TEST_F(ContactSheetMode, AFailedWriteGivesOneErrorLineNoWroteLineAndStatusOne) {
  const fs::path folderInTheWay = output.makeFolder("taken.png");
  // The first path is blocked by a folder; the second lacks its parent, which this mode does not
  // create, unlike the frame capture with its folder.
  const struct {
    fs::path path;
    int code;
  } cases[] = {
      {folderInTheWay, EISDIR},
      {output.path() / "no such folder" / "sheet.png", ENOENT},
  };
  for (const auto& c : cases) {
    const ProgramRun run = renderTo(c.path, library);
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cannot write " + c.path.string() + ": " + systemMessage(c.code) + "\n");
  }
  // Both failures share this folder, so one pass after the loop covers them. The blocking folder
  // must be the sole entry left.
  for (const auto& entry : fs::directory_iterator(output.path())) {
    EXPECT_EQ(entry.path(), folderInTheWay) << "no temporary file is left behind";
  }
}

TEST_F(ContactSheetMode, ASheetTallerThanTheWriterTakesIsRefusedBeforeItIsDrawn) {
  // 157 rows of cells: 32980 pixels.
  for (int i = 0; i < 937; ++i) {
    // These clips have a meta file but no frame, so drawing them would report missing frames. The
    // single error line expected below is how the test sees that the refusal comes before any
    // drawing. As 937 is 156 * 6 + 1, the last clip opens row 157.
    sprites.writeMeta("clip" + std::to_string(i), R"({"qualityChecked": true})");
  }
  const ProgramRun run = renderTo(sheetPath, library);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, testing::StartsWith("cannot render the contact sheet: "));
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(sheetPath));
}

TEST(ContactSheetShipped, EveryShippedClipHasAFrameOnTheSheet) {
  KivoTest::LogRecorder recorder;
  KivoApp::SpriteLibrary library(KivoTest::ShippedSprites::location(), recorder.log());
  KivoTest::TempFolder output;
  const fs::path first = output.path() / "first.png";
  const fs::path second = output.path() / "second.png";
  const ProgramRun run = renderTo(first, library);
  // The height follows from the number of clips in the library, so adding shipped clips needs no
  // change here.
  const auto height = Sheet::heightFor(library.allActions().size());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "wrote " + first.string() + " (1270x" + std::to_string(height) + ")\n");
  EXPECT_EQ(run.err, "") << "no shipped clip lacks its first frame";
  EXPECT_GT(height, 4096) << "taller than any frame the decoder reads";

  const RgbaImage sheet = readRendered(first);
  EXPECT_EQ(sheet.width, 1270);
  EXPECT_EQ(sheet.height, height);
  for (const auto& [x, y] : {std::pair{0, 0}, {1269, 0}, {0, 9}, {5, 100}, {1269, 100}}) {
    EXPECT_EQ(pixelAt(sheet, x, y), kBackground) << "margin at " << x << ", " << y;
  }
  const int lastRow = static_cast<int>(height) - 1;
  EXPECT_EQ(pixelAt(sheet, 600, lastRow), kBackground);
  int drawn = 0;
  // These are the 200 x 200 pixels of the first cell's box; the margins around it are left out of
  // the count.
  for (int y = 10; y < 210; ++y) {
    for (int x = 10; x < 210; ++x) {
      drawn += pixelAt(sheet, x, y) != kBackground;
    }
  }
  EXPECT_GT(drawn, 2000) << "the first cell shows its cat";

  ASSERT_EQ(renderTo(second, library).status, 0);
  EXPECT_EQ(fileBytes(second), fileBytes(first)) << "a rerun writes the same bytes";
}

}  // namespace
