/*
 * Checks a sprite library that serves clips from folders of PNG frames with a meta.json each and
 * one manifest for the set. The tests write the files first and then query, because the first
 * query that needs the catalogue registers the folders, and later additions are not seen. Frames
 * are checked, decoded and cropped on demand and kept in a cache limited in bytes, where files
 * with equal content share one frame. Many tests compare pointers, decode counters or log
 * messages, or delete the files, to show which work was done and which was not.
 */
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/model/JsonFile.h"
#include "KivoApp/model/PngImage.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "tests/support/model/CraftedPng.h"
#include "tests/support/model/InkedFrame.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace KivoApp {
namespace {

using KivoTest::FixtureClip;
using KivoTest::inkedFrame;
using KivoTest::SpriteSetFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Compared with the complete list of messages, so it also proves that nothing else was logged.
constexpr const char* kRegisteredOne = "INFO registered 1 quality-checked actions";
// The same ratio that globalScale() must give. In the stage tests it turns 288 x 270 pixels into
// 160 x 150 points, about 5/9.
constexpr double kScale = SpriteLibrary::targetTallest / SpriteLibrary::refCanvasH;

// The marker SpriteSetFixture::frameImage(index) carries: the red byte of its opaque block.
int markerOf(const SpriteFrame* frame) {
  // No fixture marker is negative, so a missing frame shows up as a plain mismatch instead of a
  // crash.
  if (!frame) {
    return -1;
  }
  // The frame stores only its cropped box, so the full image is rebuilt before the block's corner
  // is looked up in canvas coordinates.
  const RgbaImage whole = frame->whole();
  return whole.pixels[whole.offset(SpriteSetFixture::kBlockLeft, SpriteSetFixture::kBlockTop)];
}

// Bytes the catalogue keeps of one fixture frame: its opaque block.
constexpr std::size_t kBlockBytes =
    RgbaImage::byteCount(SpriteSetFixture::kBlockRight + 1 - SpriteSetFixture::kBlockLeft,
                         SpriteSetFixture::kBlockBottom + 1 - SpriteSetFixture::kBlockTop);

// Members are destroyed in reverse order, so the library goes first, before the sprite files and
// the recorder whose log it was given.
class SpriteLibraryTest : public ::testing::Test {
 protected:
  // Built on first use, so a test writes its fixture files first.
  SpriteLibrary& library() {
    if (!library_) {
      library_ = std::make_unique<SpriteLibrary>(sprites.location(), recorder.log());
    }
    return *library_;
  }

  KivoTest::LogRecorder recorder;
  SpriteSetFixture sprites;

