// A tiny sprite set written into a temporary folder, so a test builds a real SpriteLibrary (and
// a behaviour file beside it) in a few lines. Frames are small generated PNG files.
//
//   SpriteSetFixture sprites({{.name = "groom", .frames = 5}, {.name = "nap", .sticky = true}});
//   KivoApp::SpriteLibrary library(sprites.location(), recorder.log());
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/model/SpriteFolder.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {

// One action folder: its meta.json and `frames` generated frames.
struct FixtureClip {
  std::string name;
  int frames = 1;
  double fps = 10;
  bool loop = true;
  std::optional<double> seconds{};  // written only when given
  bool sticky = false;
  bool qualityChecked = true;
};

class SpriteSetFixture {
 public:
  // Frames are kFrameWidth x kFrameHeight with an opaque block at columns kBlockLeft to
  // kBlockRight, rows kBlockTop to kBlockBottom; elsewhere transparent.
  static constexpr int kFrameWidth = 8;
  static constexpr int kFrameHeight = 6;
  static constexpr int kBlockLeft = 2;
  static constexpr int kBlockRight = 5;
  static constexpr int kBlockTop = 1;
  static constexpr int kBlockBottom = 4;

  // An empty sprite folder (it exists, so the catalogue finds it).
  SpriteSetFixture();
  explicit SpriteSetFixture(const std::vector<FixtureClip>& clips);

  // Writes the clip's meta.json and its frames "frame_000.png", "frame_001.png", ...
  void addClip(const FixtureClip& clip);

  void writeManifest(std::string_view json) const;
  void writeBehavior(std::string_view json) const;
  // Writes `json` as the clip's meta.json, replacing any.
  void writeMeta(std::string_view clip, std::string_view json) const;
  // Writes `image` as a PNG file named `fileName` in the clip's folder.
  void writeFrame(std::string_view clip, std::string_view fileName,
                  const KivoApp::RgbaImage& image) const;
  // Writes any file below the sprite folder.
  std::filesystem::path writeFile(const std::filesystem::path& relative,
                                  std::string_view content) const;

  // The generated frame number `index`: the block's red channel holds index % 256.
  static KivoApp::RgbaImage frameImage(int index);

  const std::filesystem::path& root() const { return root_; }
  // A bundle location under which findSpritesRoot() finds root().
  KivoApp::BundleLocation location() const;

 private:
  TempFolder folder_;
  std::filesystem::path root_;
};

}  // namespace KivoTest
