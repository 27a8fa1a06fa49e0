/*
 * Turns UTF-8 text into lit squares. One walk over the bytes finds the characters for both
 * counting and drawing, so a width computed from the count matches the cells drawn. Drawing
 * upper-cases ASCII letters, looks up each glyph and calls back once per lit pixel.
 */
#include "KivoApp/view/MeowFont.h"

#include <map>

namespace KivoApp::MeowFont {
namespace {

constexpr Glyph kSpace{".....", ".....", ".....", ".....", ".....", ".....", "....."};

const std::map<char32_t, Glyph>& glyphs() {
  static const std::map<char32_t, Glyph> table{
      {U'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {U'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
      {U'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
      {U'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
      {U'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {U'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
      {U'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
      {U'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {U'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
      {U'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
      {U'~', {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."}},
      {U'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
      {U' ', kSpace},
  };
  return table;
}

bool isContinuation(unsigned char byte) {
  // UTF-8 continuation bytes have the top bits 10: 0xA9 gives 0x80 and passes, while the lead byte
  // 0xC3 gives 0xC0.
  return (byte & 0xC0) == 0x80;
}

// Calls `each` with every character of `text`: ASCII as itself, any other code point as a
// character the font lacks.
template <typename Each>
void forEachCharacter(std::string_view text, Each each) {
  // The body advances the index itself, by at least one byte a round, so the walk ends on
  // malformed text too.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    ++i;
    if (lead < 0x80) {
      each(static_cast<char32_t>(lead));
      continue;
    }
    // A lead byte takes the continuation bytes behind it, so C3 A9 is one character. A stray
    // continuation byte skips this and counts by itself.
    if (lead >= 0xC0) {
      while (i < text.size() && isContinuation(static_cast<unsigned char>(text[i]))) {
        ++i;
      }
    }
    each(char32_t{0xFFFD});
  }
}

char32_t upperCased(char32_t c) {
  return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
}

}  // namespace

const Glyph& glyph(char32_t character) {
  const auto found = glyphs().find(character);
  // Both results refer to static data, so the reference stays valid after the call.
  return found == glyphs().end() ? kSpace : found->second;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  forEachCharacter(text, [&](char32_t) { ++count; });
  return count;
}

void draw(std::string_view text, double originX, double originY, double pixel,
          const FillSquare& fill) {
  double x = originX;
  forEachCharacter(text, [&](char32_t c) {
    const Glyph& rows = glyph(upperCased(c));
    for (int i = 0; i < kGlyphHeight; ++i) {
      for (int j = 0; j < kGlyphWidth; ++j) {
        if (rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == '#') {
          // Row 0 is the top one and y grows upwards, so the row is flipped: with originY 10 and
          // pixel 2, row 0 lands at y 22 and row 6 at 10.
          fill(x + j * pixel, originY + (kGlyphHeight - 1 - i) * pixel, pixel);
        }
      }
    }
    // Blank cells advance too, which keeps the later characters in their places.
    x += kAdvance * pixel;
  });
}

}  // namespace KivoApp::MeowFont
