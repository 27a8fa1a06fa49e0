/*
 * Starts trayer and finds a process's icon in it by size and position, the first fitting window
 * winning.
 */
#include "tests/desktop/TrayHost.h"

#include <vector>

namespace KivoTest {

namespace {

// An icon fits the tray's 24-pixel bar at the top of the screen.
constexpr int kLargestIcon = 64;
// Leaves 8 pixels below the 24-pixel bar.
constexpr int kTrayBottom = 32;

}  // namespace

std::unique_ptr<DesktopProcess> startTrayHost(const std::filesystem::path& logFolder,
                                              const std::string& logName) {
  return std::make_unique<DesktopProcess>(
      std::vector<std::string>{"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel",
                               "--width", "120", "--heighttype", "pixel", "--height", "24",
                               "--transparent", "true", "--alpha", "0", "--tint", "0x202020"},
      DesktopProcess::Options{.log = logFolder / logName});
}

// A 24 x 24 window at y = 0 counts; a 400 x 300 one fails on size and a small one at y = 32 on
// position.
std::optional<WindowGeometry> trayIconWindow(pid_t pid) {
  for (const std::string& id : visibleWindowsOf(pid)) {
    const WindowGeometry g = windowGeometry(id);
    if (g.width <= kLargestIcon && g.height <= kLargestIcon && g.y < kTrayBottom) {
      return g;
    }
  }
  return std::nullopt;
}

}  // namespace KivoTest
