/*
 * Recognises an installed copy from its path and the folders around it, reading the file system
 * afresh on each call.
 */
#include "KivoApp/shell/core/InstalledCopy.h"

#include <system_error>

namespace KivoApp {

std::optional<InstalledCopy> InstalledCopy::of(const std::filesystem::path& executable) {
  const auto folder = executable.parent_path();
  if (!executable.is_absolute() || folder.filename() != "bin") {
    return std::nullopt;
  }
  const auto prefix = folder.parent_path();
  std::error_code error;
  // With the error_code overload, a folder that is missing or cannot be examined gives false
  // instead of an exception.
  if (!std::filesystem::is_directory(prefix / "share" / "kivo" / "sprites", error)) {
    return std::nullopt;
  }
  return InstalledCopy{executable, prefix};
}

std::optional<InstalledCopy> InstalledCopy::ofRunningExecutable() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  return of(executable);
}

}  // namespace KivoApp
