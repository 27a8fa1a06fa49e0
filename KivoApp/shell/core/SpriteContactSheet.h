// The review sheet of "--render": the first frame of every catalogued clip in name order, six
// to a row, each scaled into a 200 x 200 box with its aspect kept, centred across and standing
// on the box's bottom edge, on an opaque magenta background.
//
//   auto sheet = SpriteContactSheet::render(SpriteLibrary::shared());
//   for (const auto& name : sheet.value().missing) std::cerr << "missing frame " << name << "\n";
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KivoApp/model/Result.h"
#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/shell/core/RenderCanvas.h"

namespace KivoApp::SpriteContactSheet {

inline constexpr int kWidth = 1270;
inline constexpr int kColumns = 6;
inline constexpr int kPitch = 210;  // across and down
inline constexpr int kBox = 200;    // the fit box of each cell
inline constexpr int kMargin = 10;
inline constexpr RenderCanvas::Colour kBackground = RenderCanvas::Colour::ofUnit(0.85, 0.2, 0.85);

struct Sheet {
  RgbaImage image;
  std::vector<std::string> missing;  // clips without a usable first frame, in name order
};

// Rows of cells times kPitch, plus the bottom margin: 10 for no clips, 430 for 7 to 12.
std::int64_t heightFor(std::size_t clips);

// Catalogues the sprite set and draws the sheet; a clip without a usable first frame leaves
// its cell empty and is listed in `missing`. Fails, before anything is allocated, when the
// sheet would be taller than the PNG writer accepts.
Result<Sheet> render(SpriteLibrary& sprites);

}  // namespace KivoApp::SpriteContactSheet
