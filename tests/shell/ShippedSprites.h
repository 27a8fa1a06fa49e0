// Where the build put the generated sprite set the application ships.
//
//   SpriteLibrary library(ShippedSprites::location(), recorder.log());
#pragma once

#include "KivoApp/model/SpriteFolder.h"

namespace KivoTest::ShippedSprites {

// A bundle location whose first sprite-folder candidate is the generated set.
inline KivoApp::BundleLocation location() {
  // The set lives at <bundle folder>/kivo_KivoApp.bundle/sprites.
  return {.bundleFolder = std::filesystem::path(KIVO_SPRITES_DIR).parent_path().parent_path(),
          .resourcesFolder = std::nullopt};
}

}  // namespace KivoTest::ShippedSprites
