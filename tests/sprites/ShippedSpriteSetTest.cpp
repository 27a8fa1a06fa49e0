/*
 * Checks the built sprite folder from two sides. The JSON files and clip folders go through the
 * application's own loader and library, and every clip that code or data names must be found
 * there. The frames are then decoded and their opaque pixels measured against the canvas, the tray
 * crop, the wall line and the sitting pose. The first frame of stand_sit is the reference picture
 * that other clips are compared with, so a change to it affects several tests at once.
 */
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "KivoApp/model/AsciiText.h"
#include "KivoApp/model/BehaviorConfigLoader.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "tests/sprites/ShippedSet.h"
#include "tests/support/model/LogRecorder.h"

namespace KivoTest {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using Json = nlohmann::json;

// Reference canvas, the tray crop of the walk frames on it, and the corner kept for the
// spinner and the sleep letters.
constexpr int kCanvasWidth = 288;
constexpr int kCanvasHeight = 270;
constexpr int kHeadTopRow = 35;
// Both ends belong to the crop: columns 20 to 232 are 213 pixels and rows 32 to 238 are 207.
constexpr int kTrayLeft = 20, kTrayRight = 232, kTrayTop = 32, kTrayBottom = 238;
// Side of a square at the top right: with a canvas 288 wide it covers columns 234 to 287 and rows
// 0 to 53.
constexpr int kCornerSize = 54;
// Pixels the sitting cat keeps clear of the wall line, so that it is on screen after peekout.
constexpr int kWallClearance = 2;

// A file that cannot be read yields no text, which the parser rejects with an exception, so the
// calling test fails instead of checking nothing.
Json readJson(const std::string& file) {
  return Json::parse(ShippedSet::readFile(ShippedSet::root() / file));
}

// A session is named by its stem: fish1 stands for fish1enter, fish1loop and fish1done.
void addSessionClips(std::set<std::string>& names, const std::string& variant) {
  for (const char* part : {"enter", "loop", "done"}) {
    names.insert(variant + part);
  }
}

// Every clip the shipped behavior.json and manifest.json name.
std::set<std::string> clipsNamedByFiles() {
  std::set<std::string> names;
  const Json behavior = readJson("behavior.json");
  // The JSON here is const, so [] neither adds a missing key nor reports it properly; every key
  // read this way has to be in the file. Optional keys go through contains() or value() instead.
  const Json& profile = behavior["profile"];
  for (const Json& state : profile["idleStates"]) {
    names.insert(state["action"].get<std::string>());
  }
  names.insert(profile["idleFiller"]["action"].get<std::string>());
  for (const char* list : {"idleLoops", "playActions"}) {
    for (const Json& name : profile[list]) {
      names.insert(name.get<std::string>());
    }
  }
  for (const Json& variant : profile["fishVariants"]) {
    addSessionClips(names, variant.get<std::string>());
  }
  // The key only groups the variants; the clip names come from the lists alone.
  for (const auto& [kind, variants] : profile["context"]["variants"].items()) {
    for (const Json& variant : variants) {
      addSessionClips(names, variant.get<std::string>());
    }
  }
  for (const Json& action : behavior["actions"]) {
    // An explicit clip wins. Without one, the id itself is the clip name, but only for actions
    // whose loopType is "action"; other kinds name their clips in the fields read below.
    if (action.contains("clip")) {
      names.insert(action["clip"].get<std::string>());
    } else if (action.value("loopType", "") == "action") {
      names.insert(action["id"].get<std::string>());
    }
    for (const char* steps : {"sequence", "exitSequence"}) {
      // The empty array as default lets an action leave out either sequence.
      for (const Json& step : action.value(steps, Json::array())) {
        names.insert(step["clip"].get<std::string>());
      }
    }
    // Kept in a named variable because items() only refers to its object; called on a temporary,
    // it would leave the loop reading a destroyed value.
    const Json variants = action.value("variants", Json::object());
    for (const auto& [variant, clips] : variants.items()) {
      for (const Json& clip : clips) {
        std::string name = clip.get<std::string>();
        // Drops a star and what follows it: "spin*3" becomes "spin". Without a star, find() gives
        // npos and the whole name stays.
        names.insert(name.substr(0, name.find('*')));
      }
    }
    if (action.contains("holdAction")) {
      names.insert(action["holdAction"].get<std::string>());
    }
  }
  const Json manifest = readJson("manifest.json");
  names.insert(manifest["defaultIdle"].get<std::string>());
  for (const auto& [state, clip] : manifest["stateMap"].items()) {
    names.insert(clip.get<std::string>());
  }
  for (const char* list : {"randomClick", "randomIdle"}) {
    for (const Json& name : manifest[list]) {
      names.insert(name.get<std::string>());
    }
  }
  // Only the keys are clip names to check here; the blink values are left out.
  for (const auto& [clip, blink] : manifest["idleBlink"].items()) {
    names.insert(clip);
  }
  return names;
}

// Counts folders only, so behavior.json and manifest.json beside them do not appear. Unlike
// frameFiles, this throws when the root is missing.
std::vector<std::string> clipFolders() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(ShippedSet::root())) {
    if (entry.is_directory()) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ShippedSpriteSet, BehaviorFileLoadsThroughTheRealLoader) {
  LogRecorder recorder;
  KivoApp::BehaviorConfigLoader loader(ShippedSet::location(), recorder.log());
  const KivoApp::BehaviorConfig config = loader.load("cat");
  // Exactly one message is allowed, so an extra warning fails the test too. The count has to be
  // updated whenever an action is added to or removed from the table.
  EXPECT_THAT(recorder.messages(),
              ElementsAre("INFO behavior config loaded: profile=cat actions=33"));
  // Makes sure the profile came from the file and is not the built-in fallback.
  EXPECT_NE(config, KivoApp::BehaviorConfigLoader::fallbackProfile());
}

