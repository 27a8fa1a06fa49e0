// kivo_icon SPRITES_PARENT OUT.png SIZE: draws the application icon from the sprite set found
// at SPRITES_PARENT/kivo_KivoApp.bundle/sprites, for the install tree. Exits 1 on failure.
#include <charconv>
#include <iostream>
#include <string_view>

#include "KivoApp/model/Log.h"
#include "KivoApp/model/PngImage.h"
#include "KivoApp/shell/core/AppIcon.h"
#include "KivoApp/shell/core/AtomicFile.h"

int main(int argc, char** argv) {
  int size = 0;
  const std::string_view sizeText = argc == 4 ? argv[3] : "";
  const auto parsed = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  if (argc != 4 || parsed.ec != std::errc() || size <= 0) {
    std::cerr << "usage: kivo_icon SPRITES_PARENT OUT.png SIZE\n";
    return 2;
  }
  // The catalogue's lines are of no use to the build.
  KivoApp::Log::Options quiet;
  quiet.filePath = "/dev/null";
  quiet.standardError = false;
  quiet.systemLog = false;
  KivoApp::Log log(quiet);
  KivoApp::SpriteLibrary sprites({.bundleFolder = argv[1], .resourcesFolder = std::nullopt}, log);
  const auto icon = KivoApp::AppIcon::render(sprites, size);
  const auto png =
      icon ? KivoApp::PngImage::encode(icon.value()) : KivoApp::Result<std::string>(icon.failure());
  if (!png) {
    std::cerr << "kivo_icon: " << png.error() << "\n";
    return 1;
  }
  if (KivoApp::Status written = KivoApp::AtomicFile::write(
          argv[2], png.value(), KivoApp::AtomicFile::Durability::buffered);
      !written) {
    std::cerr << "kivo_icon: cannot write " << argv[2] << ": " << written.error() << "\n";
    return 1;
  }
  return 0;
}