 private:
  std::unique_ptr<SpriteLibrary> library_;
};

// Registration requires the JSON boolean true: the text "true", an array, broken JSON and a
// missing meta.json all leave a folder unregistered. Such a folder still serves frames but reports
// default metadata. Repeated queries and loadAll() must not register, or log, a second time.
TEST_F(SpriteLibraryTest, RegistersOnlyQualityCheckedFoldersAndLogsOnce) {
  sprites.addClip({.name = "groom", .frames = 2});
  sprites.addClip({.name = "unchecked", .frames = 3, .qualityChecked = false});
  sprites.writeMeta("checkedAsText", R"({"qualityChecked": "true"})");
  sprites.writeMeta("notAnObject", "[true]");
  sprites.writeMeta("broken", R"({"qualityChecked": tru)");
  sprites.writeFrame("noMeta", "frame_000.png", SpriteSetFixture::frameImage(0));
  sprites.writeFile("notes.txt", "a file, not a folder");

  EXPECT_THAT(library().allActions(), ElementsAre("groom"));
  EXPECT_TRUE(library().hasAction("groom"));
  EXPECT_FALSE(library().hasAction("unchecked"));
  library().loadAll();
  library().meta("groom");
  EXPECT_THAT(recorder.messages(), ElementsAre(kRegisteredOne));

  // Registered or not, every folder serves its frames.
  EXPECT_EQ(library().frameCount("unchecked"), 3u);
  EXPECT_EQ(library().frameCount("noMeta"), 1u);
  EXPECT_EQ(library().meta("unchecked"), SpriteLibrary::ActionMeta{});
}

// The engine asks hasAction() of clips all day long: registration answers it for every clip
// at once, so later answers read no file (here: the frames are gone by then).
TEST_F(SpriteLibraryTest, HasActionReadsNoFileAfterRegistration) {
  sprites.addClip({.name = "groom", .frames = 3});
  sprites.addClip({.name = "nap", .frames = 1});
  sprites.writeMeta("nap", R"({"qualityChecked": true, "frameCount": 1})");
  library().loadAll();
  std::filesystem::remove_all(sprites.root() / "groom");
  std::filesystem::remove_all(sprites.root() / "nap");

  EXPECT_TRUE(library().hasAction("groom"));
  EXPECT_TRUE(library().hasAction("nap"));
}

// With no sprite root every query must still return something usable: a duration of 1 second and a
// stage of 1 x 1 rather than zeros. The many queries together log the error once.
TEST(SpriteLibraryWithoutFolder, LogsTheMissingRootAndServesNothing) {
  KivoTest::LogRecorder recorder;
  KivoTest::TempFolder empty;
  SpriteLibrary library({.bundleFolder = empty.path(), .resourcesFolder = std::nullopt},
                        recorder.log());

  EXPECT_FALSE(library.hasAction("groom"));
  EXPECT_EQ(library.duration("groom"), 1.0);
  EXPECT_EQ(library.frameCount("groom"), 0u);
  EXPECT_THAT(library.allActions(), IsEmpty());
  EXPECT_EQ(library.stageSize(), (SpriteLibrary::PointSize{1, 1}));
  EXPECT_EQ(library.stateAction(PetState::idle), "stand_sit");
  EXPECT_THAT(recorder.messages(), ElementsAre("ERROR sprites root not found"));
}

TEST_F(SpriteLibraryTest, DurationFollowsSecondsThenFramesOverFps) {
  const struct {
    const char* name;
    const char* meta;
    int frameFiles;
    double seconds;
  } cases[] = {
      {"countOverFps", R"({"qualityChecked": true, "fps": 12})", 24, 2.0},
      {"givenSeconds", R"({"qualityChecked": true, "fps": 12, "seconds": 0.5})", 24, 0.5},
      {"zeroFps", R"({"qualityChecked": true, "fps": 0})", 5, 50.0},
      {"negativeFps", R"({"qualityChecked": true, "fps": -5})", 3, 30.0},
      {"negativeSeconds", R"({"qualityChecked": true, "seconds": -1})", 2, 0.2},
      {"secondsAsText", R"({"qualityChecked": true, "seconds": "2"})", 4, 0.4},
      {"givenCount", R"({"qualityChecked": true, "frameCount": 3})", 5, 0.3},
      {"fractionalCount", R"({"qualityChecked": true, "frameCount": 2.9})", 5, 0.2},
      {"negativeCount", R"({"qualityChecked": true, "frameCount": -4})", 5, 0.1},
      {"countAsText", R"({"qualityChecked": true, "frameCount": "3"})", 5, 0.5},
      {"hugeCount", R"({"qualityChecked": true, "frameCount": 1e30})", 1,
       static_cast<double>(std::numeric_limits<int64_t>::max()) / 10},
      // count / fps overflows to infinity; the slowest timing stands in.
      {"tinyFps", R"({"qualityChecked": true, "fps": 1e-320})", 5, 50.0},
      {"noFrames", R"({"qualityChecked": true})", 0, 0.1},
  };
  // All folders are written before the second loop's first query, which registers whatever exists
  // at that moment.
  for (const auto& c : cases) {
    sprites.writeMeta(c.name, c.meta);
    for (int i = 0; i < c.frameFiles; ++i) {
      // Counting from 100 keeps the numbers three digits wide, so byte order matches numeric
      // order.
      sprites.writeFrame(c.name, "frame_" + std::to_string(100 + i) + ".png",
                         SpriteSetFixture::frameImage(i));
    }
  }
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(library().duration(c.name), c.seconds) << c.name;
    EXPECT_DOUBLE_EQ(library().meta(c.name).seconds, c.seconds) << c.name;
    EXPECT_TRUE(std::isfinite(library().duration(c.name))) << c.name;
  }
  // The given count only times the clip: the folder still yields all its frames.
  EXPECT_EQ(library().frameCount("givenCount"), 5u);
  // A registered clip without frames has a duration but no action.
  EXPECT_FALSE(library().hasAction("noFrames"));
  // A name without a folder gives 1 second, unlike a registered clip without frames, which gives
  // 0.1.
  EXPECT_EQ(library().duration("notCatalogued"), 1.0);
}

