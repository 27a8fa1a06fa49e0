/*
 * Checks that cropping a frame to its visible pixels loses nothing: whole() must rebuild the
 * original image, and alphaAt() must answer in the original's coordinates.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/model/SpriteFrame.h"
#include "tests/support/model/InkedFrame.h"

namespace KivoApp {
namespace {

using KivoTest::inkedFrame;

// Any alpha above 0 counts as visible. In the third case the ink spans columns 2 to 7 and rows 1
// to 4, giving a box of 6 by 4 at 2, 1. Without visible pixels the box is all zeros, but the frame
// keeps its full size.
TEST(SpriteFrameTest, CropKeepsTheBoxOfEveryVisiblePixelAndGivesTheWholeFrameBack) {
  const struct {
    const char* label;
    RgbaImage image;
    int left, top, width, height;
  } cases[] = {
      {"one faint pixel still counts", inkedFrame(7, 5, {{4, 2, 1}}), 4, 2, 1, 1},
      {"pixels at far corners span the box", inkedFrame(7, 5, {{1, 3, 255}, {5, 1, 90}}), 1, 1, 5,
       3},
      {"the widest columns come from different rows, an empty row between",
       inkedFrame(9, 6, {{6, 1, 40}, {7, 1, 255}, {3, 3, 9}, {2, 4, 200}}), 2, 1, 6, 4},
      {"a frame inked to its edges is kept whole", inkedFrame(3, 2, {{0, 0, 255}, {2, 1, 255}}), 0,
       0, 3, 2},
      {"a transparent frame keeps no pixels", RgbaImage::transparent(6, 4), 0, 0, 0, 0},
      {"an empty frame", RgbaImage::transparent(0, 0), 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SpriteFrame frame = SpriteFrame::cropped(c.image);
    EXPECT_EQ((std::vector{frame.width, frame.height}),
              (std::vector{c.image.width, c.image.height}));
    EXPECT_EQ((std::vector{frame.boxLeft, frame.boxTop, frame.box.width, frame.box.height}),
              (std::vector{c.left, c.top, c.width, c.height}));
    EXPECT_EQ(frame.box.pixels.size(), RgbaImage::byteCount(c.width, c.height));
    EXPECT_EQ(frame.whole(), c.image);
    // Runs one cell past every side, where alphaAt() must give 0 rather than read outside the box.
    for (int row = -1; row <= c.image.height; ++row) {
      for (int col = -1; col <= c.image.width; ++col) {
        const bool inside = row >= 0 && col >= 0 && row < c.image.height && col < c.image.width;
        EXPECT_EQ(frame.alphaAt(col, row),
                  inside ? c.image.pixels[c.image.offset(col, row) + 3] : 0)
            << col << ", " << row;
      }
    }
  }
}

}  // namespace
}  // namespace KivoApp
