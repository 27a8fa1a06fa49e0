// Where the build put the generated sprite set, and small readers the checks of the set share:
// frame files of a clip, decoded frames and the bounds of their opaque pixels.
//
//   for (const auto& file : ShippedSet::frameFiles("walk")) ...
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/model/SpriteFolder.h"

namespace KivoTest::ShippedSet {

// The generated sprite folder and a bundle location whose first candidate is that folder.
std::filesystem::path root();
KivoApp::BundleLocation location();
// The path of the generator program.
std::filesystem::path generator();

// Every clip name the running pet can ask for, as the default table and the engine name them.
const std::vector<std::string>& requiredClips();

// The clip's frame files, sorted by name.
std::vector<std::filesystem::path> frameFiles(const std::string& clip);
std::string readFile(const std::filesystem::path& path);
// Decodes a frame file; fails the current test (and gives an empty image) when it cannot.
KivoApp::RgbaImage decodeFrame(const std::filesystem::path& path);

// Inclusive bounds of the pixels whose alpha is not 0; absent for an empty image.
struct Bounds {
  int left;
  int top;
  int right;
  int bottom;
};
std::optional<Bounds> opaqueBounds(const KivoApp::RgbaImage& image);

}  // namespace KivoTest::ShippedSet
