// The program's argument table: "--render" [path] and "--capture" [folder] choose an offline
// render mode; anything else is the application.
//
//   auto mode = offlineMode(arguments);  // arguments[0] is the program name
//   if (!mode) startApplication();
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace KivoApp {

struct OfflineMode {
  enum class Kind { render, capture };

  static constexpr std::string_view kRenderFlag = "--render";
  static constexpr std::string_view kCaptureFlag = "--capture";
  static constexpr std::string_view kDefaultSheet = "/tmp/kivo_preview.png";
  static constexpr std::string_view kDefaultCaptureFolder = "/tmp/kivo_cap";

  Kind kind;
  std::filesystem::path output;
  bool isDefaultOutput;  // no path was given: the default in the shared /tmp

  bool operator==(const OfflineMode&) const = default;
};

// Flags match whole arguments exactly, after the program name, at their first occurrence;
// "--render" wins over "--capture". The argument after a flag is its path whatever it is
// ("--capture" included); a flag that comes last takes the default. Absent: application mode.
std::optional<OfflineMode> offlineMode(std::span<const std::string> arguments);

}  // namespace KivoApp
