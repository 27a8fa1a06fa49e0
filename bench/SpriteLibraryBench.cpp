// Cost of the catalogue look-ups the engine makes on every tick (hasAction, duration, meta) and
// of the hit-test mask look-up, once cached; and of decoding one full-size sprite frame, and of
// checking that it loads.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "KivoApp/model/Log.h"
#include "KivoApp/model/PngImage.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "tests/support/model/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using KivoApp::PngImage;
using KivoApp::RgbaImage;
using KivoApp::SpriteLibrary;

constexpr int kFrameWidth = 288;
constexpr int kFrameHeight = 270;
constexpr int kClips = 40;

// A full-size frame with an opaque middle, as a sprite of the shipped set looks.
RgbaImage spriteFrame() {
  auto image = RgbaImage::transparent(kFrameWidth, kFrameHeight);
  for (int y = kFrameHeight / 4; y < kFrameHeight * 3 / 4; ++y) {
    for (int x = kFrameWidth / 4; x < kFrameWidth * 3 / 4; ++x) {
      image.pixels[image.offset(x, y) + 3] = 255;
    }
  }
  return image;
}

// A sprite set of kClips one-frame clips in a temporary folder, removed at exit.
class BenchSprites {
 public:
  BenchSprites() {
    const fs::path root = "kivo_KivoApp.bundle/sprites";
    const auto frame = PngImage::encode(spriteFrame()).value();
    for (int i = 0; i < kClips; ++i) {
      const auto clip = root / ("clip" + std::to_string(i));
      folder_.write(clip / "meta.json", R"({"qualityChecked": true, "fps": 12})");
      folder_.write(clip / "frame_000.png", frame);
    }
  }

  SpriteLibrary& library() {
    static KivoApp::Log quiet(
        {.filePath = "/dev/null", .standardError = false, .systemLog = false, .observer = {}});
    static SpriteLibrary library({.bundleFolder = folder_.path(), .resourcesFolder = std::nullopt},
                                 quiet);
    return library;
  }

 private:
  KivoTest::TempFolder folder_;
};

SpriteLibrary& warmLibrary() {
  static BenchSprites sprites;
  auto& library = sprites.library();
  library.stageSize();  // registers and loads every frame
  return library;
}

void BM_HasActionCached(benchmark::State& state) {
  auto& library = warmLibrary();
  for (auto _ : state) {
    benchmark::DoNotOptimize(library.hasAction("clip17"));
  }
}
BENCHMARK(BM_HasActionCached);

void BM_DurationAndMeta(benchmark::State& state) {
  auto& library = warmLibrary();
  for (auto _ : state) {
    benchmark::DoNotOptimize(library.duration("clip17"));
    benchmark::DoNotOptimize(library.meta("clip17").sticky);
  }
}
BENCHMARK(BM_DurationAndMeta);

void BM_UnknownClipLookup(benchmark::State& state) {
  auto& library = warmLibrary();
  for (auto _ : state) {
    benchmark::DoNotOptimize(library.hasAction("no-such-clip"));
  }
}
BENCHMARK(BM_UnknownClipLookup);

void BM_AlphaMaskCached(benchmark::State& state) {
  auto& library = warmLibrary();
  library.alphaMask("clip3", 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(library.alphaMask("clip3", 0));
  }
}
BENCHMARK(BM_AlphaMaskCached);

void BM_DecodeSpriteFrame(benchmark::State& state) {
  const auto png = PngImage::encode(spriteFrame()).value();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PngImage::decode(png));
  }
}
BENCHMARK(BM_DecodeSpriteFrame);

// The check that tells whether a frame file loads, without producing its pixels.
void BM_VerifySpriteFrame(benchmark::State& state) {
  const auto png = PngImage::encode(spriteFrame()).value();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PngImage::verify(png));
  }
}
BENCHMARK(BM_VerifySpriteFrame);

}  // namespace
