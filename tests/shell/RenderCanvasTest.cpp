// The offline render modes' drawing: exact backgrounds, placement from the bottom-left, scaling.
#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "KivoApp/shell/core/RenderCanvas.h"
#include "tests/shell/RenderedImage.h"

namespace {

using KivoApp::RgbaImage;
using KivoApp::RenderCanvas::Colour;
using KivoTest::Pixel;
using KivoTest::pixelAt;
using KivoTest::solidImage;

constexpr Colour kGrey{100, 100, 100};

// Each component is scaled by 255 and rounded to the nearest byte: 0.85 gives 216.75, so 217, and
// 0.16 gives 40.8, so 41, where cutting the fraction off would give one less. The last case pins
// the half: 0.5 gives 127.5 and must become 128.
TEST(RenderCanvas, BackgroundsRoundTheirComponentsToBytes) {
  const struct {
    Colour colour;
    Pixel pixel;
  } cases[] = {
      {Colour::ofUnit(0.85, 0.2, 0.85), {217, 51, 217, 255}},
      {Colour::ofUnit(0.16, 0.16, 0.18), {41, 41, 46, 255}},
      {Colour::ofUnit(0, 1, 0.5), {0, 255, 128, 255}},
  };
  for (const auto& c : cases) {
    const RgbaImage canvas = KivoApp::RenderCanvas::filled(3, 2, c.colour);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(pixelAt(canvas, x, y), c.pixel);
      }
    }
  }
}

// The rectangle has the sprite's own size and whole-number edges, so each sprite pixel meets
// exactly one canvas pixel and the results can be compared for equality. The two pixels not
// written below stay transparent.
TEST(RenderCanvas, AWholePixelPlacementAtScaleOneCopiesAndBlendsExactly) {
  RgbaImage sprite = RgbaImage::transparent(2, 2);
  const Pixel topLeft{200, 0, 0, 255};
  const Pixel halfBlue{0, 0, 100, 128};  // premultiplied
  std::copy(topLeft.begin(), topLeft.end(), sprite.pixels.begin() + sprite.offset(0, 0));
  std::copy(halfBlue.begin(), halfBlue.end(), sprite.pixels.begin() + sprite.offset(1, 1));
  RgbaImage canvas = KivoApp::RenderCanvas::filled(4, 4, kGrey);
  // Bottom edge 1 above the canvas bottom: the sprite's rows land on canvas rows 1 and 2.
  KivoApp::RenderCanvas::draw(canvas, sprite, {.x = 1, .y = 1, .width = 2, .height = 2});

  // With the canvas 4 high, the rectangle's top edge is at 4 - (1 + 2) = 1 from the top, so sprite
  // pixel (0, 0) lands on canvas (1, 1) and (1, 1) on (2, 2).
  const Pixel grey{100, 100, 100, 255};
  EXPECT_EQ(pixelAt(canvas, 1, 1), topLeft);
  EXPECT_EQ(pixelAt(canvas, 2, 1), grey) << "a transparent pixel leaves the canvas";
  EXPECT_EQ(pixelAt(canvas, 1, 2), grey);
  // Source over: 100 + 100 x (1 - 128/255) = 149.8 in blue, 49.8 in red and green.
  EXPECT_EQ(pixelAt(canvas, 2, 2), (Pixel{50, 50, 150, 255}));
  // All six lie outside columns 1 to 2 and rows 1 to 2: the four corners, and the pixels directly
  // above and below the sprite's left column.
  for (const auto& [x, y] : {std::pair{0, 0}, {3, 3}, {0, 3}, {3, 0}, {1, 0}, {1, 3}}) {
    EXPECT_EQ(pixelAt(canvas, x, y), grey) << x << ", " << y;
  }
}

