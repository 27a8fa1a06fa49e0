/*
 * Checks a small pixel font by drawing text into rows of characters and comparing them with
 * pictures written out in the tests. The helper marks the squares the draw callback reports,
 * flipping y because drawing counts upwards from the bottom row while a picture reads from the
 * top. Other cases pass their own callback to see exact coordinates, or compare counts and widths
 * directly.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/view/MeowFont.h"

namespace KivoApp {
namespace {

using ::testing::ElementsAreArray;

// The squares a text draws at pixel size 1, as rows of '#' and '.', top row first.
std::vector<std::string> picture(const std::string& text, int width) {
  std::vector<std::string> rows(MeowFont::kGlyphHeight,
                                std::string(static_cast<std::size_t>(width), '.'));
  MeowFont::draw(text, 0, 0, 1, [&](double x, double y, double side) {
    EXPECT_EQ(side, 1);
    const int row = MeowFont::kGlyphHeight - 1 - static_cast<int>(y);
    // at() throws for a square outside the picture, so a wrong width or offset fails the test
    // instead of writing out of bounds.
    rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(x)) = '#';
  });
  return rows;
}

TEST(MeowFont, DrawsGlyphsSixPixelsApartWithBlankCellsForUnknownCharacters) {
  // Cells are 5 squares wide with a gap of 1, so four characters take 4 * 6 - 1 = 23 columns, and
  // the stroke of "!" stands in column 3 * 6 + 2 = 20.
  EXPECT_THAT(picture("m~x!", 23), ElementsAreArray<std::string>({
                                       "#...#...............#..",
                                       "##.##...............#..",
                                       "#.#.#..#............#..",
                                       "#.#.#.#.#.#.........#..",
                                       "#...#....#..........#..",
                                       "#...#..................",
                                       "#...#...............#..",
                                   }));
}

TEST(MeowFont, EveryMeowLetterHasItsGlyphInBothCases) {
  for (char c : std::string("AEMNOPRUWY~! ")) {
    const auto upper = picture(std::string(1, c), 5);
    EXPECT_EQ(picture(std::string(1, static_cast<char>(std::tolower(c))), 5), upper) << c;
    const MeowFont::Glyph& glyph = MeowFont::glyph(static_cast<char32_t>(c));
    EXPECT_THAT(upper, ElementsAreArray(glyph.begin(), glyph.end())) << c;
  }
  // A, E, M, ... are not blank; only the space is.
  EXPECT_NE(MeowFont::glyph(U'A'), MeowFont::glyph(U' '));
  EXPECT_EQ(MeowFont::glyph(U'x'), MeowFont::glyph(U' '));
}

TEST(MeowFont, ScalesSquaresFromTheOriginUpwards) {
  std::vector<std::vector<double>> squares;
  MeowFont::draw("!", 10, 20, 2.5, [&](double x, double y, double side) {
    squares.push_back({x, y, side});
  });
  // The dot of "!" is the bottom row; the stroke starts two rows above it.
  ASSERT_EQ(squares.size(), 6u);
  // Squares arrive from the top row down. Both lie in column 2, x = 10 + 2 * 2.5 = 15; the first
  // is six rows up, y = 20 + 6 * 2.5 = 35.
  EXPECT_THAT(squares.back(), ElementsAreArray({15.0, 20.0, 2.5}));
  EXPECT_THAT(squares.front(), ElementsAreArray({15.0, 35.0, 2.5}));
}

TEST(MeowFont, CountsCharactersNotBytes) {
  // A stray continuation byte and a cut-off sequence count as one character each, so malformed
  // UTF-8 still has a defined width.
  const std::vector<std::pair<std::string, std::size_t>> cases{
      {"", 0}, {"meow", 4}, {"mé", 2}, {"喵~", 2}, {"\x80x", 2}, {"\xE5\x96", 1}};
  for (const auto& [text, count] : cases) {
    EXPECT_EQ(MeowFont::characterCount(text), count) << text;
  }
  EXPECT_EQ(MeowFont::textWidth(0), 0);
  EXPECT_EQ(MeowFont::textWidth(4), 23);
  // A character outside ASCII leaves one blank cell.
  EXPECT_EQ(picture("é!", 11), picture(" !", 11));
}

}  // namespace
}  // namespace KivoApp
