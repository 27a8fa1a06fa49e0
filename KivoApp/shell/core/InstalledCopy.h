// Whether the running program is an installed copy (`<prefix>/bin/kivo` with the sprite set in
// `<prefix>/share/kivo/sprites`) or a development run from the build tree. Launch at login and
// the texts that depend on it ask only this.
//
//   if (auto installed = InstalledCopy::ofRunningExecutable()) register(installed->executable);
#pragma once

#include <filesystem>
#include <optional>

namespace KivoApp {

struct InstalledCopy {
  std::filesystem::path executable;  // absolute, as the system names the running program
  std::filesystem::path prefix;      // the folder that holds bin/ and share/

  bool operator==(const InstalledCopy&) const = default;

  // An installed copy when `executable` is absolute, its folder is named "bin" and
  // "../share/kivo/sprites" beside that folder is a folder (a link to one counts); else absent.
  static std::optional<InstalledCopy> of(const std::filesystem::path& executable);

  // of() the running program (/proc/self/exe); absent when that cannot be read.
  static std::optional<InstalledCopy> ofRunningExecutable();
};

}  // namespace KivoApp