TEST_F(SpriteLibraryTest, MetaKeepsFileValuesAndDefaultsWrongTypes) {
  sprites.writeMeta("typed", R"({"qualityChecked": true, "fps": 24, "loop": false,
                                 "pingpong": true, "sticky": true, "seconds": 3})");
  // JSON does not convert here: 0 is not false and 1 is not true, so each wrongly typed field
  // keeps its default.
  sprites.writeMeta("mistyped", R"({"qualityChecked": true, "fps": "24", "loop": 0,
                                    "pingpong": "yes", "sticky": 1})");

  EXPECT_EQ(library().meta("typed"), (SpriteLibrary::ActionMeta{.fps = 24,
                                                                .loop = false,
                                                                .seconds = 3,
                                                                .pingpong = true,
                                                                .qualityChecked = true,
                                                                .sticky = true}));
  EXPECT_EQ(library().meta("mistyped"), (SpriteLibrary::ActionMeta{.fps = 10,
                                                                   .loop = true,
                                                                   .seconds = 0.1,
                                                                   .pingpong = false,
                                                                   .qualityChecked = true,
                                                                   .sticky = false}));
  EXPECT_EQ(library().meta("absent"), SpriteLibrary::ActionMeta{});
  EXPECT_FALSE(library().meta("absent").qualityChecked);
}

// Names are compared byte by byte, not as numbers: '0' sorts before '1', and '.' before '0', so
// the order is 03, 1, 10, 2. The prefix "frame_" and the suffix ".png" must match in case and
// position, which leaves out the other five files.
TEST_F(SpriteLibraryTest, FramesSortByByteOrderAndSkipOtherFiles) {
  sprites.addClip({.name = "walk", .frames = 0});
  const struct {
    const char* file;
    int marker;
  } files[] = {
      {"frame_10.png", 10}, {"frame_2.png", 2},     {"frame_1.png", 1},
      {"frame_03.png", 3},  {"frame_9.PNG", 9},     {"Frame_4.png", 4},
      {"image_5.png", 5},   {"frame_6.png.bak", 6}, {"frame_7.pngx", 7},
  };
  for (const auto& f : files) {
    sprites.writeFrame("walk", f.file, SpriteSetFixture::frameImage(f.marker));
  }

  std::vector<int> order;
  for (std::size_t i = 0; i < library().frameCount("walk"); ++i) {
    order.push_back(markerOf(library().image("walk", static_cast<int64_t>(i)).get()));
  }
  EXPECT_THAT(order, ElementsAre(3, 1, 10, 2));
}

// Bad files leave no gaps in the numbering. Of the six files only the first and the last load, so
// they become indices 0 and 1, and the log holds nothing beyond the registration message.
TEST_F(SpriteLibraryTest, FramesThatDoNotDecodeAreLeftOutSilently) {
  sprites.addClip({.name = "blink", .frames = 1});
  const auto good = PngImage::encode(SpriteSetFixture::frameImage(7)).value();
  sprites.writeFile("blink/frame_001.png", good.substr(0, good.size() / 2));
  sprites.writeFile("blink/frame_002.png", "not a png");
  sprites.writeFile("blink/frame_003.png", KivoTest::craftedPngHeader(100000, 100000));
  sprites.writeFile("blink/frame_004.png", "");
  sprites.writeFile("blink/frame_005.png", good);

  std::vector<int> markers;
  for (std::size_t i = 0; i < library().frameCount("blink"); ++i) {
    markers.push_back(markerOf(library().image("blink", static_cast<int64_t>(i)).get()));
  }
  EXPECT_THAT(markers, ElementsAre(0, 7));
  EXPECT_THAT(recorder.messages(), ElementsAre(kRegisteredOne));
}

