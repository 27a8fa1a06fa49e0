/*
 * Finds windows by running xdotool and taking ids out of its text, and by asking the desktop
 * helpers for a process's windows. Lookups that find nothing give an empty result instead of
 * failing, so callers can poll them. Two functions move the real pointer, which stays where they
 * put it.
 */
#include "tests/app/PetWindows.h"

#include <algorithm>

#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/WaitUntil.h"

namespace KivoTest {

std::optional<std::string> dialogWindow() {
  return firstMatch(commandOutput("xdotool search --onlyvisible --name '^Kivo$'"), "([0-9]+)");
}

std::optional<QPoint> trayIcon(pid_t pid) {
  const std::optional<WindowGeometry> g = trayIconWindow(pid);
  if (!g) {
    return std::nullopt;
  }
  // Integer halves: an icon at x 10 with width 25 gives 22.
  return QPoint(g->x + g->width / 2, g->y + g->height / 2);
}

std::string windowUnderPointer(QPoint p) {
  commandOutput("xdotool mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()));
  return firstMatch(commandOutput("xdotool getmouselocation --shell"), "WINDOW=([0-9]+)")
      .value_or("");
}

std::optional<std::string> openMenu(pid_t pid, QPoint at, int button,
                                    std::chrono::milliseconds deadline) {
  // Taken before the click, or a menu that opens fast would count as old.
  const std::vector<std::string> before = visibleWindowsOf(pid);
  commandOutput("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                " click " + std::to_string(button));
  std::optional<std::string> menu;
  waitUntil(deadline, [&] {
    for (const std::string& id : visibleWindowsOf(pid)) {
      if (std::find(before.begin(), before.end(), id) == before.end()) {
        // If several new windows show in one pass, the last one listed is returned.
        menu = id;
      }
    }
    return menu.has_value();
  });
  return menu;
}

}  // namespace KivoTest
