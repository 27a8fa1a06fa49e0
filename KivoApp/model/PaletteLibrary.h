// The seven built-in palettes, the names the pet's appearance may take, and the rule that
// turns a requested appearance into a stored one. Everything is a compile-time constant, so
// concurrent first use from any thread is safe.
//
//   snapshot.appearance = PaletteLibrary::appearanceFor(request.name);  // "Blue" -> "gray"
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "KivoApp/model/Palette.h"

namespace KivoApp::PaletteLibrary {

inline constexpr Palette mycat{.name = "mycat",  // warm brown tabby
                               .body = {178, 126, 84, 255},
                               .outline = {78, 50, 34, 255},
                               .eyes = {150, 200, 90, 255},
                               .cheeks = {236, 156, 140, 255}};
inline constexpr Palette gray{.name = "gray",
                              .body = {152, 152, 158, 255},
                              .outline = {62, 62, 68, 255},
                              .eyes = {232, 196, 78, 255},
                              .cheeks = {238, 164, 172, 255}};
inline constexpr Palette orange{.name = "orange",
                                .body = {242, 152, 62, 255},
                                .outline = {122, 66, 26, 255},
                                .eyes = {96, 172, 82, 255},
                                .cheeks = {252, 186, 152, 255}};
inline constexpr Palette black{.name = "black",
                               .body = {44, 44, 50, 255},
                               .outline = {14, 14, 16, 255},
                               .eyes = {242, 212, 64, 255},
                               .cheeks = {204, 114, 134, 255}};
inline constexpr Palette white{.name = "white",
                               .body = {246, 244, 240, 255},
                               .outline = {124, 120, 116, 255},
                               .eyes = {92, 162, 232, 255},
                               .cheeks = {248, 172, 182, 255}};
inline constexpr Palette blue{.name = "blue",  // blue-grey
                              .body = {122, 140, 162, 255},
                              .outline = {52, 62, 80, 255},
                              .eyes = {134, 204, 112, 255},
                              .cheeks = {228, 162, 178, 255}};
inline constexpr Palette pink{.name = "pink",
                              .body = {246, 184, 202, 255},
                              .outline = {152, 82, 106, 255},
                              .eyes = {92, 72, 124, 255},
                              .cheeks = {236, 118, 150, 255}};

// Every palette once, in library order; the first is the pet's initial appearance.
inline constexpr std::array<Palette, 7> all{mycat, gray, orange, black, white, blue, pink};

// The names of `all`, in the same order.
inline constexpr std::array<std::string_view, all.size()> names = [] {
  std::array<std::string_view, all.size()> result{};
  for (std::size_t i = 0; i < all.size(); ++i) {
    result[i] = all[i].name;
  }
  return result;
}();

// The palette whose name equals `requested` exactly (case-sensitive, no trimming), else gray.
constexpr const Palette& paletteFor(std::string_view requested) {
  for (const Palette& palette : all) {
    if (palette.name == requested) {
      return palette;
    }
  }
  return gray;
}

// The appearance to store for a requested name: always one of `names`, "gray" for unknown text.
constexpr std::string_view appearanceFor(std::string_view requested) {
  return paletteFor(requested).name;
}

}  // namespace KivoApp::PaletteLibrary
