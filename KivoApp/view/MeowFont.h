// A 5 x 7 pixel font of thirteen glyphs, enough for the cat's meow texts, drawn as filled
// squares through a callback so any canvas can take it. No Qt.
//
//   MeowFont::draw("meow~!", x, y, 2, [&](double sx, double sy, double side) { fill(...); });
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

namespace KivoApp {

namespace MeowFont {

// Rows top first; '#' is a lit pixel.
using Glyph = std::array<std::string_view, 7>;

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
// Pixels from one glyph's left edge to the next one's.
inline constexpr int kAdvance = 6;

// Receives one lit square: lower-left corner (x, y), y growing upwards, and its side.
using FillSquare = std::function<void(double x, double y, double side)>;

// The glyph of an upper-case character; the space glyph for any character the font lacks.
const Glyph& glyph(char32_t character);

// Characters (code points) of a UTF-8 text; a malformed byte counts as one character.
std::size_t characterCount(std::string_view text);

// Pixels across that `characters` glyphs cover: 6c - 1, 0 for none.
inline constexpr double textWidth(std::size_t characters) {
  return characters == 0 ? 0 : kAdvance * static_cast<double>(characters) - 1;
}

// Draws `text` upper-cased, glyph after glyph 6 pixels apart, from (originX, originY) with y
// growing upwards; a character without a glyph leaves a blank cell.
void draw(std::string_view text, double originX, double originY, double pixel,
          const FillSquare& fill);

}  // namespace MeowFont

}  // namespace KivoApp
