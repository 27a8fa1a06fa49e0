// The installed pet's windows as a person finds them on the test desktop: the visible windows of
// its process, its icon in trayer (the tray host started here) and the menu a click opens.
//
//   const auto trayHost = startTrayHost(desktop.logFolder());
//   const std::optional<QPoint> icon = trayIcon(kivo->pid());
//   const std::optional<std::string> menu = openMenu(kivo->pid(), *icon, 1, deadline);
#pragma once

#include <QPoint>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/desktop/DesktopProcess.h"

namespace KivoTest {

// trayer along the top-left of the screen, 120 x 24 pixels on a dark background; its output in
// trayer.log under `logFolder`.
std::unique_ptr<DesktopProcess> startTrayHost(const std::filesystem::path& logFolder);

// The ids of the process's visible windows, as xdotool prints them.
std::vector<std::string> visibleWindowsOf(pid_t pid);

// The pet's dialog (the first-run question, a notice): the visible window titled "Kivo"; absent
// while none shows.
std::optional<std::string> dialogWindow();

// The middle of the pet's tray icon: its small window inside the tray host at the top of the
// screen; absent while there is none.
std::optional<QPoint> trayIcon(pid_t pid);

// The top-level window under the pointer once it is moved to `p`, as the X server routes a click
// there; the root window's id where no window takes the pointer.
std::string windowUnderPointer(QPoint p);

// Clicks `button` at `at` and returns the window of the pet's that shows then and was not there
// before (its menu); absent when none shows within `deadline`.
std::optional<std::string> openMenu(pid_t pid, QPoint at, int button,
                                    std::chrono::milliseconds deadline);

}  // namespace KivoTest