// Negative indices count back from the end, as in a floored modulo: with 3 frames -1 gives 2 and
// -4 gives 2 again. The smallest int64 gives 1 and must be handled without negating it, which
// would overflow.
TEST_F(SpriteLibraryTest, ImageIndicesWrapAroundTheFrames) {
  sprites.addClip({.name = "tail", .frames = 3});

  const struct {
    int64_t index;
    int marker;
  } cases[] = {
      {0, 0}, {2, 2}, {3, 0}, {-1, 2}, {-4, 2}, {7, 1}, {std::numeric_limits<int64_t>::min(), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(markerOf(library().image("tail", c.index).get()), c.marker) << "index " << c.index;
  }
  EXPECT_EQ(library().image("missing", 0), nullptr);
}

// Coverage starts above alpha 24, so 24 is clear and 25 is covered. In the first frame only 2,1
// and 1,2 pass, which makes the bounds columns 1 to 2 and rows 1 to 2. The faint pixels at 0,0 and
// 3,2 keep their alpha but do not widen them.
TEST_F(SpriteLibraryTest, AlphaMaskCountsPixelsAboveTheThreshold) {
  sprites.addClip({.name = "hit", .frames = 0});
  sprites.writeFrame("hit", "frame_0.png",
                     inkedFrame(4, 3, {{0, 0, 24}, {2, 1, 25}, {1, 2, 255}, {3, 2, 10}}));
  sprites.writeFrame("hit", "frame_1.png", inkedFrame(4, 3, {{3, 0, 24}}));

  const auto mask = library().alphaMask("hit", 0);
  ASSERT_NE(mask, nullptr);
  std::vector<int> alpha;
  std::vector<bool> covered;
  // The loops go one cell beyond the 4 x 3 frame on every side, where covers() must answer false.
  for (int row = -1; row <= 3; ++row) {
    for (int col = -1; col <= 4; ++col) {
      if (row >= 0 && row < 3 && col >= 0 && col < 4) {
        alpha.push_back(mask->frame->alphaAt(col, row));
        covered.push_back(mask->covers(col, row));
      } else {
        EXPECT_FALSE(mask->covers(col, row)) << "outside the frame: " << col << ", " << row;
      }
    }
  }
  EXPECT_THAT(alpha, ElementsAre(24, 0, 0, 0, 0, 0, 25, 0, 0, 255, 0, 10));
  EXPECT_THAT(covered, ElementsAre(false, false, false, false, false, false, true, false, false,
                                   true, false, false));
  EXPECT_TRUE(mask->hasContent);
  EXPECT_EQ((std::vector{mask->width, mask->height}), (std::vector{4, 3}));
  EXPECT_EQ((std::vector{mask->minCol, mask->maxCol, mask->minRow, mask->maxRow}),
            (std::vector{1, 2, 1, 2}));
  EXPECT_EQ(library().alphaMask("hit", 2), mask) << "index 2 wraps to the cached mask of 0";

  // Index -1 wraps to the second frame, whose only ink has alpha 24. Its bounds stay inverted,
  // with a minimum of 3, 2 and a maximum of 0, 0, so hasContent has to be checked before they are
  // used.
  const auto empty = library().alphaMask("hit", -1);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->hasContent);
  EXPECT_EQ((std::vector{empty->minCol, empty->maxCol, empty->minRow, empty->maxRow}),
            (std::vector{3, 0, 2, 0}));
  EXPECT_EQ(library().alphaMask("missing", 0), nullptr);
}

// Width and height are taken from different clips: 288 from "wide" gives 160, and 300 from "tall"
// gives 166.7, rounded up to 167. The frames are fully transparent, so the stage must measure the
// canvas rather than the cropped box. The larger unregistered clip does not count.
TEST_F(SpriteLibraryTest, StageFitsTheLargestRegisteredFrameAtTheGlobalScale) {
  sprites.addClip({.name = "wide", .frames = 0});
  sprites.writeFrame("wide", "frame_0.png", RgbaImage::transparent(288, 270));
  sprites.addClip({.name = "tall", .frames = 0});
  sprites.writeFrame("tall", "frame_0.png", RgbaImage::transparent(100, 300));
  sprites.addClip({.name = "unchecked", .frames = 0, .qualityChecked = false});
  sprites.writeFrame("unchecked", "frame_0.png", RgbaImage::transparent(1000, 1000));

  EXPECT_DOUBLE_EQ(SpriteLibrary::globalScale(), kScale);
  EXPECT_EQ(library().stageSize(), (SpriteLibrary::PointSize{160, 167}));
  EXPECT_EQ(SpriteLibrary::pixelSize(*library().image("tall", 0)),
            (SpriteLibrary::PixelSize{100, 300}));
}

// A file whose header announces a huge frame but holds no image data does not load, so it
// neither widens the stage nor gives its clip a frame, whether meta.json names a frame count
// (registration then reads no frame) or not.
TEST(SpriteLibraryStage, CountsOnlyFramesThatLoad) {
  for (const char* meta :
       {R"({"qualityChecked": true, "frameCount": 2})", R"({"qualityChecked": true})"}) {
    KivoTest::LogRecorder recorder;
    SpriteSetFixture sprites;
    sprites.writeMeta("stand", meta);
    sprites.writeFrame("stand", "frame_0.png", RgbaImage::transparent(288, 270));
    sprites.writeFile("stand/frame_1.png", KivoTest::craftedPngHeader(1000, 1000));
    sprites.writeMeta("hollow", meta);
    sprites.writeFile("hollow/frame_0.png", KivoTest::craftedPngHeader(2000, 2000));
    SpriteLibrary library(sprites.location(), recorder.log());

    EXPECT_EQ(library.stageSize(), (SpriteLibrary::PointSize{160, 150})) << meta;
    EXPECT_TRUE(library.hasAction("stand")) << meta;
    // The files decide, not the count of 2 that one of the metas states.
    EXPECT_EQ(library.frameCount("stand"), 1u) << meta;
    EXPECT_FALSE(library.hasAction("hollow")) << meta;
  }
}

