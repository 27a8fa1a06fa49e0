/*
 * Reads the built sprite set for the sprite tests: where it lies, which clips it must hold, and
 * what a frame's pixels cover. The folder and the generator are paths fixed at compile time by
 * macros. A check usually goes from frameFiles to decodeFrame to opaqueBounds. Trouble on that
 * path comes back as an empty list, image or bounds instead of an exception, so callers test for
 * emptiness before they use front(), back() or a bound.
 */
#include "tests/sprites/ShippedSet.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "KivoApp/model/PngImage.h"

namespace KivoTest::ShippedSet {

namespace fs = std::filesystem;

fs::path root() {
  return KIVO_SPRITES_DIR;
}

// Two parent steps undo the layout: from /b/kivo_KivoApp.bundle/sprites they lead to /b. The
// macro's path must not end in a slash, since parent_path() would spend one step on removing it.
KivoApp::BundleLocation location() {
  // The set lives at <bundle folder>/kivo_KivoApp.bundle/sprites.
  return {.bundleFolder = root().parent_path().parent_path(), .resourcesFolder = std::nullopt};
}

fs::path generator() {
  return KIVO_SPRITEGEN;
}

// Built on the first call and kept until exit, so the reference stays valid for callers that loop
// over it.
const std::vector<std::string>& requiredClips() {
  static const std::vector<std::string> names{
      // idle, state and posture holds; launch, quit and wall
      "stand_sit", "sitrest", "walk", "stand", "talk", "dragged", "sleeploop", "writeloop",
      "portalin", "portalout", "walkoutright", "peekright", "peekout", "idleloop", "swayidle",
      // looks and reactions
      "lookright", "lookupright", "lookup", "lookupleft", "lookleft", "lookdownleft", "lookdown",
      "lookdownright", "reactup1", "reactup2", "reactup3", "reactdown", "reactleft1", "reactleft2",
      "reactright1", "reactright2", "reactupleft", "reactupright", "reactdownleft1",
      "reactdownleft2", "reactdownright1", "reactdownright2",
      // posture, sleep and rest
      "lie", "restenter", "swapsit", "swapstand", "sleepenter", "sleepdone", "tuckenter",
      "tuckloop", "tuckdone",
      // work, fish and system activity sessions
      "writeenter", "writedone", "phoneenter", "phoneloop", "phonedone", "knitenter", "knitloop",
      "knitdone", "knit", "fish1enter", "fish1loop", "fish1done", "fish2enter", "fish2loop",
      "fish2done", "fish3enter", "fish3loop", "fish3done", "fish4enter", "fish4loop", "fish4done",
      "fish5enter", "fish5loop", "fish5done", "headphonesenter", "headphonesloop", "headphonesdone",
      "guitarenter", "guitarloop", "guitardone", "tvwatchenter", "tvwatchloop", "tvwatchdone",
      "popcornenter", "popcornloop", "popcorndone", "paperworkenter", "paperworkloop",
      "paperworkdone", "laptopenter", "laptoploop", "laptopdone",
      // the animation actions of the default table
      "groom", "stretchyawn", "playalone", "happy1", "happy2", "happy3", "joy", "anger", "sorrow",
      "cheer", "scared", "sobface", "childday", "gangnam", "christmas", "stinkdance", "takeoff",
      "boxing", "bounce", "wiggle", "pawwave", "chasetail", "knead", "batpaw", "pounce", "spin",
      "slack1", "slack2", "slack3", "slack4", "slack5", "slack6", "slack7", "lazystretch",
      "ballplay", "batball", "sniffscratch", "butterflyplay1", "plead", "jump", "jumpleft",
      "jumpright", "lazystretch2", "headpat", "tailstretch", "rollover", "scratchear", "lickpit",
      "heart", "eat", "drink", "screenshot", "screenrecord"};
  return names;
}

// A clip without a folder gives an empty list, because the iterator gets an error code to fill
// instead of throwing.
std::vector<fs::path> frameFiles(const std::string& clip) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root() / clip, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame_", 0) == 0 && entry.path().extension() == ".png") {
      files.push_back(entry.path());
    }
  }
  // Directory order is unspecified, and front() and back() must be the first and last frame. The
  // sort compares text, so numbers need equal width: frame_10 would come before frame_9.
  std::sort(files.begin(), files.end());
  return files;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

KivoApp::RgbaImage decodeFrame(const fs::path& path) {
  auto image = KivoApp::PngImage::decode(readFile(path));
  if (!image) {
    // Records a failure without leaving the test, so the caller continues with the empty image.
    ADD_FAILURE() << path << ": " << image.error();
    return {};
  }
  return std::move(image).value();
}

std::optional<Bounds> opaqueBounds(const KivoApp::RgbaImage& image) {
  std::optional<Bounds> bounds;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.pixels[image.offset(x, y) + 3] == 0) {
        continue;
      }
      // The first opaque pixel seeds all four sides. Pixels (5,2) and (3,4) give left 3, top 2,
      // right 5, bottom 4, which is 3 columns wide because both ends count.
      if (!bounds) {
        bounds = Bounds{x, y, x, y};
      }
      bounds->left = std::min(bounds->left, x);
      bounds->right = std::max(bounds->right, x);
      bounds->top = std::min(bounds->top, y);
      bounds->bottom = std::max(bounds->bottom, y);
    }
  }
  return bounds;
}

}  // namespace KivoTest::ShippedSet
