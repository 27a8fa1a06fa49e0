#include "KivoApp/model/SpriteFolder.h"

#include <array>
#include <system_error>

namespace KivoApp {
namespace {

constexpr const char* kBundledSprites = "kivo_KivoApp.bundle/sprites";

bool entryExists(const std::filesystem::path& path) {
  std::error_code error;
  // A dangling symbolic link is still an entry at that path.
  return std::filesystem::symlink_status(path, error).type() !=
             std::filesystem::file_type::not_found &&
         !error;
}

}  // namespace

BundleLocation BundleLocation::ofRunningExecutable() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // The error_code overload: a deleted working folder must not throw out of start-up.
  const auto folder = error ? std::filesystem::current_path(error) : executable.parent_path();
  return {.bundleFolder = folder,
          .resourcesFolder = (folder / ".." / "share" / "kivo").lexically_normal()};
}

std::vector<std::filesystem::path> spritesRootCandidates(const BundleLocation& location) {
  std::vector<std::filesystem::path> candidates{location.bundleFolder / kBundledSprites};
  if (location.resourcesFolder) {
    for (const char* relative : std::array{"sprites", kBundledSprites}) {
      candidates.push_back(*location.resourcesFolder / relative);
    }
  }
  return candidates;
}

std::optional<std::filesystem::path> findSpritesRoot(const BundleLocation& location) {
  for (auto& candidate : spritesRootCandidates(location)) {
    if (entryExists(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  std::vector<FolderEntry> entries;
  // increment(error), not ++: a read error part-way must end the listing, not throw.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code typeError;
    entries.push_back(
        {.name = entry->path().filename().string(), .isFolder = entry->is_directory(typeError)});
  }
  if (error) {
    return std::nullopt;
  }
  return entries;
}

}  // namespace KivoApp
