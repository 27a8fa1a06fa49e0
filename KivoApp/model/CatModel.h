// The small procedural cat: a fixed character grid with edits for the pet's state, the way it
// faces and blinking. Rendered with SpriteEngine and a Palette; the running pet draws clips.
//
//   PixelCanvas cat = CatModel::canvas(PetState::idle, Facing::left, /*blink=*/false);
//   std::optional<RgbaImage> image = SpriteEngine::render(cat, PaletteLibrary::orange);
#pragma once

#include <string>
#include <vector>

#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/PixelCanvas.h"

namespace KivoApp::CatModel {

// The cat, top row first: "." transparent, "b" body, "o" outline.
const std::vector<std::string>& base();
// Characters per row and number of rows of base().
int width();
int height();

// The cat for `state`: emoting draws happy carets in place of the eyes and cheeks; sleeping or
// `blink` closes the eyes; otherwise open eyes look towards `facing`.
PixelCanvas canvas(PetState state, Facing facing, bool blink);

}  // namespace KivoApp::CatModel