// The single source pixel is stretched over x = 0.5 to 2.5. Columns 0 and 2 are half covered, so
// over black they get 200 x 0.5 = 100, column 1 is covered whole, and column 3 is not touched.
TEST(RenderCanvas, FractionalEdgesArePartlyCovered) {
  RgbaImage canvas = KivoApp::RenderCanvas::filled(4, 1, {0, 0, 0});
  KivoApp::RenderCanvas::draw(canvas, solidImage(1, 1, {200, 200, 200, 255}),
                              {.x = 0.5, .y = 0, .width = 2, .height = 1});
  EXPECT_EQ(pixelAt(canvas, 0, 0)[0], 100);
  EXPECT_EQ(pixelAt(canvas, 1, 0)[0], 200);
  EXPECT_EQ(pixelAt(canvas, 2, 0)[0], 100);
  EXPECT_EQ(pixelAt(canvas, 3, 0)[0], 0);
}

TEST(RenderCanvas, ShrinkingAveragesEverySourcePixel) {
  // Alternating black and white columns shrunk to a third: every canvas pixel is a mean grey,
  // where sampling without averaging would pick stripes.
  RgbaImage stripes = RgbaImage::transparent(12, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 12; ++x) {
      const uint8_t value = x % 2 == 0 ? 0 : 255;
      const Pixel pixel{value, value, value, 255};
      std::copy(pixel.begin(), pixel.end(), stripes.pixels.begin() + stripes.offset(x, y));
    }
  }
  RgbaImage canvas = KivoApp::RenderCanvas::filled(4, 1, {0, 0, 0});
  KivoApp::RenderCanvas::draw(canvas, stripes, {.x = 0, .y = 0, .width = 4, .height = 1});
  // Three source columns fall under each canvas pixel. Their plain mean would be 85 or 170,
  // outside the accepted 112 to 144, so the weighting has to reach beyond those three columns.
  for (int x = 0; x < 4; ++x) {
    EXPECT_NEAR(pixelAt(canvas, x, 0)[0], 128, 16) << x;
    EXPECT_EQ(pixelAt(canvas, x, 0)[3], 255);
  }
}

TEST(RenderCanvas, PartsOutsideTheCanvasAreCutAndDegenerateRectanglesDrawNothing) {
  const RgbaImage sprite = solidImage(4, 4, {9, 9, 9, 255});
  RgbaImage canvas = KivoApp::RenderCanvas::filled(3, 3, kGrey);
  // The rectangle spans columns -2 to 1 and, counted from the top of the 3-pixel canvas, rows -2
  // to 1. Pixel (1, 0) is therefore inside, (2, 0) just right of it and (0, 2) just below it.
  KivoApp::RenderCanvas::draw(canvas, sprite, {.x = -2, .y = 1, .width = 4, .height = 4});
  EXPECT_EQ(pixelAt(canvas, 1, 0), (Pixel{9, 9, 9, 255}));
  EXPECT_EQ(pixelAt(canvas, 2, 0), (Pixel{100, 100, 100, 255}));
  EXPECT_EQ(pixelAt(canvas, 0, 2), (Pixel{100, 100, 100, 255}));

  // The copy is compared once, after all the draws, so a change made by one of them fails the
  // test. The rectangles have no width, a negative height, a position far beyond the range of an
  // int, an infinite width and a position that is not a number.
  const RgbaImage before = canvas;
  for (const KivoApp::RenderCanvas::Rect& rect :
       {KivoApp::RenderCanvas::Rect{0, 0, 0, 3},
        {0, 0, 3, -1},
        {1e300, 0, 3, 3},
        {0, 0, std::numeric_limits<double>::infinity(), 3},
        {std::numeric_limits<double>::quiet_NaN(), 0, 3, 3}}) {
    KivoApp::RenderCanvas::draw(canvas, sprite, rect);
  }
  // Here the rectangle is valid, but the image has no pixels to take a colour from.
  KivoApp::RenderCanvas::draw(canvas, RgbaImage{}, {0, 0, 3, 3});
  EXPECT_EQ(canvas, before);
}

}  // namespace
