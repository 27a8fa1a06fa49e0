// Turns a character grid and a palette into a bitmap: one pixel per cell, premultiplied RGBA
// as the core keeps images. Used with CatModel for the small procedural cat.
//
//   std::optional<RgbaImage> image = SpriteEngine::render(canvas, PaletteLibrary::gray);
#pragma once

#include <optional>

#include "KivoApp/model/Palette.h"
#include "KivoApp/model/PixelCanvas.h"
#include "KivoApp/model/RgbaImage.h"

namespace KivoApp::SpriteEngine {

// One pixel per cell, rows from the top; a character the palette does not map is transparent.
// None for a canvas without cells.
std::optional<RgbaImage> render(const PixelCanvas& canvas, const Palette& palette);

}  // namespace KivoApp::SpriteEngine