TEST(ShippedSpriteSet, EveryClipAskedForIsARegisteredLowerCaseFolderCountingItsFrames) {
  std::set<std::string> names(ShippedSet::requiredClips().begin(),
                              ShippedSet::requiredClips().end());
  // Joins the list kept in code with the names found in the data; a name in both is checked once.
  names.merge(clipsNamedByFiles());
  LogRecorder recorder;
  KivoApp::SpriteLibrary library(ShippedSet::location(), recorder.log());
  library.loadAll();
  // The number must equal the count of all clip folders, so a folder that fails to register breaks
  // this even if no name asks for it.
  EXPECT_THAT(recorder.messages(),
              ElementsAre("INFO registered " + std::to_string(clipFolders().size()) +
                          " quality-checked actions"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name, KivoApp::asciiLowercase(name));
    EXPECT_TRUE(library.meta(name).qualityChecked) << "not registered";
    const auto frames = ShippedSet::frameFiles(name);
    EXPECT_FALSE(frames.empty());
    const Json meta = readJson(name + "/meta.json");
    // The default of -1 can never equal a number of files, so a missing frameCount fails.
    EXPECT_EQ(meta.value("frameCount", -1), static_cast<int>(frames.size()));
    EXPECT_FALSE(meta.contains("sticky"));
  }
}

TEST(ShippedSpriteSet, WalkCycleIsFramesThirtySevenToFortyNine) {
  std::vector<std::string> names;
  for (const fs::path& file : ShippedSet::frameFiles("walk")) {
    names.push_back(file.filename().string());
  }
  std::vector<std::string> expected;
  // Thirteen frames, from frame_037.png to frame_049.png. The single leading zero works because
  // each number has two digits. Comparing whole lists also rejects extra frames.
  for (int number = 37; number <= 49; ++number) {
    expected.push_back("frame_0" + std::to_string(number) + ".png");
  }
  EXPECT_EQ(names, expected);
}

TEST(ShippedSpriteSet, EveryFrameIsAReferenceCanvasWithBinaryAlphaAndAClearCorner) {
  for (const std::string& clip : clipFolders()) {
    const auto files = ShippedSet::frameFiles(clip);
    ASSERT_FALSE(files.empty()) << clip;
    EXPECT_TRUE(ShippedSet::opaqueBounds(ShippedSet::decodeFrame(files.front())))
        << clip << ": frame 0 is blank, so the contact sheet would show nothing";
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      const KivoApp::RgbaImage frame = ShippedSet::decodeFrame(file);
      // The size is asserted first because the corner loop below indexes pixels by the canvas
      // constants and would leave a smaller image.
      ASSERT_EQ(frame.width, kCanvasWidth);
      ASSERT_EQ(frame.height, kCanvasHeight);
      bool binary = true;
      // Starts at the alpha byte of the first pixel and steps one pixel at a time. Results are
      // gathered in a flag, so a bad frame gives one failure and not one per pixel.
      for (std::size_t at = 3; at < frame.pixels.size(); at += KivoApp::RgbaImage::kChannels) {
        binary = binary && (frame.pixels[at] == 0 || frame.pixels[at] == 255);
      }
      bool cornerClear = true;
      for (int y = 0; y < kCornerSize; ++y) {
        for (int x = kCanvasWidth - kCornerSize; x < kCanvasWidth; ++x) {
          cornerClear = cornerClear && frame.pixels[frame.offset(x, y) + 3] == 0;
        }
      }
      EXPECT_TRUE(binary);
      EXPECT_TRUE(cornerClear) << "top-right corner holds pixels";
    }
  }
}

