// One appearance of the pet: its name and the colours the procedural cat renderer paints for
// the characters of its pixel maps. The seven built-in palettes live in PaletteLibrary.
//
//   std::optional<Rgba> fill = PaletteLibrary::orange.colorFor('b');  // the body colour
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace KivoApp {

// A straight (not premultiplied) 8-bit colour.
struct Rgba {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;

  bool operator==(const Rgba&) const = default;
};

struct Palette {
  static constexpr Rgba kTransparent{0, 0, 0, 0};

  std::string_view name;
  Rgba body;
  Rgba outline;
  Rgba eyes;
  Rgba cheeks;  // cheeks and other accents

  // The colour a pixel-map character stands for: 'b' body, 'o' outline, 'e' eyes, 'c' cheeks,
  // '.' fully transparent; any other character stands for none.
  constexpr std::optional<Rgba> colorFor(char symbol) const {
    switch (symbol) {
      case 'b':
        return body;
      case 'o':
        return outline;
      case 'e':
        return eyes;
      case 'c':
        return cheeks;
      case '.':
        return kTransparent;
      default:
        return std::nullopt;
    }
  }

  bool operator==(const Palette&) const = default;
};

}  // namespace KivoApp
