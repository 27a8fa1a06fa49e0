/*
 * Checks the character grid behind PixelCanvas: short rows are padded with '.', reads outside the
 * grid give '.', and writes there change nothing.
 */
#include <gtest/gtest.h>

#include "KivoApp/model/PixelCanvas.h"

namespace {

using KivoApp::PixelCanvas;

TEST(PixelCanvasTest, GridIsPaddedToItsLongestRow) {
  const PixelCanvas canvas({"ab", "c"});
  EXPECT_EQ(canvas.width, 2);
  EXPECT_EQ(canvas.height, 2);
  EXPECT_EQ(canvas.rows[1], "c.");
}

TEST(PixelCanvasTest, NoStringsGiveAnEmptyCanvas) {
  const PixelCanvas canvas(std::vector<std::string>{});
  EXPECT_EQ(canvas.width, 0);
  EXPECT_EQ(canvas.height, 0);
}

TEST(PixelCanvasTest, CellsOutsideTheGridReadClearAndIgnoreWrites) {
  struct Case {
    int x;
    int y;
  };
  // The grid is 3 by 2, so each case lies exactly one cell beyond one side.
  for (const Case c : {Case{-1, 0}, Case{0, -1}, Case{3, 0}, Case{0, 2}}) {
    PixelCanvas canvas({"abc", "def"});
    const PixelCanvas before = canvas;
    EXPECT_EQ(canvas.charAt(c.x, c.y), '.') << c.x << "," << c.y;
    canvas.set('z', c.x, c.y);
    EXPECT_EQ(canvas, before) << c.x << "," << c.y;
  }
}

TEST(PixelCanvasTest, StampSkipsSpacesAndClipsAtTheEdges) {
  PixelCanvas canvas = PixelCanvas::blank(3, 2);
  canvas.set('q', 1, 1);
  // Row "x x" lands on y 1 and its space spares the 'q'; the second row falls below the canvas.
  canvas.stamp({"x x", "y yzz"}, 0, 1);
  EXPECT_EQ(canvas.rows, (std::vector<std::string>{"...", "xqx"}));
  // Only 'd', at column 1 and row 1 of the stamp, reaches the canvas, at 0,0.
  canvas.stamp({"ab", "cd"}, -1, -1);
  EXPECT_EQ(canvas.rows, (std::vector<std::string>{"d..", "xqx"}));
}

}  // namespace
