// The icon fits the idle cat's visible pixels into a transparent square.
#include <gtest/gtest.h>

#include "KivoApp/shell/core/AppIcon.h"
#include "tests/shell/RenderedImage.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace {

using KivoTest::pixelAt;

// The 60 x 40 result is centred in 64 x 64: (64 - 60) / 2 = 2 clear columns on each side and (64 -
// 40) / 2 = 12 clear rows above and below.
TEST(AppIcon, TheVisiblePixelsFillTheSquareInsideItsMargin) {
  // A 30 x 20 opaque block off-centre in a 40 x 40 frame: scaled by 2 into 60 x 40.
  KivoTest::SpriteSetFixture sprites;
  KivoApp::RgbaImage frame = KivoApp::RgbaImage::transparent(40, 40);
  for (int y = 10; y < 30; ++y) {
    for (int x = 4; x < 34; ++x) {
      // Only the alpha byte is set; the block stays black, so alpha alone makes it visible.
      frame.pixels[frame.offset(x, y) + 3] = 255;
    }
  }
  sprites.addClip({.name = "stand_sit", .frames = 0});
  sprites.writeFrame("stand_sit", "frame_000.png", frame);
  KivoTest::LogRecorder recorder;
  KivoApp::SpriteLibrary library(sprites.location(), recorder.log());
  const auto icon = KivoApp::AppIcon::render(library, 64);
  ASSERT_TRUE(icon) << icon.error();
  ASSERT_EQ(icon.value().width, 64);
  ASSERT_EQ(icon.value().height, 64);
  const KivoApp::RgbaImage& image = icon.value();
  EXPECT_EQ(pixelAt(image, 32, 32)[3], 255);
  EXPECT_EQ(pixelAt(image, 0, 0)[3], 0);
  EXPECT_EQ(pixelAt(image, 63, 63)[3], 0);
  // Centred: the edges blend alike on both sides, across and down.
  for (int i = 0; i < 64; ++i) {
    // Column i mirrors 63 - i, so an offset of a single pixel shows up at the edges.
    EXPECT_EQ(pixelAt(image, i, 32)[3], pixelAt(image, 63 - i, 32)[3]) << "column " << i;
    EXPECT_EQ(pixelAt(image, 32, i)[3], pixelAt(image, 32, 63 - i)[3]) << "row " << i;
  }
  // Column 3 and row 13 lie one pixel inside the block's edges at 2 and 12, clear of the blended
  // border; row 10 lies outside.
  EXPECT_EQ(pixelAt(image, 3, 32)[3], 255) << "the block fills the width inside the margin";
  EXPECT_EQ(pixelAt(image, 32, 13)[3], 255);
  EXPECT_EQ(pixelAt(image, 32, 10)[3], 0) << "and is centred down";
}

// The frame exists and can be read, but without an opaque pixel there is nothing to fit, so render
// fails instead of returning an empty square.
TEST(AppIcon, WithoutAVisibleIdleFrameThereIsNoIcon) {
  KivoTest::SpriteSetFixture sprites({{.name = "groom"}});
  sprites.addClip({.name = "stand_sit", .frames = 0});
  sprites.writeFrame("stand_sit", "frame_000.png", KivoApp::RgbaImage::transparent(8, 8));
  KivoTest::LogRecorder recorder;
  KivoApp::SpriteLibrary library(sprites.location(), recorder.log());
  EXPECT_FALSE(KivoApp::AppIcon::render(library, 64));
}

}  // namespace
