// libFuzzer target for the sprite set's JSON files: the input up to its first NUL byte is the
// set's manifest.json, the rest one clip's meta.json. Whatever they hold, the catalogue must
// register without a crash and answer with the timing rules' guarantees (a registered clip lasts
// a positive, finite time).
//
//   scripts/fuzz 60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "KivoApp/model/Log.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kClip = "clip";

// <folder>/bin/kivo_KivoApp.bundle/sprites, made once per process and removed at its end.
struct FuzzSpriteSet {
  fs::path folder = fs::temp_directory_path() / ("kivo-sprite-fuzz-" + std::to_string(::getpid()));
  fs::path sprites = folder / "bin/kivo_KivoApp.bundle/sprites";
  KivoApp::BundleLocation location{.bundleFolder = folder / "bin", .resourcesFolder = {}};
  KivoApp::Log log{{.filePath = "/dev/null", .standardError = false, .systemLog = false}};

  FuzzSpriteSet() { fs::create_directories(sprites / kClip); }
  ~FuzzSpriteSet() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  void write(const fs::path& relative, std::string_view bytes) {
    std::ofstream(sprites / relative, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzSpriteSet set;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  set.write("manifest.json", input.substr(0, split));
  set.write(fs::path(kClip) / "meta.json",
            split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

  KivoApp::SpriteLibrary library(set.location, set.log);
  for (const std::string& name : library.allActions()) {
    const double seconds = library.duration(name);
    if (!(seconds > 0) || !std::isfinite(seconds)) {
      __builtin_trap();
    }
  }
  for (const auto state : {KivoApp::PetState::idle, KivoApp::PetState::sleeping}) {
    library.stateAction(state);
  }
  library.isQuietIdle(library.defaultIdle());
  return 0;
}
