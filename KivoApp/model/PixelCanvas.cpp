/*
 * Keeps a character grid rectangular, so that one bounds check against width and height covers
 * both reading and writing. Stamping goes through the checked set, which clips patterns at the
 * edges.
 */
#include "KivoApp/model/PixelCanvas.h"

#include <algorithm>
#include <cstddef>

namespace KivoApp {
namespace {

// Relies on every row having exactly width characters; the row strings themselves are not checked.
bool inside(const PixelCanvas& canvas, int x, int y) {
  return x >= 0 && y >= 0 && x < canvas.width && y < canvas.height;
}

}  // namespace

PixelCanvas::PixelCanvas(const std::vector<std::string>& grid)
    : rows(grid), height(static_cast<int>(grid.size())) {
  std::size_t longest = 0;
  for (const std::string& row : grid) {
    longest = std::max(longest, row.size());
  }
  width = static_cast<int>(longest);
  // Only lengthens rows: "ab" beside "abcd" becomes "ab..".
  for (std::string& row : rows) {
    row.resize(longest, kClear);
  }
}

PixelCanvas PixelCanvas::blank(int width, int height) {
  // Clamped before the casts, as -1 converted to std::size_t would be a huge length.
  const int columns = std::max(width, 0);
  const int count = std::max(height, 0);
  return PixelCanvas(std::vector<std::string>(
      static_cast<std::size_t>(count), std::string(static_cast<std::size_t>(columns), kClear)));
}

void PixelCanvas::set(char symbol, int x, int y) {
  if (inside(*this, x, y)) {
    rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = symbol;
  }
}

void PixelCanvas::stamp(const std::vector<std::string>& pattern, int x, int y) {
  for (std::size_t row = 0; row < pattern.size(); ++row) {
    const std::string& line = pattern[row];
    for (std::size_t column = 0; column < line.size(); ++column) {
      // Only a space is skipped; a "." is written and clears the cell.
      if (line[column] != kSkip) {
        set(line[column], x + static_cast<int>(column), y + static_cast<int>(row));
      }
    }
  }
}

char PixelCanvas::charAt(int x, int y) const {
  if (!inside(*this, x, y)) {
    return kClear;
  }
  return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

}  // namespace KivoApp