// These sizes sit at the very edge of rounding up: a product a hair above 160 or 150 would turn
// into 161 or 151.
TEST_F(SpriteLibraryTest, StageOfTheReferenceCanvasIs160By150) {
  sprites.addClip({.name = "stand", .frames = 0});
  sprites.writeFrame("stand", "frame_0.png", RgbaImage::transparent(288, 270));
  EXPECT_EQ(library().stageSize(), (SpriteLibrary::PointSize{160, 150}));
}

TEST_F(SpriteLibraryTest, PeekWallInsetMeasuresTheLastFramesRightmostOpaqueColumn) {
  sprites.addClip({.name = "peekright", .frames = 0});
  // Ink in the rightmost column: measuring this frame instead of the last one would find no clear
  // columns.
  sprites.writeFrame("peekright", "frame_0.png", inkedFrame(8, 6, {{7, 0, 255}}));
  sprites.writeFrame("peekright", "frame_1.png", inkedFrame(8, 6, {{4, 3, 255}, {5, 2, 25}}));
  sprites.addClip({.name = "clear", .frames = 0});
  sprites.writeFrame("clear", "frame_0.png", RgbaImage::transparent(8, 6));

  // The inset adds the clear columns right of the ink to half the slack left by rounding the stage
  // up. The last ink is in column 5 of 8, leaving 2 clear columns. At a scale of about 5/9 the
  // frame is 4.44 points wide on a stage of 5, so the inset is about 1.11 + 0.28 = 1.39.
  const double stageWidth = std::ceil(8 * kScale);
  EXPECT_EQ(library().stageSize().width, stageWidth);
  EXPECT_DOUBLE_EQ(library().peekWallInset("peekright"),
                   kScale * (8 - 5 - 1) + (stageWidth - kScale * 8) * 0.5);
  EXPECT_EQ(library().peekWallInset("clear"), 0.0);
  EXPECT_EQ(library().peekWallInset("missing"), 0.0);
}

// A state uses its mapped clip only if that clip is catalogued and has frames; otherwise it falls
// back to the default idle.
TEST_F(SpriteLibraryTest, ManifestFieldsFeedStateActionsAndQuietIdles) {
  sprites.addClip({.name = "nap", .frames = 2});
  sprites.addClip({.name = "sit2", .frames = 1});
  sprites.addClip({.name = "empty", .frames = 0});
  sprites.writeManifest(R"({
    "stateMap": {"sleeping": "nap", "idle": "missing", "busy": "empty"},
    "randomClick": ["nap", "sit2"],
    "defaultIdle": "sit2",
    "idleBlink": {"sit2": "blink2"},
    "unknownKey": 5
  })");

  // Defaults stand until registration reads the manifest.
  EXPECT_EQ(library().defaultIdle(), "stand_sit");
  EXPECT_THAT(library().randomClick(), IsEmpty());

  // This query triggers registration and with it the reading of the manifest. The plain accessors
  // defaultIdle() and randomClick() do not, so they return manifest values only after it.
  EXPECT_EQ(library().stateAction(PetState::sleeping), "nap");
  EXPECT_EQ(library().stateAction(PetState::idle), "sit2") << "mapped clip is not catalogued";
  EXPECT_EQ(library().stateAction(PetState::busy), "sit2") << "mapped clip has no frames";
  EXPECT_EQ(library().stateAction(PetState::walking), "sit2") << "state not mapped";
  EXPECT_THAT(library().randomClick(), ElementsAre("nap", "sit2"));
  EXPECT_TRUE(library().isQuietIdle("sit2"));
  // The manifest's idleBlink replaces the built-in map instead of adding to it, so "stand_sit" is
  // no longer a quiet idle.
  EXPECT_FALSE(library().isQuietIdle("stand_sit"));
}

// One wrong element discards its whole field: the valid "sleeping" entry goes with the numeric
// "idle", and "nap" goes with the 4 in randomClick.
TEST_F(SpriteLibraryTest, ManifestValuesOfTheWrongTypeLeaveTheirDefaults) {
  sprites.addClip({.name = "nap", .frames = 1});
  sprites.writeManifest(R"({
    "stateMap": {"sleeping": "nap", "idle": 3},
    "randomClick": ["nap", 4],
    "defaultIdle": 5,
    "idleBlink": ["stand_sit"]
  })");

  // Has to come first, because it makes the library read the manifest. Before that the accessors
  // below would show defaults whatever the file said.
  EXPECT_EQ(library().stateAction(PetState::sleeping), "stand_sit");
  EXPECT_THAT(library().randomClick(), IsEmpty());
  EXPECT_EQ(library().defaultIdle(), "stand_sit");
  EXPECT_THAT(library().idleBlinkMap(), ElementsAre(std::pair{"stand_sit", "blink"}));
}

