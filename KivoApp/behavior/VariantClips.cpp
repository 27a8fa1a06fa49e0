/*
 * Chains the three lookups with &&, so a variant that has only some of its clips counts as
 * unusable.
 */
#include "KivoApp/behavior/VariantClips.h"

#include "KivoApp/model/ClipNames.h"

namespace KivoApp {

bool hasVariantClips(SpriteLibrary& sprites, std::string_view variant) {
  return sprites.hasAction(ClipNames::enterOf(variant)) &&
         sprites.hasAction(ClipNames::loopOf(variant)) &&
         sprites.hasAction(ClipNames::doneOf(variant));
}

}  // namespace KivoApp
