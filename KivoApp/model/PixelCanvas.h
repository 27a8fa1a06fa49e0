// A character grid for procedural pixel art: each character names a palette colour, "." is
// transparent. The procedural cat (CatModel) and the sprite generator draw into it.
//
//   PixelCanvas canvas({"..oo..", ".obbo."});
//   canvas.stamp({"e e"}, 1, 1);  // spaces leave the cells below unchanged
#pragma once

#include <string>
#include <vector>

namespace KivoApp {

struct PixelCanvas {
  static constexpr char kClear = '.';
  // A pattern character that stamp() skips.
  static constexpr char kSkip = ' ';

  std::vector<std::string> rows;  // top row first; every row has exactly `width` characters
  int width = 0;
  int height = 0;

  PixelCanvas() = default;
  // Height is the number of strings, width the longest one's length (0 without strings);
  // shorter strings are padded on the right with ".".
  explicit PixelCanvas(const std::vector<std::string>& grid);
  // A width x height canvas of "."; negative sizes count as 0.
  static PixelCanvas blank(int width, int height);

  // Writes `symbol` at column x, row y; a cell outside the grid is skipped.
  void set(char symbol, int x, int y);
  // Copies `pattern` with its top-left corner at (x, y), skipping spaces and cells outside.
  void stamp(const std::vector<std::string>& pattern, int x, int y);
  // The character at (x, y), or "." outside the grid.
  char charAt(int x, int y) const;

  bool operator==(const PixelCanvas&) const = default;
};

}  // namespace KivoApp