// A manifest that cannot be used is passed over without a log message and does not keep the clip
// from being registered.
TEST(SpriteLibraryManifest, ManifestThatIsNotAnObjectLeavesEveryDefault) {
  for (const char* manifest : {R"(["defaultIdle", "nap"])", "{broken", ""}) {
    KivoTest::LogRecorder recorder;
    SpriteSetFixture fixture({{.name = "nap"}});
    fixture.writeManifest(manifest);
    SpriteLibrary fresh(fixture.location(), recorder.log());

    EXPECT_EQ(fresh.stateAction(PetState::idle), "stand_sit") << manifest;
    EXPECT_EQ(fresh.defaultIdle(), "stand_sit") << manifest;
    EXPECT_TRUE(fresh.isQuietIdle("stand_sit")) << manifest;
    EXPECT_THAT(recorder.messages(), ElementsAre(kRegisteredOne)) << manifest;
  }
}

// The set's JSON files are held to the behaviour file's limits, so that none can exhaust memory
// while it is parsed: beyond them a manifest or a meta.json counts as unparsable.
TEST(SpriteLibraryJsonFiles, NestingAndSizeBeyondTheLimitsCountAsUnparsable) {
  // The brackets are balanced, so the document stays valid JSON and only its depth can cause a
  // refusal.
  const auto nestedBy = [](int levels) {
    return ", \"deep\": " + std::string(levels, '[') + std::string(levels, ']');
  };
  // Trailing spaces are allowed in JSON, so padding changes the size and nothing else.
  const auto paddedTo = [](std::uintmax_t size) {
    return [size](std::string document) {
      document.resize(size, ' ');
      return document;
    };
  };
  const auto asIs = [](std::string document) { return document; };
  // The object itself is the first level.
  const int deepest = JsonFile::maxNestingDepth - 1;
  const struct {
    const char* name;
    std::string extraKey;
    std::function<std::string(std::string)> finish;
    bool parsed;
  } cases[] = {
      {"nested up to the limit", nestedBy(deepest), asIs, true},
      {"nested one level deeper", nestedBy(deepest + 1), asIs, false},
      {"as large as the limit", "", paddedTo(JsonFile::maxBytes), true},
      {"one byte larger", "", paddedTo(JsonFile::maxBytes + 1), false},
  };
  for (const auto& c : cases) {
    KivoTest::LogRecorder recorder;
    SpriteSetFixture fixture({{.name = "nap"}, {.name = "checked"}});
    // The finishing step runs on the closed object, so the padding lands after the last brace and
    // the size is exact.
    fixture.writeManifest(c.finish(R"({"defaultIdle": "nap")" + c.extraKey + "}"));
    fixture.writeMeta("checked", c.finish(R"({"qualityChecked": true)" + c.extraKey + "}"));
    SpriteLibrary fresh(fixture.location(), recorder.log());

    EXPECT_EQ(fresh.stateAction(PetState::idle), c.parsed ? "nap" : "stand_sit") << c.name;
    EXPECT_EQ(fresh.hasAction("checked"), c.parsed) << c.name;
    // The "nap" clip has an ordinary meta.json in every case, so the count is 2 when "checked"
    // parses and 1 when it does not.
    EXPECT_THAT(
        recorder.messages(),
        ElementsAre(c.parsed ? "INFO registered 2 quality-checked actions" : kRegisteredOne))
        << c.name;
  }
}

// A name is looked up among the folders listed at registration and never joined to the root as a
// path. Joining would let ".." climb out of the sprite folder, and an absolute path would replace
// the root altogether.
TEST_F(SpriteLibraryTest, NamesOutsideTheCatalogueNeverReachTheFileSystem) {
  sprites.addClip({.name = "groom", .frames = 1});
  // A folder beside the sprite folder, and one inside a clip folder, both with frames.
  sprites.writeFrame("../secret", "frame_0.png", SpriteSetFixture::frameImage(9));
  sprites.writeFrame("groom/nested", "frame_0.png", SpriteSetFixture::frameImage(9));

  // The explicit length of 7 keeps the embedded null and the "x" in the string. Code that cut the
  // name at the null would find "groom" and answer as if it were known.
  const std::string hostile[] = {
      "../secret",
      "groom/nested",
      "groom/../groom",
      (sprites.root() / "groom").string(),
      std::string("groom\0x", 7),
      ".",
      "..",
      "",
  };
  for (const auto& name : hostile) {
    EXPECT_EQ(library().frameCount(name), 0u) << name;
    EXPECT_FALSE(library().hasAction(name)) << name;
    EXPECT_EQ(library().image(name, 0), nullptr) << name;
    EXPECT_EQ(library().alphaMask(name, 0), nullptr) << name;
    EXPECT_EQ(library().peekWallInset(name), 0.0) << name;
    EXPECT_EQ(library().duration(name), 1.0) << name;
  }
  EXPECT_TRUE(library().hasAction("groom"));

  // Only folders listed at registration are read: one added later stays unknown.
  sprites.addClip({.name = "late", .frames = 1});
  EXPECT_EQ(library().frameCount("late"), 0u);
}

