// The catalogue of a built sprite set, read as the program reads its own, with its log lines
// dropped: what the app benchmarks ask of the clips and the stage.
//
//   KivoBench::ShippedSprites sprites(KIVO_SPRITES_DIR);
//   for (const std::string& clip : sprites.library().allActions()) { ... }
#pragma once

#include <filesystem>
#include <optional>

#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace KivoBench {

class ShippedSprites {
 public:
  // `folder` is the bundle's sprite folder (…/kivo_KivoApp.bundle/sprites).
  explicit ShippedSprites(const std::filesystem::path& folder)
      : quiet_(
            {.filePath = "/dev/null", .standardError = false, .systemLog = false, .observer = {}}),
        library_(
            {.bundleFolder = folder.parent_path().parent_path(), .resourcesFolder = std::nullopt},
            quiet_) {}

  KivoApp::SpriteLibrary& library() { return library_; }

 private:
  KivoApp::Log quiet_;
  KivoApp::SpriteLibrary library_;
};

}  // namespace KivoBench
