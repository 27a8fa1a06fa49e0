/*
 * Checks that rendering a canvas through a palette gives premultiplied RGBA pixels, one per
 * character, and no image for a canvas without cells.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "KivoApp/model/PaletteLibrary.h"
#include "KivoApp/model/SpriteEngine.h"

namespace {

using KivoApp::Palette;
using KivoApp::PixelCanvas;
namespace SpriteEngine = KivoApp::SpriteEngine;

TEST(SpriteEngineTest, EmptyCanvasRendersNothing) {
  EXPECT_FALSE(SpriteEngine::render(PixelCanvas{}, KivoApp::PaletteLibrary::gray));
  // A width of 3 without rows still has no cells.
  EXPECT_FALSE(SpriteEngine::render(PixelCanvas::blank(3, 0), KivoApp::PaletteLibrary::gray));
}

// An unknown character such as '?' is no error; it renders like '.'.
TEST(SpriteEngineTest, ClearAndUnknownCharactersAreTransparent) {
  const auto image = SpriteEngine::render(PixelCanvas({"..", ".?"}), KivoApp::PaletteLibrary::gray);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 2);
  EXPECT_TRUE(std::all_of(image->pixels.begin(), image->pixels.end(),
                          [](uint8_t byte) { return byte == 0; }));
}

// The canvas uses one clear cell, then body, outline and eyes. Red 255 at alpha 128 becomes 128,
// opaque colours are unchanged, and white at alpha 1 becomes 1, 1, 1, 1.
TEST(SpriteEngineTest, ColoursArePremultipliedRoundingDown) {
  Palette palette = KivoApp::PaletteLibrary::gray;
  palette.body = {255, 0, 0, 128};
  palette.outline = {201, 99, 3, 255};
  palette.eyes = {255, 255, 255, 1};
  const auto image = SpriteEngine::render(PixelCanvas({".boe"}), palette);
  ASSERT_TRUE(image);
  const std::vector<uint8_t> expected{0, 0, 0, 0, 128, 0, 0, 128, 201, 99, 3, 255, 1, 1, 1, 1};
  EXPECT_EQ(image->pixels, expected);
}

}  // namespace