// Runs the same queries against a small and an unlimited cache: eviction may cost time but must
// not change an answer.
TEST_F(SpriteLibraryTest, BoundedCacheAnswersAsAnUnboundedOneWithinItsBytes) {
  const struct {
    const char* name;
    int frames;
  } clips[] = {{"groom", 4}, {"tail", 3}, {"hop", 5}};
  for (const auto& clip : clips) {
    sprites.addClip({.name = clip.name, .frames = clip.frames});
  }
  // Room for two cropped frames, not three.
  const std::size_t limit = 2 * kBlockBytes + kBlockBytes / 2;
  SpriteLibrary bounded(sprites.location(), recorder.log(), limit);
  SpriteLibrary unbounded(sprites.location(), recorder.log(),
                          std::numeric_limits<std::size_t>::max());

  // Kept across both rounds, during which this frame is evicted, so the caller's pointer has to
  // keep the pixels alive.
  const auto held = bounded.image("groom", 0);
  // The second round asks again for frames that have been evicted meanwhile, so they must be
  // decoded anew with the same result.
  for (int round = 0; round < 2; ++round) {
    for (const auto& clip : clips) {
      // From -1 to the frame count itself, so wrapping at both ends goes through the cache as
      // well.
      for (int64_t index = -1; index <= clip.frames; ++index) {
        SCOPED_TRACE(std::string(clip.name) + " " + std::to_string(index));
        const auto image = bounded.image(clip.name, index);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(*image, *unbounded.image(clip.name, index));
        const auto mask = bounded.alphaMask(clip.name, index);
        const auto expected = unbounded.alphaMask(clip.name, index);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(*mask->frame, *expected->frame);
        EXPECT_EQ(
            (std::vector{mask->minCol, mask->maxCol, mask->minRow, mask->maxRow}),
            (std::vector{expected->minCol, expected->maxCol, expected->minRow, expected->maxRow}));
        EXPECT_LE(bounded.decodedBytes(), limit);
      }
    }
  }
  // The clips repeat the same markers and share frames, but the five distinct ones of "hop" alone
  // exceed the limit of two and a half blocks, so the bounded cache did have to evict.
  EXPECT_GT(unbounded.decodedBytes(), limit);
  EXPECT_EQ(markerOf(held.get()), 0) << "an image handed out outlives its eviction";
  EXPECT_EQ(bounded.stageSize(), unbounded.stageSize());
  EXPECT_EQ(bounded.peekWallInset("hop"), unbounded.peekWallInset("hop"));
}

TEST_F(SpriteLibraryTest, FrameFilesWithTheSameBytesShareOneDecodedFrame) {
  // Frames 0 and 2 of "sway" repeat "groom"'s frame 1 and the first "sway" frame repeats
  // itself; frame 1 of "sway" is new.
  sprites.addClip({.name = "groom", .frames = 2});
  sprites.addClip({.name = "sway", .frames = 0});
  sprites.writeFrame("sway", "frame_000.png", SpriteSetFixture::frameImage(1));
  sprites.writeFrame("sway", "frame_001.png", SpriteSetFixture::frameImage(5));
  sprites.writeFrame("sway", "frame_002.png", SpriteSetFixture::frameImage(1));
  const auto shared = library().image("groom", 1);
  // Compares pointers, not pixels: equal files must give the very same frame object, even across
  // clips.
  EXPECT_EQ(library().image("sway", 0), shared);
  EXPECT_EQ(library().image("sway", 2), shared);
  EXPECT_EQ(markerOf(library().image("sway", 1).get()), 5);
  // The mask is shared in the same way, so it is computed once per distinct frame.
  EXPECT_EQ(library().alphaMask("sway", 2), library().alphaMask("groom", 1));
  EXPECT_EQ(library().decodedBytes(), 2 * kBlockBytes)
      << "two distinct frames decoded, each cut to its opaque block";
  EXPECT_EQ(library().frameCount("sway"), 3u);
}