TEST(ShippedSpriteSet, SittingCatHasItsHeadTopAtRow35AndIsCentred) {
  const auto bounds = ShippedSet::opaqueBounds(
      ShippedSet::decodeFrame(ShippedSet::frameFiles("stand_sit").front()));
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->top, kHeadTopRow);
  EXPECT_LE(bounds->bottom, kTrayBottom);
  // The middle may lie 30 columns either side of 144. Bounds of 100 to 200 have their middle at
  // 150 and pass; dividing by 2.0 keeps half columns.
  EXPECT_NEAR(bounds->left + (bounds->right - bounds->left) / 2.0, kCanvasWidth / 2.0, 30);
}

TEST(ShippedSpriteSet, WalkFramesFitTheTrayCrop) {
  for (const fs::path& file : ShippedSet::frameFiles("walk")) {
    SCOPED_TRACE(file.string());
    const auto bounds = ShippedSet::opaqueBounds(ShippedSet::decodeFrame(file));
    ASSERT_TRUE(bounds);
    EXPECT_GE(bounds->left, kTrayLeft);
    EXPECT_LE(bounds->right, kTrayRight);
    EXPECT_GE(bounds->top, kTrayTop);
    EXPECT_LE(bounds->bottom, kTrayBottom);
  }
}

TEST(ShippedSpriteSet, WallLineLiesRightOfTheSittingCatAndNoWallFrameCrossesIt) {
  const auto peek = ShippedSet::frameFiles("peekright");
  ASSERT_FALSE(peek.empty());
  // The wall line is the rightmost opaque column of the last peekright frame; no column is written
  // down as a constant.
  const auto wall = ShippedSet::opaqueBounds(ShippedSet::decodeFrame(peek.back()));
  ASSERT_TRUE(wall);
  for (const fs::path& file : ShippedSet::frameFiles("stand_sit")) {
    const auto sitting = ShippedSet::opaqueBounds(ShippedSet::decodeFrame(file));
    ASSERT_TRUE(sitting);
    // With the cat's right edge at column 200, the wall must be at 202 or further right.
    EXPECT_LE(sitting->right + kWallClearance, wall->right) << file;
  }
  for (const char* clip : {"walkoutright", "peekright", "peekout"}) {
    for (const fs::path& file : ShippedSet::frameFiles(clip)) {
      const auto bounds = ShippedSet::opaqueBounds(ShippedSet::decodeFrame(file));
      // A blank frame is allowed in these clips and has no edge to compare.
      if (bounds) {
        EXPECT_LE(bounds->right, wall->right) << file;
      }
    }
  }
}

TEST(ShippedSpriteSet, OneShotActionsStartAndEndInTheSittingPose) {
  const KivoApp::RgbaImage sitting =
      ShippedSet::decodeFrame(ShippedSet::frameFiles("stand_sit").front());
  std::vector<std::string> checked;
  for (const std::string& clip : ShippedSet::requiredClips()) {
    const Json meta = readJson(clip + "/meta.json");
    const bool transition =
        clip.find("enter") != std::string::npos || clip.find("done") != std::string::npos ||
        clip.rfind("portal", 0) == 0 || clip.rfind("peek", 0) == 0 || clip.rfind("walkout", 0) == 0;
    const bool posture = clip == "lie" || clip == "swapsit" || clip == "swapstand";
    // A clip whose meta.json has no "loop" counts as looping and is skipped, as are transitions
    // and posture changes, which may begin or end in another pose.
    if (meta.value("loop", true) || transition || posture) {
      continue;
    }
    const auto files = ShippedSet::frameFiles(clip);
    ASSERT_FALSE(files.empty()) << clip;
    EXPECT_EQ(ShippedSet::decodeFrame(files.front()), sitting) << clip << " first frame";
    EXPECT_EQ(ShippedSet::decodeFrame(files.back()), sitting) << clip << " last frame";
    checked.push_back(clip);
  }
  // Guards the filter itself: if it skipped everything, the comparisons above would pass without
  // running. Walk must be left out, as its frames are not the sitting pose.
  EXPECT_THAT(checked, Contains("groom"));
  EXPECT_THAT(checked, Not(Contains("walk")));
}

TEST(ShippedSpriteSet, SessionsStartOrEndInTheSittingPose) {
  const KivoApp::RgbaImage sitting =
      ShippedSet::decodeFrame(ShippedSet::frameFiles("stand_sit").front());
  for (const std::string& clip : ShippedSet::requiredClips()) {
    // The length test demands a stem before "enter". The clip restenter is exempt from starting in
    // the sitting pose.
    const bool enter = clip.size() > 5 && clip.ends_with("enter") && clip != "restenter";
    const bool done = clip.ends_with("done");
    if (!enter && !done) {
      continue;
    }
    const auto files = ShippedSet::frameFiles(clip);
    ASSERT_FALSE(files.empty()) << clip;
    // An enter clip is held to its first frame and a done clip to its last, so a session can be
    // joined to the sitting pose at both ends.
    EXPECT_EQ(ShippedSet::decodeFrame(enter ? files.front() : files.back()), sitting) << clip;
  }
}

}  // namespace
}  // namespace KivoTest
