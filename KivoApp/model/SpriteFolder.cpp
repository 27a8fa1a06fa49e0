#include "KivoApp/model/SpriteFolder.h"

#include <array>
#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace KivoApp {
namespace {

constexpr const char* kBundledSprites = "kivo_KivoApp.bundle/sprites";

struct FolderClose {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// A folder, or a link to one; the file system is asked only when the listing does not say.
bool isFolder(const dirent& entry, DIR* listing) {
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
    return entry.d_type == DT_DIR;
  }
  struct stat info {};
  return ::fstatat(::dirfd(listing), entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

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
  // readdir, not directory_iterator: the sprite set has hundreds of folders, listed at start-up,
  // and the entry type comes with the name on most file systems.
  const std::unique_ptr<DIR, FolderClose> listing(::opendir(folder.c_str()));
  if (!listing) {
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (!entry) {
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    entries.push_back({.name = std::string(name), .isFolder = isFolder(*entry, listing.get())});
  }
  if (errno != 0) {
    return std::nullopt;
  }
  return entries;
}

}  // namespace KivoApp