// The limit of one byte cannot hold any frame, yet the frame asked for must be returned. The cache
// then holds that single frame over its limit, and the next request replaces it.
TEST_F(SpriteLibraryTest, AFrameLargerThanTheCacheIsStillServed) {
  sprites.addClip({.name = "groom", .frames = 2});
  SpriteLibrary tiny(sprites.location(), recorder.log(), 1);
  EXPECT_EQ(markerOf(tiny.image("groom", 1).get()), 1);
  ASSERT_NE(tiny.alphaMask("groom", 1), nullptr);
  EXPECT_EQ(markerOf(tiny.image("groom", 0).get()), 0);
  EXPECT_EQ(tiny.decodedBytes(), kBlockBytes) << "only the frame in use is kept";
}

// A clip's frame count is known without decoding a frame: its files are checked, not decoded.
TEST_F(SpriteLibraryTest, CountingFramesDecodesNone) {
  sprites.addClip({.name = "groom", .frames = 5});
  sprites.writeMeta("groom", R"({"qualityChecked": true, "frameCount": 5})");
  sprites.writeFile("groom/frame_009.png", "not a png");
  // Asking for the count first is what keeps the decoder idle: the files are only verified, and
  // the broken sixth one is left out. The image asked for afterwards then costs a single decode.
  EXPECT_EQ(library().frameCount("groom"), 5u);
  EXPECT_EQ(library().framesDecoded(), 0u);
  EXPECT_EQ(library().decodedBytes(), 0u);
  EXPECT_EQ(markerOf(library().image("groom", 4).get()), 4);
  EXPECT_EQ(library().framesDecoded(), 1u) << "only the frame shown";
}

// The first frame asked for of a clip whose frames are not counted yet checks its new frames by
// decoding them (registration checked the first one only) and keeps them for the show to come,
// as far as they fit in the cache together; the frames served stay the same.
TEST_F(SpriteLibraryTest, AFrameListKeepsTheFramesItDecodedWithinTheCache) {
  sprites.addClip({.name = "groom", .frames = 5});
  sprites.writeMeta("groom", R"({"qualityChecked": true, "frameCount": 5})");
  // Registration has already checked frame 0, so four of the five frames are decoded here. An
  // unlimited cache keeps all four, one with room for two and a half blocks keeps two, and a limit
  // of one byte leaves just the frame asked for.
  const struct {
    std::size_t limit;
    std::size_t kept;
  } cases[] = {
      {std::numeric_limits<std::size_t>::max(), 4 * kBlockBytes},
      {2 * kBlockBytes + kBlockBytes / 2, 2 * kBlockBytes},
      {1, kBlockBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    SpriteLibrary bounded(sprites.location(), recorder.log(), c.limit);
    EXPECT_EQ(markerOf(bounded.image("groom", 1).get()), 1);
    EXPECT_EQ(bounded.decodedBytes(), c.kept);
    // Going through every index shows that frames dropped from the cache are decoded again
    // correctly.
    for (int64_t index = 0; index < 5; ++index) {
      EXPECT_EQ(markerOf(bounded.image("groom", index).get()), index);
    }
  }
}

// The stage reads every file of the registered clips; their frames are served from what it read
// (here: the files are gone by then), never read again.
TEST_F(SpriteLibraryTest, FramesAfterTheStageComeFromTheFilesItRead) {
  sprites.addClip({.name = "groom", .frames = 3});
  sprites.addClip({.name = "sway", .frames = 0});
  sprites.writeFrame("sway", "frame_000.png", SpriteSetFixture::frameImage(1));
  sprites.writeFrame("sway", "frame_001.png", SpriteSetFixture::frameImage(4));
  // Called only for its effect: it reads the frame files of the registered clips, so it has to run
  // before the folders are removed.
  library().stageSize();
  std::filesystem::remove_all(sprites.root() / "groom");
  std::filesystem::remove_all(sprites.root() / "sway");

  EXPECT_EQ(library().frameCount("groom"), 3u);
  EXPECT_EQ(markerOf(library().image("groom", 2).get()), 2);
  // Sharing by content still works although neither file can be compared on disk any more.
  EXPECT_EQ(library().image("sway", 0), library().image("groom", 1));
  EXPECT_EQ(markerOf(library().image("sway", 1).get()), 4);
}

// The width of 389 scales to about 216.1 and is rounded up to 217. Measuring needs only the size
// that checking a file reports, so no pixels enter the cache.
TEST_F(SpriteLibraryTest, StageIsMeasuredWithoutDecodingAnyFrame) {
  sprites.addClip({.name = "wide", .frames = 0});
  sprites.writeFrame("wide", "frame_0.png", RgbaImage::transparent(389, 270));
  EXPECT_EQ(library().stageSize(), (SpriteLibrary::PointSize{217, 150}));
  EXPECT_EQ(library().decodedBytes(), 0u);
}

}  // namespace
}  // namespace KivoApp
