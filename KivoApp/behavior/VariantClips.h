// Whether a sprite set has the three clips of a session variant (its enter, loop and done clips,
// named by ClipNames), which the engine and the pet controller require before they start a
// fish or system-activity session with it.
//
//   if (hasVariantClips(sprites, "fish1")) usable.push_back("fish1");
#pragma once

#include <string_view>

#include "KivoApp/model/SpriteLibrary.h"

namespace KivoApp {

// Looks the clips up in that order and stops at the first one missing.
bool hasVariantClips(SpriteLibrary& sprites, std::string_view variant);

}  // namespace KivoApp
