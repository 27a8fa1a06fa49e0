// Where the sprite folder (behavior.json, manifest.json, the action folders) is found. The
// behaviour-file loader and the sprite catalogue share this lookup, so both use one folder.
//
//   auto root = findSpritesRoot(BundleLocation::ofRunningExecutable());
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace KivoApp {

// The application's own folder and its resources folder. For the running program these are
// the executable's folder and "<exe dir>/../share/kivo".
struct BundleLocation {
  std::filesystem::path bundleFolder;
  std::optional<std::filesystem::path> resourcesFolder;

  static BundleLocation ofRunningExecutable();
};

// The places a sprite folder may be, in the order they are tried:
// bundleFolder/"kivo_KivoApp.bundle/sprites"; then, only with a resources folder,
// resources/"sprites" and resources/"kivo_KivoApp.bundle/sprites".
std::vector<std::filesystem::path> spritesRootCandidates(const BundleLocation& location);

// The first candidate at which some file-system entry exists, looked up afresh on every call.
// Absent when none exists.
std::optional<std::filesystem::path> findSpritesRoot(const BundleLocation& location);

// One direct entry of a folder.
struct FolderEntry {
  std::string name;
  bool isFolder = false;  // a folder, or a link to one
};

// The direct entries of `folder`, hidden ones included, in listing order. Absent when the folder
// cannot be opened or a read fails part-way: a partial listing is never returned.
std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder);

}  // namespace KivoApp
