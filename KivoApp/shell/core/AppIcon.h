// The application's icon: the idle cat's first frame, cut to its visible pixels and fitted into
// a transparent square. Drawn at build time from the generated sprite set, for the desktop entry.
//
//   Result<RgbaImage> icon = AppIcon::render(sprites, 256);
#pragma once

#include "KivoApp/model/Result.h"
#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace KivoApp::AppIcon {

// Transparent pixels left on every side.
inline constexpr double kMarginShare = 1.0 / 32;

// A `size` x `size` icon (size > 0) of the default idle clip's first frame; fails when that
// frame is missing or wholly transparent.
Result<RgbaImage> render(SpriteLibrary& sprites, int size);

}  // namespace KivoApp::AppIcon
