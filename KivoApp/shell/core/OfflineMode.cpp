/*
 * Turns the program's arguments into an optional offline mode by searching them once per flag, in
 * the order of a fixed table.
 */
#include "KivoApp/shell/core/OfflineMode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace KivoApp {

std::optional<OfflineMode> offlineMode(std::span<const std::string> arguments) {
  // subspan(1) needs at least one element, so an empty list has to leave first.
  if (arguments.empty()) {
    return std::nullopt;
  }
  const auto given = arguments.subspan(1);
  static constexpr std::array<std::pair<std::string_view, OfflineMode::Kind>, 2> kFlags{{
      {OfflineMode::kRenderFlag, OfflineMode::Kind::render},
      {OfflineMode::kCaptureFlag, OfflineMode::Kind::capture},
  }};
  // The table's order decides, not the arguments': "--capture out --render" gives render with the
  // default sheet.
  for (const auto& [flag, kind] : kFlags) {
    const auto found = std::find(given.begin(), given.end(), flag);
    if (found == given.end()) {
      continue;
    }
    if (std::next(found) != given.end()) {
      return OfflineMode{kind, *std::next(found), false};
    }
    const auto fallback = kind == OfflineMode::Kind::render ? OfflineMode::kDefaultSheet
                                                            : OfflineMode::kDefaultCaptureFolder;
    return OfflineMode{kind, fallback, true};
  }
  return std::nullopt;
}

}  // namespace KivoApp
