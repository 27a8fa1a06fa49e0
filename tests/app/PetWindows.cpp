#include "tests/app/PetWindows.h"

#include <algorithm>
#include <regex>

#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/WaitUntil.h"

namespace KivoTest {

std::unique_ptr<DesktopProcess> startTrayHost(const std::filesystem::path& logFolder) {
  return std::make_unique<DesktopProcess>(
      std::vector<std::string>{"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel",
                               "--width", "120", "--heighttype", "pixel", "--height", "24",
                               "--transparent", "true", "--alpha", "0", "--tint", "0x202020"},
      DesktopProcess::Options{.log = logFolder / "trayer.log"});
}

std::vector<std::string> visibleWindowsOf(pid_t pid) {
  std::vector<std::string> ids;
  const std::string output =
      commandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid));
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), number);
       it != std::sregex_iterator(); ++it) {
    ids.push_back(it->str());
  }
  return ids;
}

std::optional<std::string> dialogWindow() {
  return firstMatch(commandOutput("xdotool search --onlyvisible --name '^Kivo$'"), "([0-9]+)");
}

std::optional<QPoint> trayIcon(pid_t pid) {
  for (const std::string& id : visibleWindowsOf(pid)) {
    const WindowGeometry g = windowGeometry(id);
    if (g.width <= 64 && g.height <= 64 && g.y < 32) {
      return QPoint(g.x + g.width / 2, g.y + g.height / 2);
    }
  }
  return std::nullopt;
}

std::string windowUnderPointer(QPoint p) {
  commandOutput("xdotool mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()));
  return firstMatch(commandOutput("xdotool getmouselocation --shell"), "WINDOW=([0-9]+)")
      .value_or("");
}

std::optional<std::string> openMenu(pid_t pid, QPoint at, int button,
                                    std::chrono::milliseconds deadline) {
  const std::vector<std::string> before = visibleWindowsOf(pid);
  commandOutput("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                " click " + std::to_string(button));
  std::optional<std::string> menu;
  waitUntil(deadline, [&] {
    for (const std::string& id : visibleWindowsOf(pid)) {
      if (std::find(before.begin(), before.end(), id) == before.end()) {
        menu = id;
      }
    }
    return menu.has_value();
  });
  return menu;
}

}  // namespace KivoTest
