/*
 * Writes clip folders of JSON settings and generated PNG frames below one sprite root inside a
 * temporary folder. addClip() turns a clip's fields into JSON and its frame count into images, and
 * every writer ends in writeFile(), which puts the sprite root in front of the relative path. The
 * files last as long as the fixture, which owns the temporary folder.
 */
#include "tests/support/model/SpriteSetFixture.h"

#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "KivoApp/model/PngImage.h"

namespace KivoTest {
namespace {

constexpr const char* kBundledSprites = "kivo_KivoApp.bundle/sprites";
constexpr uint8_t kOpaque = 255;

// Pads to three digits: 7 gives "frame_007.png", while 1000 gives "frame_1000.png", which sorts by
// name before "frame_101.png".
std::string frameName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%03d.png", index);
  return name;
}

}  // namespace

// folder_ must stay declared before root_, since members are built in that order and makeFolder()
// needs the finished folder.
SpriteSetFixture::SpriteSetFixture() : root_(folder_.makeFolder(kBundledSprites)) {}

SpriteSetFixture::SpriteSetFixture(const std::vector<FixtureClip>& clips) : SpriteSetFixture() {
  for (const auto& clip : clips) {
    addClip(clip);
  }
}

void SpriteSetFixture::addClip(const FixtureClip& clip) {
  nlohmann::json meta{{"qualityChecked", clip.qualityChecked},
                      {"fps", clip.fps},
                      {"loop", clip.loop},
                      {"sticky", clip.sticky}};
  // Without a given length the key is left out altogether, not written as null.
  if (clip.seconds) {
    meta["seconds"] = *clip.seconds;
  }
  writeMeta(clip.name, meta.dump());
  for (int i = 0; i < clip.frames; ++i) {
    writeFrame(clip.name, frameName(i), frameImage(i));
  }
}

void SpriteSetFixture::writeManifest(std::string_view json) const {
  writeFile("manifest.json", json);
}

void SpriteSetFixture::writeBehavior(std::string_view json) const {
  writeFile("behavior.json", json);
}

void SpriteSetFixture::writeMeta(std::string_view clip, std::string_view json) const {
  writeFile(std::filesystem::path(clip) / "meta.json", json);
}

void SpriteSetFixture::writeFrame(std::string_view clip, std::string_view fileName,
                                  const KivoApp::RgbaImage& image) const {
  auto png = KivoApp::PngImage::encode(image);
  if (!png) {
    throw std::runtime_error("cannot encode a fixture frame: " + png.error());
  }
  writeFile(std::filesystem::path(clip) / fileName, png.value());
}

std::filesystem::path SpriteSetFixture::writeFile(const std::filesystem::path& relative,
                                                  std::string_view content) const {
  return folder_.write(std::filesystem::path(kBundledSprites) / relative, content);
}

KivoApp::RgbaImage SpriteSetFixture::frameImage(int index) {
  auto image = KivoApp::RgbaImage::transparent(kFrameWidth, kFrameHeight);
  // Both bounds are inclusive, so columns 2 to 5 and rows 1 to 4 fill a 4 x 4 block.
  for (int y = kBlockTop; y <= kBlockBottom; ++y) {
    for (int x = kBlockLeft; x <= kBlockRight; ++x) {
      const auto at = image.offset(x, y);
      // The red value wraps, so frames 0 and 256 are the same picture.
      image.pixels[at] = static_cast<uint8_t>(index % 256);
      image.pixels[at + 3] = kOpaque;
    }
  }
  return image;
}

KivoApp::BundleLocation SpriteSetFixture::location() const {
  return {.bundleFolder = folder_.path(), .resourcesFolder = std::nullopt};
}

}  // namespace KivoTest
