/*
 * Checks the built-in palettes: their order, the choice of a name with gray as the fallback, and
 * the mapping from pixel characters to colours. Names and palettes are compared index by index,
 * and one loop then holds every palette to the same rules.
 */
#include <set>
#include <string_view>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/model/PaletteLibrary.h"

namespace KivoApp {
namespace {

using ::testing::ElementsAre;

TEST(PaletteLibrary, NamesFollowLibraryOrder) {
  EXPECT_THAT(PaletteLibrary::names,
              ElementsAre("mycat", "gray", "orange", "black", "white", "blue", "pink"));
  for (std::size_t i = 0; i < PaletteLibrary::all.size(); ++i) {
    EXPECT_EQ(PaletteLibrary::all[i].name, PaletteLibrary::names[i]);
  }
  EXPECT_EQ(PaletteLibrary::all[1], PaletteLibrary::gray);
  EXPECT_EQ(PaletteLibrary::all.back(), PaletteLibrary::pink);
}

TEST(PaletteLibrary, ChoosingAnAppearanceTakesExactNamesElseGray) {
  // A request has to match in full: case, blanks around the name, a shortened "blu" and the
  // spelling "grey" all lead to gray.
  const struct {
    std::string_view requested;
    std::string_view stored;
  } cases[] = {
      {"blue", "blue"}, {"gray", "gray"},  {"mycat", "mycat"}, {"pink", "pink"},
      {"Blue", "gray"}, {" blue", "gray"}, {"blue ", "gray"},  {"purple", "gray"},
      {"", "gray"},     {"grey", "gray"},  {"blu", "gray"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PaletteLibrary::appearanceFor(c.requested), c.stored) << "'" << c.requested << "'";
  }
  // The compiler evaluates this, so appearanceFor must remain usable in constant expressions.
  static_assert(PaletteLibrary::appearanceFor("orange") == "orange");
}

// Relative luminance on 0..255 channels, enough to tell light from dark.
double luminance(Rgba colour) {
  // The weights add up to 1, so the result stays within 0..255. They are applied to the channel
  // values as stored, which is enough for comparing two colours.
  return 0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue;
}

TEST(PaletteLibrary, EveryPaletteMapsThePixelCharacters) {
  // Tuples bring the ordering that std::set needs. Alpha is left out because the loop requires it
  // to be 255.
  std::set<std::tuple<uint8_t, uint8_t, uint8_t>> bodies;
  for (const Palette& palette : PaletteLibrary::all) {
    SCOPED_TRACE(palette.name);
    EXPECT_EQ(palette.colorFor('.'), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(palette.colorFor('b'), palette.body);
    EXPECT_EQ(palette.colorFor('o'), palette.outline);
    EXPECT_EQ(palette.colorFor('e'), palette.eyes);
    EXPECT_EQ(palette.colorFor('c'), palette.cheeks);
    // An unknown character gives no colour at all, which callers can tell from '.', a known
    // character whose colour is fully transparent.
    for (char unknown : {'B', ' ', 'x', '\0'}) {
      EXPECT_EQ(palette.colorFor(unknown), std::nullopt) << "character " << int(unknown);
    }
    for (Rgba colour : {palette.body, palette.outline, palette.eyes, palette.cheeks}) {
      EXPECT_EQ(colour.alpha, 255) << "painted pixels are opaque";
    }
    EXPECT_LT(luminance(palette.outline), luminance(palette.body))
        << "the outline is darker than the body";
    bodies.insert({palette.body.red, palette.body.green, palette.body.blue});
  }
  EXPECT_EQ(bodies.size(), PaletteLibrary::all.size()) << "every palette has its own body colour";
}

}  // namespace
}  // namespace KivoApp
